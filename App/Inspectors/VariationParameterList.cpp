/*
 * Turns variations and their parameter definitions into list rows of controls, and keeps those
 * controls in step with the values afterwards. BuildVariationList makes a header per variation
 * with a panel of controls under it; their messages carry the owner and the indices of variation
 * and parameter to the list's target. Sliders and graphs leave their address in the definition's
 * extra field, which the gating and redrawing functions read later. Since a rebuild removes the
 * rows, those functions look an address up in the list before using it. Sliders and rhythm
 * selectors come from factories that have to be set before a build, or they are left out.
 */
#include "App/Inspectors/VariationParameterList.h"

#include "App/Inspectors/EnvelopePreviewView.h"
#include "App/MusicControls/SliderControl.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIControlListItem.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Made on first use and handed out by reference, so the setter replaces the one object the builder
// calls. It is empty until then, and an empty factory gives no sliders.
ParameterSliderFactory& Factory() {
    static ParameterSliderFactory factory;
    return factory;
}

UIView* Spacer() {
    auto* spacer = new UIView(UIView::kKindNone, "spacer", 0, 0);
    // Shared in the column with its height held at 2, so the rows stand 2 pixels further apart.
    spacer->SetSizeLimits(1, 6000, 2, 2, 0, 0);
    return spacer;
}

constexpr float kGraphHeight = 48;

bool EndsWithColon(const std::string& text) {
    return !text.empty() && text.back() == ':';
}

// Compares addresses without ever dereferencing view, so it can be asked about a control that is
// already gone. A null root holds nothing, but two nulls compare equal, which is why ListShowsView
// turns a null view away first.
bool Contains(const UIView* root, const UIView* view) {
    if (root == view)
        return true;
    for (int32 i = 0; root != nullptr && i < root->CountChildren(); ++i)
        if (Contains(root->ChildAt(i), view))
            return true;
    return false;
}

ParameterRhythmFactory& RhythmFactory() {
    static ParameterRhythmFactory factory;
    return factory;
}

} // namespace

void SetParameterSliderFactory(ParameterSliderFactory factory) {
    Factory() = std::move(factory);
}

void SetParameterRhythmFactory(ParameterRhythmFactory factory) {
    RhythmFactory() = std::move(factory);
}

// Segment 0 is the parameter's name, so item n is segment n + 1. In "Mode|Free|Sync:" item 1 is
// "Sync:"; item 2 would need a fourth segment, so the result is false and the output stays
// untouched.
bool ChoiceSegment(const char* text, int32 n, std::string* segment) {
    const std::vector<std::string> segments = ChoiceSegments(text);
    if (n < 0 || size_t(n) + 1 >= segments.size())
        return false;
    *segment = segments[size_t(n) + 1];
    return true;
}

// The test to pass before using an address kept in a message or in a definition's extra field. It
// walks the row views of all items, whatever their outline level.
bool ListShowsView(const UIListView* list, const UIView* view) {
    if (list == nullptr || view == nullptr)
        return false;
    for (int32 i = 0; i < list->CountItems(); ++i)
        if (Contains(list->ItemAt(i)->RowView(), view))
            return true;
    return false;
}

// A check box sends a state, which becomes one of the two ends of the range: with a minimum of 2
// and a maximum of 5, state 0 gives 2 and any other state gives 5. Menu items carry their index
// under "val", as BuildVariationList puts it there.
float ParameterCommandValue(uint32 code, const CxMessage& message, const ParameterDefinition& definition) {
    float value = 0;
    if (code == FourCC("pctc")) {
        int32 state = 0;
        message.FindInt32("state", &state, 0);
        value = state == 0 ? definition.minimum : definition.maximum;
    } else if (code == FourCC("pctm")) {
        message.FindFloat("val", &value, 0);
    } else {
        message.FindFloat("value", &value, 0);
    }
    return value;
}

