/*
 * Builds one column of controls for a generator descriptor's parameters and adds it as a view row
 * under a library list item. The record overload and the row hook end up in the descriptor
 * overload, which walks the definitions in order, reads each starting value with GetPoint and
 * picks a control by kind. Apart from the rhythm selector, the controls report through messages
 * whose code tells the receiver which sort of control was used. The column joins the list only at
 * the end, once it is known to hold something.
 */
#include "App/Shell/Hosting/VariationParameterEditor.h"

#include "App/Browsers/UIRhythmSelector.h"
#include "App/Inspectors/VariationParameterList.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/ThreeValueSlider.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr uint32 kChoiceMode = 3;
constexpr uint32 kFlagMode = 0x800;
const CxRect kSliderFrame(10, 100, 200, 340);

// Stores the control's address as an integer in the definition, without taking ownership. There is
// one slot per definition, so building controls again for the same descriptor leaves the newest
// control in it.
void Keep(ParameterDefinition& definition, UIView* control) {
    definition.extra = uint64(reinterpret_cast<uintptr_t>(control));
}

// The choice (kind 3) or flag (kind 6) field with its items.
UIPopupField* MenuField(ParameterDefinition& definition, const CxMessage& base, float current, bool flags) {
    // The label holds the title and the items together: the first segment names the field and the
    // rest become its entries, so at least one segment is needed.
    const std::vector<std::string> parts = ChoiceSegments(definition.label.Text());
    auto* field = new UIPopupField(CxRect(), "dat", (parts[0] + ":").c_str(), UIPopupField::kSelectText,
                                   -1.0f, nullptr, flags ? kFlagMode : kChoiceMode, nullptr);
    field->SetSizeLimits(10, 200, 10, 50, -2, 0);
    field->SetHelpText(definition.help.Text());
    UIMenu* menu = field->Menu();
    for (size_t n = 1; n < parts.size(); ++n) {
        const int32 index = int32(n - 1);
        const int32 bit = 1 << index;
        // A flag segment starting with '#' gets no item but still uses up its bit, so the later
        // flags keep their values. With the segments Title, A, #B, C the menu offers A as 1 and C
        // as 4, and a current value of 5 marks both.
        if (flags && !parts[n].empty() && parts[n][0] == '#')
            continue;
        // Each item sends its own copy of the base message, differing only in "val": a single bit
        // for flags, a zero-based index for a choice.
        CxMessage message(base);
        message.AddFloat("val", flags ? float(bit) : float(index));
        auto* item = new UIMenuItem(parts[n].c_str(), &message, 0, 0);
        item->SetMarked(flags ? (int32(current) & bit) != 0 : int32(current) == index);
        menu->AddItem(item);
    }
    field->UpdateLabel();
    // Without kOneValue the menu still shows the current state, but the user cannot change it.
    if ((definition.flags & ParameterDefinition::kOneValue) == 0)
        field->SetEnabled(false);
    Keep(definition, field);
    return field;
}

} // namespace

// The record's object is cast without a type check, so pass only records whose object is a
// GeneratorDescriptor.
void BuildVariationParameterEditor(UIListItem* item, Record2* record) {
    if (item != nullptr && record != nullptr && record->object != nullptr)
        BuildVariationParameterEditor(item, static_cast<GeneratorDescriptor*>(record->object), nullptr);
}

