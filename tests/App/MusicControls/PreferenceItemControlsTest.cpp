/*
 * Builds controls from PreferenceItem descriptions with BuildPreferenceControl and checks that
 * control, bound variable and callback stay in agreement. Number and slider items come back as a
 * labelled row, which RowControl checks and unwraps; switch, choice and flag items come back as a
 * UIUniversalController directly. The tests then act as a user would, by wheel or by selecting a
 * choice, and compare the variable with the values recorded by the callback.
 */
#include "CORVEX/ApplicationKit/Object.h"
#include "CORVEX/ApplicationKit/PreferenceItem.h"

#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/NumberDragField.h"
#include "App/MusicControls/PreferenceItemControls.h"
#include "App/MusicControls/UIUniversalController.h"
#include "Duolith/Views/UILabelView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The control inside a labelled row: row -> label view -> control.
template <typename TControl> TControl* RowControl(UIView* row, const char* expectedLabel) {
    // The casts below are unchecked, so these expectations are what reports a tree of another
    // shape. The caller must name the control type that its item produces.
    EXPECT_EQ(UIView::kKindRow, row->Kind());
    EXPECT_EQ(1, row->CountChildren());
    auto* label = static_cast<UILabelView*>(row->ChildAt(0));
    EXPECT_EQ(UILabelView::kLabelViewKind, label->Kind());
    EXPECT_STREQ(expectedLabel, label->Text());
    // The width is fixed here, so every caller has to build its row with a label width of 120.
    EXPECT_FLOAT_EQ(120.0f, label->RequestedLabelWidth());
    EXPECT_EQ(0xF30000u, label->Color());
    return static_cast<TControl*>(label->Control());
}

TEST(PreferenceItemControls, NumberFieldRoundsTheVariableAndCallsBackOnlyForTheUser) {
    Object owner;
    float size = 12.6f;
    std::vector<int32> changes;
    PreferenceItem item(
        &owner, &size, "Editing", "Font Size:", [&](int32 v) { changes.push_back(v); }, "%.0f", 8.0f, 80.0f,
        "The size of the font.");
    // The row owns the label and the field, so the plain field pointer is good only while row
    // lives. The bound variable is declared earlier and therefore outlives the control that writes
    // to it.
    std::unique_ptr<UIView> row(BuildPreferenceControl(item, 120));
    ASSERT_NE(nullptr, row);
    auto* field = RowControl<NumberDragField>(row.get(), "Font Size:");
    EXPECT_STREQ("13", field->Label());
    // Building already rounds the caller's variable: 12.6 becomes 13 because the step is 1, which
    // the item itself never states.
    EXPECT_FLOAT_EQ(13.0f, size);
    EXPECT_FLOAT_EQ(13.0f, field->value);
    EXPECT_TRUE(changes.empty()); // building is not a change by the user
    EXPECT_FLOAT_EQ(8.0f, field->minimum);
    EXPECT_FLOAT_EQ(80.0f, field->maximum);
    EXPECT_FLOAT_EQ(1.0f, field->step);
    EXPECT_FLOAT_EQ(1.0f, field->minWidth);
    EXPECT_FLOAT_EQ(4096.0f, field->maxWidth);
    EXPECT_STREQ("The size of the font.", field->HelpText());

    // One wheel step takes 13 to 14. The variable is a float, but the callback receives the
    // integer 14.
    field->Wheel(CxPoint(0, 0), 50, 0);
    EXPECT_FLOAT_EQ(14.0f, size);
    EXPECT_EQ(std::vector<int32>{14}, changes);
}

TEST(PreferenceItemControls, SlidersTakeTheVariableWithinTheRange) {
    struct Case {
        bool formatted;
        int32 variable;
        int32 expectedValue;
        const char* expectedText;
    };
    // Both item forms share the range 30 to 100, so 500 becomes 100 and 7 becomes 30. The format
    // affects the text alone.
    const Case cases[] = {
        {false, 42, 42, "42"},
        {false, 500, 100, "100"}, // clamped, and written back
        {true, 40, 40, "40 pixels"},
        {true, 7, 30, "30 pixels"},
    };
    for (const Case& c : cases) {
        int32 variable = c.variable;
        std::vector<int32> changes;
        auto record = [&](int32 v) { changes.push_back(v); };
        std::unique_ptr<PreferenceItem> item =
            c.formatted
                ? std::make_unique<PreferenceItem>(nullptr, &variable, "G", "Height:", record, "%d pixels",
                                                   30, 100, "h")
                : std::make_unique<PreferenceItem>(nullptr, &variable, "G", "Height:", record, 30, 100, "h");
        std::unique_ptr<UIView> row(BuildPreferenceControl(*item, 120));
        auto* slider = RowControl<ValueSlider>(row.get(), "Height:");
        EXPECT_EQ(c.expectedValue, slider->value);
        EXPECT_EQ(c.expectedValue, variable);
        EXPECT_STREQ(c.expectedText, slider->Label());
        EXPECT_EQ(30, slider->minimum);
        EXPECT_EQ(1, slider->step);
        EXPECT_FLOAT_EQ(4096.0f, slider->maxWidth);
        EXPECT_TRUE(changes.empty());
        slider->Wheel(CxPoint(0, 0), -50, 0);
        // From 100 the wheel gives 99, but from 30 the result stays 30. The callback is still
        // expected once in that case, so a turn at the minimum also reports.
        const int32 lowered = std::max(30, c.expectedValue - 1);
        EXPECT_EQ(std::vector<int32>{lowered}, changes);
        EXPECT_EQ(lowered, variable);
    }
}