// Enables the control after a choice when the chosen item's text ends in a colon, and disables it
// otherwise. With "Mode|Free|Sync:", value 0 picks "Free" and disables, value 1 picks "Sync:" and
// enables. Value 2 finds no item: with pastLastReadsEnd the whole text is taken, whose last
// character is the same colon; without it the control keeps its state.
void GateNextParameter(const GeneratorDescriptor& row, int32 parameter, float value, const UIListView* list,
                       bool pastLastReadsEnd) {
    if (parameter < 0 || parameter + 1 >= row.parameterCount ||
        (row.definitions[parameter].flags & kParameterGatesNext) == 0)
        return;
    // The companion is the next parameter's control, while the list still shows it.
    auto* companion = reinterpret_cast<UIView*>(uintptr_t(row.definitions[parameter + 1].extra));
    const char* text = row.definitions[parameter].label.Text();
    std::string segment;
    bool found = ChoiceSegment(text, int32(value), &segment);
    // The last item runs to the end of the text, so past it the text's own end is read.
    if (!found && pastLastReadsEnd && value >= 0 && text != nullptr) {
        segment = text;
        found = true;
    }
    if (found && ListShowsView(list, companion))
        companion->SetEnabled(!segment.empty() && segment.back() == ':');
}

// Turning the envelope on just disables those controls named in the message that the list still
// shows; turning it off enables them and then reloads the parameter's first point into them.
void SwitchParameterControls(const CxMessage& message, const GeneratorDescriptor& row, int32 parameter,
                             bool envelope, const UIListView* list) {
    UIView* controls[3] = {};
    // The order matters: the casts below expect the slider at 0, the menu at 1 and the check box
    // at 2. A field absent from the message leaves its slot null, and the casts pass over it.
    const char* const fields[3] = {"slidercontrol", "menu", "checkbox"};
    for (int32 i = 0; i < 3; ++i) {
        void* pointer = nullptr;
        // A control of a rebuilt list is gone: only those the list still shows are touched.
        if (message.FindPointer(fields[i], &pointer, 0) == kCxOk &&
            ListShowsView(list, static_cast<UIView*>(pointer))) {
            controls[i] = static_cast<UIView*>(pointer);
            controls[i]->SetEnabled(!envelope);
        }
    }
    if (envelope || parameter < 0 || parameter >= row.parameterCount)
        return;
    // The envelope may have moved the value meanwhile.
    float value = 0;
    int32 tick = 0, length = 0;
    row.GetPoint(parameter, 0, &tick, &value, &length);
    if (auto* slider = dynamic_cast<SliderControl*>(controls[0]))
        slider->SetValue(value, SliderControl::kSilent);
    if (auto* popup = dynamic_cast<UIPopupField*>(controls[1]);
        popup != nullptr && popup->Menu() != nullptr) {
        UIMenu* items = popup->Menu();
        // Every item is set, not just the new one, so the old mark goes. The value is truncated,
        // so 2.7 marks item 2, and a value beyond the items marks none.
        for (int32 i = 0; i < items->CountItems(); ++i)
            items->ItemAt(i)->SetMarked(i == int32(value));
        popup->UpdateLabel();
    }
    if (auto* box = dynamic_cast<UICheckBox*>(controls[2]))
        box->SetValue(value != row.definitions[parameter].minimum ? 1 : 0);
}

// The extra fields hold plain addresses that own nothing, so they are zeroed before the controls
// go; a zero reads back as a null view, which ListShowsView rejects.
void ClearParameterControls(GeneratorDescriptor* const* variations, int32 count) {
    for (int32 i = 0; i < count; ++i)
        if (GeneratorDescriptor* variation = variations[i])
            for (int32 j = 0; j < variation->parameterCount; ++j)
                variation->definitions[j].extra = 0;
}

// Relies on extra holding the graph itself, not the row around it. Sliders store their address
// there too, hence the test of the kind.
void RedrawParameterControls(const GeneratorDescriptor* variation, const UIListView* list) {
    if (variation == nullptr)
        return;
    for (int32 p = 0; p < variation->parameterCount; ++p) {
        const ParameterDefinition& definition = variation->definitions[p];
        auto* control = reinterpret_cast<UIView*>(uintptr_t(definition.extra));
        if (definition.kind == kParameterGraph && ListShowsView(list, control))
            control->Invalidate(0);
    }
}

