// The phrase container's own parameter controls on the Generator tab: the number of phrases as four
// buttons, the arrangement as the buttons (or, in the older form, the menu) that number allows. A click
// writes the edited copy's values under the edit lock, then has the tab rebuilt after the press returned
// and the copy generated again with new seeds.
#include "App/MusicControls/UIButtonList2.h"
#include "App/UIPhraseInspector/GeneratorEditing.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// One choice of the arrangement parameter: the text shown and the value stored. The value is not
// the place in the list: "ABCDCB..." stands fourth among the four-phrase buttons and stores 7.
// Entries can change places freely, but a changed number makes values already stored light another
// button.
struct Arrangement {
    const char* label;
    int32 number;
};

// Takes the stored value of the number parameter, one less than the number of phrases, so 0 is one
// phrase and 3 is four. Anything else, such as the -1 BuildContainerRow passes when no parameter
// comes before, gives an empty list and so a row without choices. The lists are static, so the
// returned reference stays good after the call.
const std::vector<Arrangement>& ArrangementButtons(int32 count) {
    static const std::vector<Arrangement> none;
    // Numbers mean something only together with the count: 7 is "AAB..." with two phrases,
    // "Random" with three and "ABCDCB..." with four. An arrangement therefore can't be carried
    // over when the number of phrases changes; only 0 exists in each list.
    static const std::vector<Arrangement> tables[4] = {{{"AAAA...", 0}},
                                                       {{"AB...", 0},
                                                        {"AAAB...", 1},
                                                        {"AABA...", 2},
                                                        {"AABB...", 3},
                                                        {"ABAA...", 4},
                                                        {"ABBA...", 5},
                                                        {"ABBB...", 6},
                                                        {"AAB...", 7},
                                                        {"ABA...", 8},
                                                        {"ABB...", 9},
                                                        {"Random", 10}},
                                                       {{"ABCA...", 0},
                                                        {"ABCB...", 1},
                                                        {"ABCC...", 2},
                                                        {"ABAC...", 3},
                                                        {"ABBC...", 4},
                                                        {"AABC...", 5},
                                                        {"ABC...", 6},
                                                        {"AABACA...", 8},
                                                        {"ABACAB...", 9},
                                                        {"ABCCBA...", 10},
                                                        {"ABCBAB...", 11},
                                                        {"Random", 7}},
                                                       {{"ABCD...", 0},
                                                        {"ABACAD...", 1},
                                                        {"ABABCD...", 2},
                                                        {"ABCDCB...", 7},
                                                        {"AABBCD...", 3},
                                                        {"ABCDCBA...", 8},
                                                        {"AABBCCDD...", 4},
                                                        {"AABACADA...", 5},
                                                        {"ABCDDCBA...", 9},
                                                        {"ABBACCADD...", 10},
                                                        {"AABAACAAD...", 11},
                                                        {"Random", 6}}};
    return count >= 0 && count < 4 ? tables[count] : none;
}

// The menu form counts its patterns differently from the buttons: with two phrases 3 is "ABBA..."
// here but "AABB..." there. The parameter's kind decides which list a stored value is read with,
// so the two must not be merged.
const std::vector<Arrangement>& ArrangementMenu(int32 count) {
    static const std::vector<Arrangement> none;
    static const std::vector<Arrangement> tables[4] = {
        {{"AAAAAA...", 0}},
        {{"ABABAB...", 0}, {"AAAB...", 1}, {"AABA...", 2}, {"ABBA...", 3}, {"ABBB...", 4}},
        {{"ABC...", 0}},
        {{"ABCD...", 0}}};
    return count >= 0 && count < 4 ? tables[count] : none;
}

UIView* CaptionedRow(const ParameterDefinition& definition) {
    std::string caption = definition.label.Text() != nullptr ? definition.label.Text() : "";
    // A label such as "Order|more" is cut at the bar and shown as "Order:". Without a bar find
    // gives npos, and substr then keeps the whole label.
    caption = caption.substr(0, caption.find('|')) + ":";
    auto* row = new UIView(UIView::kKindRow, "containerrow", 0, 0);
    row->SetSpacing(4);
    auto* text = new UITextView(caption.c_str(), nullptr, 0xFFFFFFFF, false);
    text->SetSizeLimits(1, 200, 1, 50, -2.0f, 0.4f);
    row->AddChild(text);
    return row;
}

} // namespace

