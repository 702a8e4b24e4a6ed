/*
 * Builds the pop-up, sliders and check boxes that set up a chord progression generator, and turns
 * their messages back into settings. Each builder gives its control a message code and the page
 * that receives it; when those codes are the ones HandleSetting switches on, the page can pass its
 * messages there to update a GeneratorChoices. OptionsOf then packs the choices for a run, and
 * ReportStatus words the outcome. The settings stay with the caller, while the rule sets come from
 * the global gChordRulesDB.
 */
#include "App/Inspectors/ProgressionGeneratorControls.h"

#include "App/MusicControls/SliderControl.h"
#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace GeneratorControls {

namespace {

// Measures the diversity slider's captions with its longest value, 100, so both sliders get one
// width that fits them. Without a font engine, or when the measured width is zero, 240 is used.
float SliderWidth() {
    int32 width = 0, height = 0;
    if (CxFontEngine* fonts = CxFontEngine::Instance())
        fonts->StringWidth("EXPECTED  Diversity:100  UNEXPECTED", &width, &height, nullptr);
    return width > 0 ? float(width) : 240.0f;
}

} // namespace

// The result tells whether the code was one of these settings, not whether a value was stored: a
// null slider or a rule message without a name leaves the choices as they were and still returns
// true. Slider values are read from the controls, check box states from the message.
bool HandleSetting(const CxMessage* message, GeneratorChoices& choices, const SliderControl* count,
                   const SliderControl* diversity) {
    int32 state = 0;
    message->FindInt32("state", &state);
    switch (message->what) {
    case kRule: {
        const char* name = nullptr;
        if (message->FindString("rulename", &name) == kCxOk && name != nullptr)
            choices.ruleSetName = CxString(name);
        return true;
    }
    case kChordCount:
        if (count != nullptr)
            choices.chordCount = int32(count->GetValue());
        return true;
    case kDiversity:
        // The slider works in percent and the choices in fractions, so 35 is stored as 0.35.
        if (diversity != nullptr)
            choices.diversity = diversity->GetValue() / 100.0f;
        return true;
    case kAllowReturn:
        choices.allowReturn = state != 0;
        return true;
    case kConnectPrevious:
        choices.connectPrevious = state != 0;
        return true;
    case kConnectNext:
        choices.connectNext = state != 0;
        return true;
    default:
        return false;
    }
}

// `current` is both input and output: it picks the marked item, and may be replaced here.
void FillRuleSetMenu(UIMenu* menu, uint32 code, CxString& current) {
    std::vector<RuleSetMenuItem> items;
    // When the global function returns false, the first rule set is marked and written back to
    // `current`, so the menu and the caller's choice agree. With no rule sets at all, `current`
    // keeps its text and the menu gets no items.
    if (!::FillRuleSetMenu(gChordRulesDB, items, current.Text()) && !items.empty()) {
        current = CxString(items[0].rulename.c_str());
        items[0].marked = true;
    }
    for (const RuleSetMenuItem& item : items) {
        CxMessage rule(code);
        rule.AddInt32("ruleix", item.ruleix);
        rule.AddString("rulename", item.rulename.c_str());
        auto* entry = new UIMenuItem(item.label.c_str(), &rule, 0, 0);
        entry->SetMarked(item.marked);
        menu->AddItem(entry);
    }
}

UIPopupField* RuleSetPopup(const char* name, uint32 code, CxString& current, Context* page) {
    auto* menu = new UIMenu();
    FillRuleSetMenu(menu, code, current);
    auto* popup = new UIPopupField(CxRect(0, 0, 300, 22), name, "Rule Set:", UIPopupField::kSelectText, 0,
                                   menu, UIPopupField::kSingleChoice, nullptr);
    popup->SetHelpText("Select the chord progression rules to use.");
    popup->SetSizeLimits(60, 6000, -1, -1, 1.0f, 0.5f);
    // The page pointer is captured as it is, so the page must outlive the pop-up's callbacks.
    // Delivering a copy keeps the page's handling away from the menu item's own message.
    popup->selectionFunctionObject = [page](UIPopupField*, UIMenuItem* item) {
        if (item != nullptr && item->Message() != nullptr) {
            CxMessage message(*item->Message());
            page->Deliver(&message);
        }
    };
    popup->UpdateLabel();
    return popup;
}