// Discards all rows and makes new ones, so control pointers held elsewhere are dead afterwards.
// Null entries are skipped but still count: of {A, null, B}, B gets the second header while its
// messages say "ctrl" 2, and select uses the same array index.
void BuildVariationList(UIListView* list, GeneratorDescriptor* const* variations, int32 count, int32 select,
                        const char* ownerKey, void* owner) {
    if (list == nullptr)
        return;
    // The collapsed state of each row stays with its variation.
    for (int32 i = 0; i < list->CountItems(); ++i) {
        UIListItem* item = list->ItemAt(i);
        if (item->OutlineLevel() != 0)
            continue;
        // Matched by address alone, so a row whose variation has left the array is never followed.
        for (int32 v = 0; v < count; ++v) {
            if (variations[v] == nullptr || item->Data() != variations[v])
                continue;
            if (item->IsExpanded() || item->ChildCount() == 0)
                variations[v]->flags &= ~kVariationCollapsed;
            else
                variations[v]->flags |= kVariationCollapsed;
        }
    }
    ClearParameterControls(variations, count);
    list->RemoveAllItems();
    Context* target = list->Target();
    const bool track = ownerKey != nullptr && std::strcmp(ownerKey, "track") == 0;
    UIListItem* scrollTo = nullptr;
    for (int32 v = 0; v < count; ++v) {
        GeneratorDescriptor* variation = variations[v];
        if (variation == nullptr)
            continue;
        const auto message = [&](uint32 code, int32 parameter) {
            CxMessage m(code);
            m.AddPointer(ownerKey, owner);
            m.AddInt32("ctrl", v);
            if (parameter >= 0)
                m.AddInt32("cont", parameter);
            return m;
        };
        CxMessage enable = message(FourCC("EnaV"), -1);
        auto* check = new UICheckBox("", &enable, nullptr, false);
        // The row places its control but leaves its size alone.
        check->UpdatePreferredSize();
        float boxWidth = 0, boxHeight = 0;
        check->GetPreferredSize(&boxWidth, &boxHeight);
        check->ResizeTo(boxWidth, boxHeight, false);
        check->SetValue((variation->flags & GeneratorDescriptor::kBypassed) == 0 ? 1 : 0);
        check->SetTarget(nullptr, target);
        UIListItem* header = list->AddItem(new UIControlListItem(variation->GetName(), check), -1, nullptr);
        header->SetData(variation);

        const uint32 color = variation->GetColor();
        // The translucent colour tints the list under it: copied, it would show the window beneath the
        // inspector's layer through the panel.
        auto* panel =
            new UIPanelView(CxRect(0, 0, 100, 40), "root", (color & 0x00FFFFFFu) | 0x60000000u, kFillBlend);
        // A column: its height is its controls' (a panel of no kind kept the list's row height of 10).
        panel->SetKind(UIView::kKindColumn);
        panel->SetSpacing(4);
        panel->AddChild(Spacer());
        bool gateClosed = false;
        for (int32 p = 0; p < variation->parameterCount; ++p) {
            ParameterDefinition& definition = variation->definitions[p];
            // A closed gate reaches exactly one parameter further. It is taken over and reset
            // before the skip below, so a parameter without a control uses it up instead of
            // passing it on.
            const bool gated = gateClosed;
            gateClosed = false;
            if ((definition.flags & kParameterNoControl) != 0)
                continue;
            const bool constant = (definition.flags & ParameterDefinition::kOneValue) != 0;
            const bool switchable = (definition.capabilities & ParameterDefinition::kMayBeLane) != 0;
            float value = 0;
            int32 tick = 0, length = 0;
            variation->GetPoint(p, 0, &tick, &value, &length);
            UIView* control = nullptr;
            switch (definition.kind) {
            case kParameterSlider:
            case kParameterColoredSlider:
            case kParameterRange: {
                if (!Factory())
                    break;
                ParameterSliderSpec spec;
                spec.definition = &definition;
                const std::string caption = definition.label.Text() + std::string(":");
                spec.range = definition.kind == kParameterRange;
                spec.caption = spec.range ? definition.label.Text() : caption.c_str();
                spec.colored = definition.kind == kParameterColoredSlider;
                spec.value = value;
                if (spec.range) {
                    variation->GetPoint(p, 1, &tick, &spec.value2, &length);
                    variation->GetPoint(p, 2, &tick, &spec.minimumGap, &length);
                }
                spec.message = message(spec.range ? FourCC("pcR!") : FourCC("pc!!"), p);
                spec.target = target;
                UIView* slider = Factory()(spec);
                if (slider == nullptr)
                    break;
                // The gate comes first below: a gated slider is disabled even if its parameter
                // holds a single value.
                slider->SetHelpText(definition.help.Text());
                if (gated)
                    slider->SetEnabled(false);
                else if (switchable)
                    slider->SetEnabled(constant);
                // The slider is stored even when a row is put around it, since GateNextParameter
                // has to enable the slider and not its boxes.
                definition.extra = uint64(reinterpret_cast<uintptr_t>(slider));
                if (switchable && track && !spec.range) {
                    auto* row = new UIView(UIView::kKindRow, "sliderrow", 0, 0);
                    CxMessage envelope = message(FourCC("pcte"), p);
                    // SwitchParameterControls looks the slider up under this name.
                    envelope.AddPointer("slidercontrol", slider);
                    auto* envelopeBox = new UICheckBox("Env", &envelope, nullptr, false);
                    envelopeBox->SetValue(constant ? 0 : 1);
                    envelopeBox->SetHelpText("Choose between envelope or a single value per track");
                    envelopeBox->SetTarget(nullptr, target);
                    CxMessage show = message(FourCC("pcS!"), p);
                    show.AddPointer("slidercontrol", slider);
                    auto* showBox = new UICheckBox("Show", &show, nullptr, false);
                    showBox->SetValue((definition.flags & ParameterDefinition::kLaneShown) != 0 ? 1 : 0);
                    showBox->SetHelpText("Show/hide envelope or slider");
                    showBox->SetTarget(nullptr, target);
                    row->AddChildren(envelopeBox, showBox, slider);
                    control = row;
                } else {
                    control = slider;
                }
                break;
            }
            case kParameterChoice: {
                const std::vector<std::string> segments = ChoiceSegments(definition.label.Text());
                auto* menu = new UIMenu();
                std::string marked;
                // Starts at 1 because segment 0 is the name; in "Mode|Free|Sync:" the item "Free"
                // carries 0 and "Sync:" 1.
                for (size_t k = 1; k < segments.size(); ++k) {
                    CxMessage item = message(FourCC("pctm"), p);
                    item.AddFloat("val", float(k - 1));
                    auto* entry = new UIMenuItem(segments[k].c_str(), &item, 0, 0);
                    if (int32(k - 1) == int32(value)) {
                        entry->SetMarked(true);
                        marked = segments[k];
                    }
                    menu->AddItem(entry);
                }
                auto* popup = new UIPopupField(CxRect(0, 0, 200, 22), "dat", (segments[0] + ":").c_str(),
                                               UIPopupField::kSelectText, 0, menu,
                                               UIPopupField::kSingleChoice, nullptr);
                popup->SetTarget(nullptr, target);
                popup->SetHelpText(definition.help.Text());
                popup->SetEnabled(constant);
                popup->UpdateLabel();
                // A value that matches no item leaves marked empty, which closes the gate too.
                gateClosed = (definition.flags & kParameterGatesNext) != 0 && !EndsWithColon(marked);
                control = popup;
                break;
            }
            case kParameterCheckBox: {
                CxMessage toggled = message(FourCC("pctc"), p);
                auto* box = new UICheckBox(definition.label.Text(), &toggled, nullptr, false);
                box->SetValue(value != definition.minimum ? 1 : 0);
                box->SetHelpText(definition.help.Text());
                box->SetTarget(nullptr, target);
                box->SetEnabled(constant);
                control = box;
                break;
            }
            case kParameterRhythm: {
                if (!RhythmFactory())
                    break;
                ParameterRhythmSpec spec;
                spec.variation = variation;
                spec.parameter = p;
                spec.message = message(FourCC("U!!!"), p);
                spec.target = target;
                if (UIView* selector = RhythmFactory()(spec)) {
                    selector->SetHelpText(definition.help.Text());
                    control = selector;
                }
                break;
            }
            case kParameterGraph: {
                // The definition's two span fields hold the beats the process sampled and their cap; the
                // graph shows the shorter.
                const float span = std::min(definition.randomLow2, definition.randomHigh2);
                auto* graph = new EnvelopePreviewView("function", variation, p, span);
                graph->SetSizeLimits(40, 6000, kGraphHeight, kGraphHeight, 1.0f, 0);
                graph->SetHelpText(definition.help.Text());
                // The graph and not its row, because RedrawParameterControls invalidates this very
                // view.
                definition.extra = uint64(reinterpret_cast<uintptr_t>(graph));
                // Unlike the sliders, graphs get the envelope box for owners other than tracks as
                // well, and their message names no control.
                if (switchable) {
                    auto* row = new UIView(UIView::kKindRow, "graphrow", 0, 0);
                    CxMessage envelope = message(FourCC("pcte"), p);
                    auto* envelopeBox = new UICheckBox("Env", &envelope, nullptr, false);
                    envelopeBox->SetValue(constant ? 0 : 1);
                    envelopeBox->SetHelpText("Choose between envelope or one value per track");
                    envelopeBox->SetTarget(nullptr, target);
                    row->AddChildren(envelopeBox, graph);
                    control = row;
                } else {
                    control = graph;
                }
                break;
            }
            default:
                break;
            }
            if (control != nullptr)
                panel->AddChild(control);
            panel->AddChild(Spacer());
        }
        // The first spacer is always there, so a second child means that at least one parameter
        // was not skipped. Otherwise the panel never reaches the list and has to be deleted here.
        if (panel->CountChildren() >= 2 && variation->parameterCount > 0) {
            UIListItem* rows = list->AddViewItem(panel, -1, header);
            if ((variation->flags & kVariationCollapsed) != 0)
                list->SetExpanded(header, false);
            if (v == select)
                scrollTo = rows;
        } else {
            delete panel;
            if (v == select)
                scrollTo = header;
        }
        if (v == select)
            list->SelectItem(header, false, false, false);
    }
    if (scrollTo != nullptr)
        list->ScrollToItem(scrollTo);
}

