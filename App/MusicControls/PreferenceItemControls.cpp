// PreferenceItem::BuildControl lives with the controls it builds: the application kit declares the item,
// but the choice control, the value slider and the number field belong to the application's libraries,
// which are built on the kit and not the other way round.

#include "CORVEX/ApplicationKit/PreferenceItem.h"

#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/NumberDragField.h"
#include "App/MusicControls/UIUniversalController.h"
#include "Duolith/Views/UILabelView.h"
#include "Duolith/Views/ViewConstruct.h"

#include <cmath>

namespace {

constexpr int32 kLabelColorRole = 0xF30000;
constexpr float kControlMinWidth = 1.0f;
constexpr float kControlMaxWidth = 4096.0f;
constexpr int32 kChoiceColumns = 6;

UIView* LabelledRow(const CxString& label, float labelWidth, UIView* control) {
    UIView* row = ViewConstruct(UIView::kKindRow, nullptr, 0, 0);
    row->AddChild(new UILabelView(label.Text(), labelWidth, control, 0, nullptr, kLabelColorRole), -1);
    return row;
}

} // namespace

UIView* PreferenceItem::BuildControl(float labelWidth) {
    switch (kind) {
    case kPreferenceSwitch:
    case kPreferenceChoice:
    case kPreferenceFlags: {
        const int32 mode = kind == kPreferenceFlags ? UIUniversalController::kModeBitFlags
                                                    : UIUniversalController::kModeOneValue;
        auto* control = new UIUniversalController(mode, kind == kPreferenceSwitch ? 1 : kChoiceColumns);
        control->SetLabel(label.Text())->SetLabelWidth(labelWidth);
        if (help.Length() > 0)
            control->SetHelpTextString(help);
        if (kind == kPreferenceSwitch) {
            control->AddChoice("off", 0)->AddChoice("on", 1);
        } else {
            for (int32 i = 0; i < choices.CountItems(); ++i)
                control->AddChoice(choices.ItemAt(i)->text.Text(), choices.ItemAt(i)->value);
        }
        control->LinkValue(intValue);
        if (changeCallback)
            control->SetCallback([this](UIUniversalController* c, int32) { changeCallback(c->GetValue()); });
        return control;
    }
    case kPreferenceInteger:
    case kPreferenceFormattedInteger: {
        auto* slider = new ValueSlider(0);
        slider->FixHeightToPreferred();
        slider->minimum = intMinimum;
        slider->maximum = intMaximum;
        slider->step = 1;
        slider->arrowStep = 1;
        slider->format.SetTo(kind == kPreferenceInteger ? "%d" : format.Text());
        slider->suffix.SetTo("");
        slider->minWidth = kControlMinWidth;
        slider->maxWidth = kControlMaxWidth;
        // The widest text first, so that the preferred size fits every value.
        slider->SetValue(intMaximum);
        slider->SetHelpTextString(help);
        slider->linkedValue = intValue;
        if (intValue != nullptr)
            slider->SetValue(*intValue);
        if (changeCallback)
            slider->SetCallback([this](ValueSlider* s) { changeCallback(s->value); });
        return LabelledRow(label, labelWidth, slider);
    }
    case kPreferenceNumber: {
        auto* field = new NumberDragField(0);
        field->FixHeightToPreferred();
        field->minimum = numberMinimum;
        field->maximum = numberMaximum;
        field->step = 1.0f;
        field->increment = 1.0f;
        field->format = format;
        field->suffix.SetTo("");
        field->minWidth = kControlMinWidth;
        field->maxWidth = kControlMaxWidth;
        field->SetValue(numberMaximum);
        field->SetHelpTextString(help);
        field->linkedValue = floatValue;
        if (floatValue != nullptr)
            field->SetValue(*floatValue);
        if (changeCallback)
            field->changeFunction = [this](NumberDragField* f) { changeCallback(TruncateToInt32(f->value)); };
        return LabelledRow(label, labelWidth, field);
    }
    default:
        return nullptr;
    }
}