TEST(PreferenceItemControls, ChoiceControls) {
    struct Case {
        int32 kind;
        uint32 controlKind;
        uint32 flags;
    };
    int32 variable = 0;
    std::vector<int32> changes;
    auto record = [&](int32 v) { changes.push_back(v); };
    Object owner;
    PreferenceItem toggle(&owner, &variable, "G", "Snap:", record, "Snap to the grid.");
    PreferenceItem choice(&owner, &variable, "G", "Size:", record, "Small", 10, "Large", 20, nullptr);
    // This item gets 0 where the other two get the recorder, so changes to the flags are checked
    // through the variable alone.
    PreferenceItem flags(&owner, &variable, "G", "Show:", 0, "Notes", 1, "Chords", 2, "Lyrics", 4, nullptr);
    const uint32 choices = UIUniversalController::kPopup | UIUniversalController::kRowOneLine;
    const Case cases[] = {{kPreferenceSwitch, UIUniversalController::kKindOneValue,
                           UIUniversalController::kCheckBoxBesideCaption},
                          {kPreferenceChoice, UIUniversalController::kKindOneValue, choices},
                          {kPreferenceFlags, UIUniversalController::kKindBitFlags, choices}};
    // Same order as cases, since the loop pairs the two arrays by index.
    PreferenceItem* items[] = {&toggle, &choice, &flags};
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<UIView> view(BuildPreferenceControl(*items[i], 90));
        auto* control = static_cast<UIUniversalController*>(view.get());
        EXPECT_EQ(cases[i].controlKind, control->ValueKind());
        EXPECT_EQ(cases[i].flags, control->ControlFlags());
        EXPECT_STREQ(items[i]->label.Text(), control->Caption());
        EXPECT_FLOAT_EQ(90.0f, control->LabelWidth());
        EXPECT_EQ(&variable, control->LinkedValue());
        EXPECT_EQ(items[i]->changeCallback != nullptr, control->HasCallback());
    }

    // The views built in the loop were destroyed with each pass, so the switch is built again. It
    // offers two choices, and picking the second stores 1 and calls back once.
    std::unique_ptr<UIView> switchView(BuildPreferenceControl(toggle, 90));
    auto* switchControl = static_cast<UIUniversalController*>(switchView.get());
    ASSERT_EQ(2, switchControl->CountChoices());
    EXPECT_STREQ("off", switchControl->ChoiceAt(0)->label.Text());
    EXPECT_EQ(1, switchControl->ChoiceAt(1)->value);
    EXPECT_STREQ("Snap to the grid.", switchControl->HelpText());
    switchControl->SelectChoice(1);
    EXPECT_EQ(1, variable);
    EXPECT_EQ(std::vector<int32>{1}, changes);

    // 5 is 1 + 4, so Notes and Lyrics are on and Chords is off. SelectChoice takes an index, not a
    // flag value: index 1 is Chords, whose bit 2 turns 5 into 7, and selecting it again clears the
    // bit.
    variable = 5;
    std::unique_ptr<UIView> flagsView(BuildPreferenceControl(flags, 90));
    auto* flagsControl = static_cast<UIUniversalController*>(flagsView.get());
    EXPECT_TRUE(flagsControl->IsChoiceSelected(0));
    EXPECT_FALSE(flagsControl->IsChoiceSelected(1));
    EXPECT_TRUE(flagsControl->IsChoiceSelected(2));
    flagsControl->SelectChoice(1);
    EXPECT_EQ(7, variable);
    flagsControl->SelectChoice(1);
    EXPECT_EQ(5, variable);
}

TEST(PreferenceItemControls, UnknownKindBuildsNothing) {
    int32 v = 0;
    PreferenceItem item(nullptr, &v, "G", "X:", nullptr);
    // Replaces the kind set by the constructor with one the builder has no control for; the result
    // is then null, so callers must be ready for that.
    item.kind = 6;
    EXPECT_EQ(nullptr, BuildPreferenceControl(item, 100));
}

} // namespace