// Null stands for a missing pop-up or menu, no marked item, or an item without a "rulename".
const char* MarkedRuleSet(const UIPopupField* popup) {
    UIMenuItem* marked =
        popup != nullptr && popup->Menu() != nullptr ? popup->Menu()->FindMarkedItem() : nullptr;
    const char* name = nullptr;
    if (marked == nullptr || marked->Message() == nullptr ||
        marked->Message()->FindString("rulename", &name) != kCxOk)
        return nullptr;
    return name;
}

SliderControl* ChordCountSlider(const char* name, int32 beats, int32 count, uint32 code, Context* page) {
    const float width = SliderWidth();
    char last[16];
    std::snprintf(last, sizeof(last), "%d", int(beats));
    CxMessage message(code);
    // The extra 0.9 gives the highest count a stretch of the slider, since HandleSetting drops the
    // fraction: with 8 beats, 8.0 to 8.9 all give 8.
    auto* slider = new SliderControl(CxRect(0, 0, width, 1), name, "Number of Chords", "%.0f", 1,
                                     float(beats) + 0.9f, "1", nullptr, last, &message, 0);
    slider->SetTarget(page);
    slider->SetSizeLimits(10, width, 10, 50, -2, 0);
    slider->SetHelpText("Select the number of chords to insert into the selected region.");
    slider->SetValue(float(count), SliderControl::kSilent);
    return slider;
}

SliderControl* DiversitySlider(const char* name, float diversity, uint32 code, Context* page) {
    const float width = SliderWidth();
    CxMessage message(code);
    auto* slider = new SliderControl(CxRect(0, 0, width, 1), name, "Diversity", "%.0f", 0, 100, "EXPECTED",
                                     nullptr, "UNEXPECTED", &message, 0);
    slider->SetTarget(page);
    slider->SetSizeLimits(10, width, 10, 50, -2, 0);
    slider->SetHelpText(
        "Select diversity option.\n'Expected' means using the weight/probability for each "
        "chord.\n'Unexpected' "
        "means using reversed weights, that is probable rules\nbecome improbable, while improbable rules "
        "become "
        "probable.\nHalfway between the two options all rules have the same weight/probability.");
    // Reverses HandleSetting's division by 100 and rounds to a whole percent, so 0.356 is set as
    // 36.
    slider->SetValue(std::round(diversity * 100.0f), SliderControl::kSilent);
    return slider;
}

UICheckBox* Box(const char* text, uint32 code, bool on, const char* help, Context* page) {
    auto* check = new UICheckBox(text, code, nullptr, false);
    check->SetTarget(nullptr, page);
    check->SetValue(on ? 1 : 0);
    check->SetHelpText(help);
    return check;
}

// The rule set and chord count come from the arguments; the ones held in `choices` are not read,
// so a caller may pass other values for a single run.
RangeGeneratorOptions OptionsOf(const GeneratorChoices& choices, const char* ruleSet, int32 chords) {
    RangeGeneratorOptions options;
    options.ruleSet = ruleSet;
    options.chords = chords;
    options.diversity = choices.diversity;
    options.allowReturn = choices.allowReturn;
    options.connectPrevious = choices.connectPrevious;
    options.connectNext = choices.connectNext;
    return options;
}

// Gives an empty string when the tick has no chord or its chord has no notes.
CxString ChordNameAt(Song& song, int32 tick) {
    const Chord* found = song.ChordAtTick(tick);
    if (found == nullptr || found->notecount <= 0)
        return CxString();
    // The name is formatted from a local copy, which leaves the song's chord untouched.
    Chord chord = *found;
    const char* name = chord.FormatName(kNotationAsStored, song.ScaleAtTick(tick), true, false, nullptr,
                                        false, false, nullptr);
    return CxString(name != nullptr ? name : "");
}

// A failed join to a neighbouring chord goes to `info`, a missing starting chord to `alert`; other
// statuses say nothing. Each callback is tested first because calling an empty std::function
// throws.
void ReportStatus(int32 status, const std::function<void(const char*)>& info,
                  const std::function<void(const char*)>& alert) {
    if (status == kGenerateNoPrevious && info)
        info("Could not continue progression from previous chord.\nChord not found in rule set.");
    else if (status == kGenerateNoNext && info)
        info("Could not connect progression to next chord.\nChord not found in rule set.");
    else if (status == kGenerateNoStart && alert)
        alert("Rule did not provide starting chord.\nSolution: fix the rule.");
}

} // namespace GeneratorControls