// The text is cut at each bar and the rest is added after the loop, so empty pieces are kept:
// "A||B" gives "A", "" and "B", "A|" gives "A" and "", and null or empty text gives one empty
// segment.
std::vector<std::string> ChoiceSegments(const char* text) {
    std::vector<std::string> segments;
    std::string current;
    for (const char* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
        if (*c == '|') {
            segments.push_back(current);
            current.clear();
        } else {
            current += *c;
        }
    }
    segments.push_back(current);
    return segments;
}

// The item with the controls is given no data of its own, so selecting it climbs to its header and
// yields that variation. Null means no list, no selection or no data up to the top.
void* SelectedRowData(UIListView* list) {
    UIListItem* item = list != nullptr ? list->SelectedItem(0) : nullptr;
    while (item != nullptr && item->Data() == nullptr)
        item = item->Parent();
    return item != nullptr ? item->Data() : nullptr;
}

// The codes go to Remove, Up and Down in that order, and buttons is filled the same way. The popup
// is made without a menu and handed out through add, which must not be null, so the caller can
// fill it.
UIView* BuildListButtonRow(Context* target, const uint32 (&codes)[3], const char* addHelp, UIPopupField** add,
                           UIControl* (&buttons)[3]) {
    auto* row = new UIView(UIView::kKindRow, "buttons", 0, 0);
    row->SetSpacing(4);
    auto* popup = new UIPopupField(CxRect(0, 0, 100, 20), "addTC", nullptr, "Add...", 0, nullptr, 0, nullptr);
    popup->SetSizeLimits(10, 300, 13, 50, -2, 0);
    popup->SetHelpText(addHelp);
    popup->SetTarget(nullptr, target);
    row->AddChild(popup);
    *add = popup;
    const char* labels[3] = {"Remove", "Up", "Down"};
    const char* helps[3] = {
        "Remove selected controller/variation.",
        "Move up selected controller/variation.\nThe processing order is important (top to "
        "bottom).",
        "Move down selected controller/variation.\nThe processing order is important (top "
        "to bottom)."};
    for (int32 i = 0; i < 3; ++i) {
        auto* button = new UIControl(labels[i], codes[i], nullptr);
        button->SetHelpText(helps[i]);
        button->SetTarget(nullptr, target);
        button->SetEnabled(false);
        buttons[i] = button;
        row->AddChild(button);
    }
    return row;
}