// Overwrites just the value of an existing first point, so the point's other fields stay, and
// creates the point when the slot is empty. An index outside the parameters is ignored, which
// GeneratorParamNumChosen relies on when it writes to the slot after the last one.
void StoreParameterValue(GeneratorDescriptor& descriptor, int32 index, float value) {
    if (index < 0 || index >= descriptor.parameterCount)
        return;
    if (descriptor.slots[index].count > 0 && descriptor.slots[index].Points() != nullptr)
        descriptor.slots[index].Points()[0].value = value;
    else
        descriptor.SetValueAt(index, 0, value);
}

// Gives 0 for an index outside the parameters and for a value that is not finite. Callers turn the
// result into an int32, which C++ leaves undefined for NaN and infinity.
float ParameterValue(const GeneratorDescriptor& descriptor, int32 index) {
    int32 tick = 0, length = 0;
    float value = 0;
    if (index >= 0 && index < descriptor.parameterCount)
        const_cast<GeneratorDescriptor&>(descriptor).GetPoint(index, 0, &tick, &value, &length);
    return std::isfinite(value) ? value : 0.0f;
}

// Gives the same choices as text, each with its stored value: count 0 gives "AAAA...=0" for the
// buttons and "AAAAAA...=0" for the menu. A count outside 0 to 3 gives an empty list.
std::vector<std::string> ContainerArrangementLabels(int32 count, bool menu) {
    std::vector<std::string> labels;
    for (const Arrangement& entry : menu ? ArrangementMenu(count) : ArrangementButtons(count))
        labels.push_back(std::string(entry.label) + "=" + std::to_string(entry.number));
    return labels;
}

// "num" is the number on the button, from 1, and the parameter keeps it from 0: button 3 stores 2.
// A message without "cont" leaves the slot at -1 and changes nothing. The caller holds the edit
// lock.
bool GeneratorParamNumChosen(GeneratorDescriptor& descriptor, const CxMessage& message) {
    int32 slot = -1, number = 0;
    message.FindInt32("cont", &slot, 0);
    message.FindInt32("num", &number, 0);
    if (slot < 0 || slot >= descriptor.parameterCount)
        return false;
    StoreParameterValue(descriptor, slot, float(number - 1));
    // The arrangement sits in the slot after the number. It goes back to 0, the one value valid
    // for any number, because the old one may be missing from the new list or name another
    // pattern.
    StoreParameterValue(descriptor, slot + 1, 0.0f);
    return true;
}

// Serves both forms of the arrangement: the buttons call it through their edit callback, the
// menu's message reaches it through StoreParameterMessage.
bool GeneratorParamValChosen(GeneratorDescriptor& descriptor, const CxMessage& message) {
    int32 slot = -1;
    float value = 0;
    message.FindInt32("cont", &slot, 0);
    message.FindFloat("val", &value, 0);
    if (slot < 0 || slot >= descriptor.parameterCount)
        return false;
    StoreParameterValue(descriptor, slot, std::isfinite(value) ? value : 0.0f);
    return true;
}

UIView* UIPhraseInspector::BuildContainerControl(GeneratorDescriptor& descriptor, int32 index) {
    // The callback's flag is dropped here: EditContainer rebuilds the tab after either kind of
    // click, which also moves the highlight to the chosen button.
    return BuildContainerRow(
        descriptor, index, &workingPhrase, this,
        [this](const std::function<void(GeneratorDescriptor&)>& edit, bool) { EditContainer(edit); });
}