void BuildVariationParameterEditor(UIListItem* item, GeneratorDescriptor* descriptor, Context* target) {
    if (item == nullptr || descriptor == nullptr)
        return;
    if (descriptor->explanation.Length() > 0)
        item->SetHelpText(descriptor->explanation.Text());
    auto* column = new UIView(UIView::kKindColumn, "parameters", 0, 0);
    // The message carries the descriptor as a bare pointer, so the descriptor has to outlive the
    // controls that send it. The index is the place in definitions, not the place on screen: if
    // parameter 1 is hidden, the second visible control still sends "cont" 2.
    const auto message = [descriptor](uint32 code, int32 index) {
        CxMessage m(code);
        m.AddPointer("mod", descriptor);
        m.AddInt32("cont", index);
        return m;
    };
    for (int32 i = 0; i < descriptor->parameterCount; ++i) {
        ParameterDefinition& definition = descriptor->definitions[i];
        if ((definition.flags & ParameterDefinition::kHidden) != 0)
            continue;
        float value = 0, second = 0;
        int32 tick = 0, length = 0;
        // Point 0 supplies the value shown by the controls that take one, and point 1 is used only
        // by the three-value slider. The tick and length are required by the call but not used
        // afterwards.
        descriptor->GetPoint(i, 0, &tick, &value, &length);
        descriptor->GetPoint(i, 1, &tick, &second, &length);
        const auto& texts = definition.scaleTexts;
        UIView* control = nullptr;
        switch (definition.kind) {
        // Both kinds build the same slider and send the same code; the coloured one differs only
        // in its SetColors call.
        case ParameterDefinition::kKindNumber:
        case kParameterColoredSlider: {
            const CxMessage sent = message(FourCC("MO!!"), i);
            const std::string label = definition.label.Text() + std::string(":");
            auto* slider = new SliderControl(kSliderFrame, "uisc", label.c_str(), definition.format.Text(),
                                             definition.minimum, definition.maximum, texts[0].Text(),
                                             texts[1].Text(), texts[2].Text(), &sent, 0);
            slider->SetColor(0xFFFFFF);
            if (definition.kind == kParameterColoredSlider)
                slider->SetColors(0xE50000, 0xFF009050);
            slider->SetHelpText(definition.help.Text());
            slider->SetValue(value, SliderControl::kSilent);
            slider->SetTarget(target);
            Keep(definition, slider);
            control = slider;
            break;
        }
        case ParameterDefinition::kKindOnOff: {
            const CxMessage sent = message(FourCC("MOC!"), i);
            auto* box = new UICheckBox(definition.label.Text(), &sent, nullptr, false);
            box->SetSizeLimits(10, 200, 10, 50, -2, 0);
            // Whatever is not exactly zero shows as checked.
            box->SetValue(value != 0.0f ? 1 : 0);
            box->SetHelpText(definition.help.Text());
            box->SetTarget(nullptr, target);
            control = box;
            break;
        }
        case ParameterDefinition::kKindChoice:
        case kParameterFlags: {
            // The two menu kinds need different codes because "val" means different things: 4 is
            // the third flag under MOMM but the fifth item under MOM!.
            UIPopupField* field = MenuField(
                definition, message(definition.kind == kParameterFlags ? FourCC("MOMM") : FourCC("MOM!"), i),
                value, definition.kind == kParameterFlags);
            field->SetTarget(nullptr, target);
            control = field;
            break;
        }
        case kParameterThreeValue: {
            const CxMessage sent = message(FourCC("MO3!"), i);
            // The labels come from texts 3 to 5 here, not from the first three as for the plain
            // slider.
            auto* three =
                new ThreeValueSlider(kSliderFrame, "uisc3", texts[3].Text(), texts[4].Text(), texts[5].Text(),
                                     definition.minimum, definition.maximum, &sent);
            three->SetHelpText(definition.help.Text());
            three->SetValue1(value);
            three->SetValue2(second);
            three->SetTarget(target);
            Keep(definition, three);
            control = three;
            break;
        }
        case kParameterSecondSlider: {
            const CxMessage sent = message(FourCC("MO2!"), i);
            auto* slider = new SliderControl(kSliderFrame, "uisc2", texts[0].Text(), definition.format.Text(),
                                             definition.minimum, definition.maximum, nullptr, nullptr,
                                             nullptr, &sent, 0);
            slider->SetLabels(texts[0].Text(), texts[1].Text());
            slider->SetValue(value, SliderControl::kSilent);
            slider->SetTarget(target);
            slider->SetHelpText(definition.help.Text());
            Keep(definition, slider);
            control = slider;
            break;
        }
        case kParameterRhythm: {
            // The selector edits the parameter itself, so it sends nothing and is not kept.
            auto* rhythm = new UIRhythmSelector(texts[0].Text());
            float minWidth = 0, maxWidth = 0, minHeight = 0, maxHeight = 0, weight = 0, alignment = 0;
            rhythm->GetSizeLimits(&minWidth, &maxWidth, &minHeight, &maxHeight, &weight, &alignment);
            // SetSizeLimits takes all six values at once, so the current ones are read first and
            // written back with only the maximum width capped.
            rhythm->SetSizeLimits(minWidth, std::min(maxWidth, 6000.0f), minHeight, maxHeight, weight,
                                  alignment);
            rhythm->SetRhythmSlot(descriptor, i);
            rhythm->SetHelpText(definition.help.Text());
            control = rhythm;
            break;
        }
        // A kind not listed here leaves control null, and the parameter is passed over without an
        // error.
        default:
            break;
        }
        if (control != nullptr)
            column->AddChild(control);
    }
    UIListView* list = item->ListView();
    // Nothing else holds the column yet, so it is deleted here. This keeps an item whose
    // parameters are all hidden or of unknown kinds from getting an empty row.
    if (column->CountChildren() == 0 || list == nullptr) {
        delete column;
        return;
    }
    // Sized now: a list built before it joins a window (an idea panel) lays the row out at this size.
    column->UpdatePreferredSize();
    float width = 0, height = 0;
    column->GetPreferredSize(&width, &height);
    column->ResizeTo(width, height, false);
    list->AddViewItem(column, -1, item);
}

// Passes no target of its own, so the controls are built with a null one.
void BuildVariationRowControls(UIListItem* row, Record2* record) {
    BuildVariationParameterEditor(row, record);
}
