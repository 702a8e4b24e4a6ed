/*
 * Turns one settings item into a ready editing control according to the item's kind. The controls
 * are linked to the item's variable and hand changes on to its callback. The setup order matters
 * for sliders and number fields: the largest value is set first for sizing, then the variable is
 * linked and its real value loaded, and the callback comes last.
 */
#include "App/MusicControls/PreferenceItemControls.h"

#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/NumberDragField.h"
#include "App/MusicControls/UIUniversalController.h"
#include "CORVEX/ApplicationKit/PreferenceItem.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Views/ViewConstruct.h"

#include <cmath>

namespace {

constexpr int32 kLabelColorRole = 0xF30000;
constexpr float kControlMinWidth = 1.0f;
constexpr float kControlMaxWidth = 4096.0f;

UIView* LabelledRow(const CxString& label, float labelWidth, UIView* control) {
    // The control is handed to the label view and not added to the row here, so the row gets a
    // single child.
    UIView* row = ViewConstruct(UIView::kKindRow, nullptr, 0, 0);
    row->AddChild(new UILabelView(label.Text(), labelWidth, control, 0, nullptr, kLabelColorRole), -1);
    return row;
}

} // namespace

UIView* BuildPreferenceControl(PreferenceItem& item, float labelWidth) {
    const int32 kind = item.kind;
    switch (kind) {
    case kPreferenceSwitch:
    case kPreferenceChoice:
    case kPreferenceFlags: {
        const uint32 controlKind = kind == kPreferenceFlags ? UIUniversalController::kKindBitFlags
                                                            : UIUniversalController::kKindOneValue;
        // A switch is a check box beside its caption; choices are buttons when wide, a popup when narrow.
        const uint32 flags = kind == kPreferenceSwitch
                                 ? UIUniversalController::kCheckBoxBesideCaption
                                 : UIUniversalController::kPopup | UIUniversalController::kRowOneLine;
        auto* control = new UIUniversalController(controlKind, flags);
        control->SetLabel(item.label.Text())->SetLabelWidth(labelWidth);
        if (item.help.Length() > 0)
            control->SetHelpTextString(item.help);
        if (kind == kPreferenceSwitch) {
            control->AddChoice("off", 0)->AddChoice("on", 1);
        } else {
            for (int32 i = 0; i < item.choices.CountItems(); ++i)
                control->AddChoice(item.choices.ItemAt(i)->text.Text(), item.choices.ItemAt(i)->value);
        }
        control->LinkValue(item.intValue);
        // Whether to report is decided now, but the callback is read through the item on each
        // change, so one replaced later is the one that gets called.
        if (item.changeCallback)
            control->changeFunction = [&item](UIUniversalController* c, int32) {
                item.changeCallback(c->GetValue());
            };
        return control;
    }
    case kPreferenceInteger:
    case kPreferenceFormattedInteger: {
        auto* slider = new ValueSlider(0);
        slider->FixHeightToPreferred();
        slider->minimum = item.intMinimum;
        slider->maximum = item.intMaximum;
        slider->step = 1;
        slider->arrowStep = 1;
        slider->format.SetTo(kind == kPreferenceInteger ? "%d" : item.format.Text());
        slider->suffix.SetTo("");
        slider->minWidth = kControlMinWidth;
        slider->maxWidth = kControlMaxWidth;
        // The widest text first, so that the preferred size fits every value.
        slider->SetValue(item.intMaximum);
        slider->SetHelpTextString(item.help);
        // Linking waits until the sizing value has been set, so that the item's variable still
        // holds its own value when it is read below.
        slider->linkedValue = item.intValue;
        if (item.intValue != nullptr)
            slider->SetValue(*item.intValue);
        if (item.changeCallback)
            slider->SetCallback([&item](ValueSlider* s) { item.changeCallback(s->value); });
        return LabelledRow(item.label, labelWidth, slider);
    }
    case kPreferenceNumber: {
        auto* field = new NumberDragField(0);
        field->FixHeightToPreferred();
        field->minimum = item.numberMinimum;
        field->maximum = item.numberMaximum;
        field->step = 1.0f;
        field->increment = 1.0f;
        field->format = item.format;
        field->suffix.SetTo("");
        field->minWidth = kControlMinWidth;
        field->maxWidth = kControlMaxWidth;
        // SetValue builds the label, so the maximum gives the text to size by. The field has no
        // linked variable yet; linked earlier, the item's variable would be overwritten with the
        // maximum.
        field->SetValue(item.numberMaximum);
        field->SetHelpTextString(item.help);
        field->linkedValue = item.floatValue;
        // SetValue writes the rounded and clamped result back: a stored 2.6 in a range of 0 to 10
        // becomes 3 in the variable too.
        if (item.floatValue != nullptr)
            field->SetValue(*item.floatValue);
        if (item.changeCallback)
            field->changeFunction = [&item](NumberDragField* f) {
                // Step 1 gives whole numbers except at a fractional limit, such as a maximum of
                // 9.5, which is cut to a whole number for the callback.
                item.changeCallback(TruncateToInt32(f->value));
            };
        return LabelledRow(item.label, labelWidth, field);
    }
    default:
        return nullptr;
    }
}
