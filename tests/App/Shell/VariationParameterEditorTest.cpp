// The controls a variation record's parameters get under its library list item: nothing for hidden ones,
// an empty choice, flag bits with a skipped item, and the three-value slider's two values.
#include "App/Shell/Hosting/VariationParameterEditor.h"

#include "App/Inspectors/VariationParameterList.h"
#include "App/MusicControls/ThreeValueSlider.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks which controls a variation record's parameters produce beneath a list item, without
// opening a window. The fixture puts one text item in a list and points a record at its own
// descriptor. Tests call Add to fill that descriptor, then run the builder once on the item and
// the record. Column then fetches the view holding the built controls, which the tests examine
// child by child in the order the parameters were added.
struct VariationParameterEditorTest : ::testing::Test {
    VariationParameterEditorTest() : list(CxRect(0, 0, 300, 400), "list", 0, nullptr) {
        item = list.AddTextItem("Variation", -1, nullptr, nullptr);
        record.object = &descriptor;
    }
    // Detaches the descriptor, a plain member of this fixture, before the members are destroyed:
    // record is declared last, so it goes first and must not still point at it.
    ~VariationParameterEditorTest() override { record.object = nullptr; }
    void Add(const char* label, uint32 kind, uint32 flags, float value, float second = 0) {
        ParameterDefinition definition;
        definition.key = label;
        definition.label = label;
        definition.kind = kind;
        definition.flags = flags;
        definition.maximum = 100;
        descriptor.AddParameter(definition, value);
        // The index is that of the parameter just added, so this must follow AddParameter. Callers
        // that omit second still get this extra point, with 0.
        descriptor.AppendPoint(descriptor.parameterCount - 1, 1, second, 0);
    }
    // The controls added under the item: null when no sub-item was added.
    UIView* Column() { return list.CountItems() == 2 ? list.ItemAt(1)->ContentView() : nullptr; }

    UIListView list;
    UIListItem* item = nullptr;
    GeneratorDescriptor descriptor;
    Record2 record;
};

TEST_F(VariationParameterEditorTest, HiddenParametersAloneAddNothing) {
    Add("Hidden", ParameterDefinition::kKindNumber, ParameterDefinition::kHidden, 1);
    BuildVariationParameterEditor(item, &record);
    // The one item left is "Variation" itself.
    EXPECT_EQ(list.CountItems(), 1);
}

TEST_F(VariationParameterEditorTest, ChoiceAndFlagMenusMarkTheCurrentValue) {
    Add("Empty", ParameterDefinition::kKindChoice, ParameterDefinition::kOneValue, 0);
    // Each name after the caption takes the next bit: A is 1, #B is 2, C is 4. The value 5 is 1 +
    // 4, so both A and C are set.
    Add("Flags|A|#B|C", kParameterFlags, ParameterDefinition::kOneValue, 5);
    Add("Split", kParameterThreeValue, 0, 30, 20);
    Add("Mode|Off|Soft|Hard", ParameterDefinition::kKindChoice, ParameterDefinition::kOneValue, 1);
    BuildVariationParameterEditor(item, &record);
    UIView* column = Column();
    ASSERT_NE(column, nullptr);
    ASSERT_EQ(column->CountChildren(), 4);
    // A choice at 1: the caption before the first "|", the second item marked and shown.
    auto* mode = dynamic_cast<UIPopupField*>(column->ChildAt(3));
    ASSERT_NE(mode, nullptr);
    EXPECT_STREQ(mode->SecondLabel(), "Mode:");
    EXPECT_STREQ(mode->Label(), "Soft");
    ASSERT_EQ(mode->Menu()->CountItems(), 3);
    EXPECT_TRUE(mode->Menu()->ItemAt(1)->IsMarked());
    EXPECT_FALSE(mode->Menu()->ItemAt(0)->IsMarked());
    auto* empty = dynamic_cast<UIPopupField*>(column->ChildAt(0));
    ASSERT_NE(empty, nullptr);
    // The label "Empty" has no "|" and so offers no choices; the field is still built and reads
    // "Select".
    EXPECT_EQ(empty->Menu()->CountItems(), 0);
    EXPECT_STREQ(empty->Label(), "Select");
    auto* flags = dynamic_cast<UIPopupField*>(column->ChildAt(1));
    ASSERT_NE(flags, nullptr);
    ASSERT_EQ(flags->Menu()->CountItems(), 2);
    for (int32 i = 0; i < 2; ++i) {
        float bit = 0;
        ASSERT_EQ(flags->Menu()->ItemAt(i)->Message()->FindFloat("val", &bit, 0), kCxOk);
        // The skipped #B keeps its bit: C, now the second item, still carries 4 rather than 2.
        EXPECT_FLOAT_EQ(bit, i == 0 ? 1 : 4);
        EXPECT_TRUE(flags->Menu()->ItemAt(i)->IsMarked()) << i;
    }
    // Building also writes to the descriptor: the definition's extra field holds the control's
    // address as an integer, here for index 1, the second parameter added.
    EXPECT_EQ(descriptor.definitions[1].extra, uint64(reinterpret_cast<uintptr_t>(flags)));
    auto* three = dynamic_cast<ThreeValueSlider*>(column->ChildAt(2));
    ASSERT_NE(three, nullptr);
    // Expected from the 30 and 20 stored by Add, with its maximum of 100.
    EXPECT_FLOAT_EQ(three->GetValue3(), 50);
}

} // namespace