// Makes the row for one container parameter: kind 13 gives the number buttons, 14 the arrangement
// buttons, any other kind the menu. The index must be a valid one, as the definition is read
// without a check. Buttons keep the index and a copy of the callback, not the descriptor, so a
// click edits whichever descriptor the callback hands over then.
UIView* BuildContainerRow(GeneratorDescriptor& descriptor, int32 index, Phrase* edited, Context* target,
                          const ContainerEdit& edit) {
    const ParameterDefinition& definition = descriptor.definitions[index];
    const float value = ParameterValue(descriptor, index);
    UIView* row = CaptionedRow(definition);
    // The buttons share one group's look, pressed one shown as chosen.
    const auto group = [row] {
        auto* buttons = new UIButtonList2(UIButtonList2::kWrapWidest, true, false, 0, 2, 100, true, false);
        buttons->alignment = 0.5f;
        row->AddChild(buttons);
        return buttons;
    };
    if (definition.kind == 13) {
        UIView* buttons = group();
        for (int32 n = 1; n <= 4; ++n) {
            auto* button = new UIControl(std::to_string(n).c_str(), [edit, index, n](UIControl*) {
                CxMessage chosen(FourCC("geN!"));
                chosen.AddInt32("cont", index);
                chosen.AddInt32("num", n);
                // The message is captured by reference and lives only for this click, so the
                // callback must run the change before it returns, as EditGenerator does. True says
                // that the number changed, and with it the arrangements the next row offers.
                edit([&chosen](GeneratorDescriptor& changed) { GeneratorParamNumChosen(changed, chosen); },
                     true);
            });
            button->SetName("phrasecount");
            button->SetValue(int32(value) == n - 1 ? 1 : 0);
            button->SetHelpText(definition.help.Text());
            buttons->AddChild(button);
        }
        return row;
    }
    // The arrangement reads the number of phrases from the parameter before it; at index 0 there is none.
    const int32 count = index > 0 ? int32(ParameterValue(descriptor, index - 1)) : -1;
    if (definition.kind == 14) {
        UIView* buttons = group();
        for (const Arrangement& entry : ArrangementButtons(count)) {
            const int32 number = entry.number;
            auto* button = new UIControl(entry.label, [edit, index, number](UIControl*) {
                CxMessage chosen(FourCC("geA!"));
                chosen.AddInt32("cont", index);
                chosen.AddFloat("val", float(number));
                // False: a new pattern leaves the choices of the other rows as they are.
                edit([&chosen](GeneratorDescriptor& changed) { GeneratorParamValChosen(changed, chosen); },
                     false);
            });
            button->SetName("arrangement");
            button->SetValue(int32(value) == number ? 1 : 0);
            button->SetHelpText(definition.help.Text());
            buttons->AddChild(button);
        }
        return row;
    }
    // Unlike the buttons, the menu doesn't use the edit callback: its items carry a "geA!" message
    // meant for the target context, with the same "cont" and "val" fields.
    auto* field = new UIPopupField(CxRect(), "dat", nullptr, UIPopupField::kSelectText, -1.0f, nullptr,
                                   UIPopupField::kSingleChoice, nullptr);
    field->SetSizeLimits(10, 300, 10, 50, -2.0f, 0.5f);
    field->SetHelpText(definition.help.Text());
    field->SetTarget(nullptr, target);
    for (const Arrangement& entry : ArrangementMenu(count)) {
        CxMessage choose(FourCC("geA!"));
        choose.AddPointer("phrase", edited);
        choose.AddInt32("cont", index);
        choose.AddFloat("val", float(entry.number));
        auto* item = new UIMenuItem(entry.label, &choose, 0, 0);
        item->SetMarked(int32(value) == entry.number);
        field->Menu()->AddItem(item);
    }
    field->UpdateLabel();
    if ((definition.flags & 0x1) == 0)
        field->SetEnabled(false);
    row->AddChild(field);
    return row;
}

// Rebuilds the tab and asks for new seeds, so clicking the pattern already chosen still gives a
// new result.
void UIPhraseInspector::EditContainer(const std::function<void(GeneratorDescriptor&)>& edit) {
    EditGenerator(edit, true, false);
}

// Changes the copy's generator under the edit lock and then asks for a regeneration. Without a
// generator nothing happens, not even the rebuild. The lock is given back first, because
// RequestRegenerate takes it again to reseed.
void UIPhraseInspector::EditGenerator(const std::function<void(GeneratorDescriptor&)>& edit, bool rebuild,
                                      bool keepSeeds) {
    {
        std::lock_guard lock(mEditLock);
        GeneratorDescriptor* generator = workingPhrase.definition.generator.get();
        if (generator == nullptr)
            return;
        edit(*generator);
    }
    // The controls belong to the tab being rebuilt: the rebuild waits until this press has returned.
    if (rebuild) {
        CxMessage message(FourCC("rebu"));
        // Without a window there is nothing to post through, so the flag notes that the rebuild is
        // still owed.
        if (UIWindow* window = mGeneratorPage->Window())
            window->PostMessageTo(&message, this);
        else
            mRebuildPending = true;
    }
    RequestRegenerate(keepSeeds, false);
}
