// The "Harmonization" page: the options with which the selected melody is harmonised, read from and
// stored in the page's preferences, and "Auto-Harmonize", which writes chords under the melody into the
// master track and keeps a "Harmony" track that plays them.
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Passed to every popup that OptionField makes, so their labels share one column width.
constexpr float kLabelColumn = 130;

// One menu entry of an option: the number saved in the preferences and the text shown for it.
struct Choice {
    int32 value;
    const char* text;
};

// Describes one popup of the page. The key serves as both preference name and field name, and the
// code is the message its menu entries send, which OptionFor turns back into the option. With
// bitMask set, the choice values are flags and are compared by bits instead of by equality.
struct Option {
    const char* key;
    const char* label;
    uint32 code;
    int32 defaultValue;
    bool bitMask;
    std::vector<Choice> choices;
    const char* help;
};

// Shared by the two "Allow" options that express how often a chord may appear. The preference
// holds the step from 0 to 4, not the percentage in the text.
const std::vector<Choice> kAllowChoices = {
    {0, "No"}, {1, "Rarely (25%)"}, {2, "Sometimes (50%)"}, {3, "Often (75%)"}, {4, "Always (100%)"}};

// The table is built on the first call and never changed afterwards, so pointers into it stay
// valid for the life of the program. Its order is the order of the popups on the page. The flags
// of "startwith" (1, 2, 4) and "endwith" (128, 512, 1024) must not overlap, because the harmonize
// command ORs the two into one number.
const std::vector<Option>& Options() {
    static const std::vector<Option> options = {
        {"algo",
         "Harmonization:",
         FourCC("HrmA"),
         0,
         false,
         {{0, "Basic Functional"}, {1, "By Available Chords (Based On Rules)"}},
         "Select the harmonization algorithm.\n'Basic Functional' works on monophonic phrases,\n'By "
         "Available "
         "Chords' works on polyphonic phrases too.\n \nPlease note that the master track scale is "
         "important\nand is used during harmonization."},
        {"chrdpos",
         "Chord Change:",
         FourCC("InsC"),
         0,
         false,
         {{0, "On Bars"},
          {1, "On Bars or Strong Beats (Automatic)"},
          {2, "On Strong Beats"},
          {3, "On Beats"}},
         "Select when the chord can change.\nIf you choose 'On Beats' a chord is placed on beats only where "
         "a note begins."},
        {"allow23and6", "Allow II, III, VI:", FourCC("A236"), 3, false, kAllowChoices,
         "Select if the Supertonic, Mediant and Submediant chords can be used in the harmonization\nand in "
         "what extent, or just the primary chords (I, IV, V))."},
        {"expectedness",
         "Expectedness:",
         FourCC("expc"),
         0,
         false,
         {{0, "Most Expected"}, {1, "Expected"}, {2, "Less Expected"}, {3, "Unexpected"}, {4, "Random"}},
         "Select which chord the algorithm should choose\nwhen there are multiple chords with different "
         "weights."},
        {"allowdom7", "Allow Dominant 7th:", FourCC("ADO7"), 0, false, kAllowChoices,
         "Select if the Dominant 7th chord can be used in the harmonization\nand in what extent."},
        {"allow6th7th",
         "Allow 6th and 7th:",
         FourCC("Al67"),
         3,
         false,
         {{0, "No"}, {1, "Only 6th"}, {2, "Only 7th"}, {3, "Both 6th and 7th"}},
         "Select if the 6th and 7th chords can be used in the harmonization.\nIf the rule allows these "
         "chords, you can decide to use them or not."},
        {"startwith",
         "Start With:",
         FourCC("StrW"),
         1,
         true,
         {{0, "Any"}, {1, "I"}, {2, "V"}, {4, "I or V"}},
         "Force the algorithm to start with a chord\n(only when possible, when the melody notes allow)"},
        {"endwith",
         "End With:",
         FourCC("EndW"),
         128,
         true,
         {{0, "Any"},
          {128, "I"},
          {512, "With Perfect Cadence (I-V-I)"},
          {1024, "With Imperfect Cadence (II-V-I)"}},
         "Force the algorithm to end with a chord\n(only when possible, when the melody notes allow)"},
        {"invertchrd",
         "Chord Inversions:",
         FourCC("InvC"),
         0,
         false,
         {{0, "None"},
          {1, "Adjust Highest Chord Note To Melody"},
          {2, "Minimize Chord Note Distances"},
          {3, "Minimize Bass Movement"},
          {4, "Minimize Highest Chord Note Movement"}},
         "Select how chords are inverted and transposed."},
    };
    return options;
}

// A null result means the code belongs to no option in the table. HarmonizationCommand relies on
// that to fall through to the codes it tests afterwards.
const Option* OptionFor(uint32 code) {
    for (const Option& option : Options())
        if (option.code == code)
            return &option;
    return nullptr;
}

// Makes the popup with an empty menu and no target. The caller adds the entries, sets the target
// and puts the field on the page.
UIPopupField* OptionField(const char* name, const char* label, const char* help) {
    auto* field = new UIPopupField(CxRect(0, 0, 1, 1), name, label, "Select", kLabelColumn, nullptr,
                                   UIPopupField::kSingleChoice, nullptr);
    field->SetSizeLimits(10, 500, 10, 50, 1.0f, 0.5f);
    field->SetHelpText(help);
    return field;
}

} // namespace

// Rebuilds the page from the stored preferences and the current selection, keeping nothing from
// the old fields. Both callers hold the view lock while it runs. Until the tab has been created
// there is no page and the call does nothing.
void UIPhraseInspector::BuildHarmonizationPanel() {
    if (mHarmonizationPage == nullptr)
        return;
    // Clearing comes before the selection test, so that the notice for an empty selection replaces
    // the old fields instead of appearing below them.
    ClearPage(mHarmonizationPage);
    if (mHost == nullptr || mHost->SelectedPhrases().empty()) {
        mHarmonizationPage->AddChild(
            new UITextView("No phrase selected for melody harmonization.\nPlease select a melody phrase\n",
                           nullptr, 0xF30000, false));
        return;
    }
    const int32 algorithm = GetPreferenceInt("algo", 0);
    for (const Option& option : Options()) {
        const std::string key = option.key;
        // Each algorithm hides two options that belong to the other one; their saved values are
        // left alone and reappear when the algorithm is switched back. Of the nine options,
        // algorithm 0 shows seven popups, and the rules algorithm shows seven plus the rule set.
        if ((algorithm == 0 && (key == "expectedness" || key == "allow6th7th")) ||
            (algorithm != 0 && (key == "allow23and6" || key == "allowdom7")))
            continue;
        if (key == "chrdpos" && algorithm != 0) {
            // The rule set comes first among the rules algorithm's options.
            UIPopupField* rules =
                OptionField("harmrules", "Rule Set:", "Select the chord progression rules to use.");
            // The song's own rule set is only a starting value. Once a name is held, rebuilding
            // the page does not replace it with the song's, so a choice made in the menu survives.
            if (mRuleSetName.empty())
                if (Song* song = mHost->CurrentSong(); song != nullptr && song->GetRoot() != nullptr) {
                    CxString stored;
                    song->GetRoot()->GetRuleSetName(stored);
                    // Text() is checked for null because building a std::string from a null
                    // pointer is undefined behaviour.
                    mRuleSetName = stored.Text() != nullptr ? stored.Text() : "";
                }
            std::vector<RuleSetMenuItem> items;
            // When the fill reports failure but there are entries, the first one becomes the
            // choice. Name and mark are set together, because the name is what gets passed to the
            // harmonization and must agree with what the menu shows. With no entries, the name
            // stays as it was.
            if (!FillRuleSetMenu(gChordRulesDB, items, mRuleSetName.c_str()) && !items.empty()) {
                mRuleSetName = items.front().rulename;
                items.front().marked = true;
            }
            for (const RuleSetMenuItem& item : items) {
                // HarmonizationCommand reads only "rulename" from this message, so the choice is
                // remembered by name and not by index.
                CxMessage choose(FourCC("rule"));
                choose.AddInt32("ruleix", item.ruleix);
                choose.AddString("rulename", item.rulename.c_str());
                auto* entry = new UIMenuItem(item.label.c_str(), &choose, 0, 0);
                entry->SetMarked(item.marked);
                rules->Menu()->AddItem(entry);
            }
            rules->SetTarget(nullptr, this);
            rules->UpdateLabel();
            mHarmonizationPage->AddChild(rules);
        }
        const int32 stored = GetPreferenceInt(option.key, option.defaultValue);
        UIPopupField* field = OptionField(option.key, option.label, option.help);
        bool any = false;
        for (const Choice& choice : option.choices) {
            CxMessage choose(option.code);
            // The argument is called "algo" for the algorithm and "opt" for all other options.
            // HarmonizationCommand looks it up by the same test, so the two places must change
            // together.
            choose.AddInt32(option.code == FourCC("HrmA") ? "algo" : "opt", choice.value);
            auto* entry = new UIMenuItem(choice.text, &choose, 0, 0);
            // Zero needs its own case among flags: stored & 0 is always 0, so "Any" would never be
            // marked. With 128 stored for "endwith", 128 & 128 marks "I", while 128 & 512 is 0 and
            // leaves the perfect cadence unmarked.
            const bool marked = option.bitMask
                                    ? (choice.value == 0 ? stored == 0 : (stored & choice.value) != 0)
                                    : stored == choice.value;
            entry->SetMarked(marked);
            any = any || marked;
            field->Menu()->AddItem(entry);
        }
        field->SetTarget(nullptr, this);
        // A stored value may match no choice, such as 7 for "chrdpos", whose values run from 0 to
        // 3. No entry is marked then, and the label is not refreshed from the menu.
        if (any)
            field->UpdateLabel();
        mHarmonizationPage->AddChild(field);
    }
    // The check box is built by hand because it is not in the option table; its "AddH" message has
    // its own branch in HarmonizationCommand.
    auto* row = new UIView(UIView::kKindRow, nullptr, 0, 0);
    auto* caption = new UITextView("Add 'Harmony' Track:", nullptr, 0xF30000, false);
    caption->SetSizeLimits(120, 120, 1, 40, -2.0f, 0.5f);
    CxMessage add(FourCC("AddH"));
    auto* box = new UICheckBox("", &add, nullptr, false);
    box->SetName("addharmony");
    box->SetValue(GetPreferenceInt("addharmony", 1));
    box->SetTarget(nullptr, this);
    box->SetHelpText(
        "Add new or update existing harmony track.\nThe track is prepared with chords, and is "
        "transposed down one octave.\n'Join Notes' is added to the track. Feel free to change the "
        "track settings\nas they won't be overwritten by the next harmonization, only the phrases.");
    row->AddChild(caption);
    row->AddChild(box);
    mHarmonizationPage->AddChild(row);
    auto* buttons = new UIView(UIView::kKindRow, nullptr, 0, 0);
    auto* spacer = new UIView(UIView::kKindRow, nullptr, 0, 0);
    // The spacer may grow up to 6000 wide, so it takes the spare room of the row and pushes the
    // button after it to the far end.
    spacer->SetSizeLimits(1, 6000, 1, 1, 0, 0);
    // A plain button at its own size, as the page's other buttons are.
    auto* go = new UIControl("autoharmonize", "Auto-Harmonize", FourCC("Har!"), nullptr);
    go->SetTarget(nullptr, this);
    go->SetSizeLimits(10, 300, 10, 50, -2.0f, 0.5f);
    go->SetHelpText("Generate chords on the master track for the selected phrases.");
    buttons->AddChild(spacer);
    buttons->AddChild(go);
    mHarmonizationPage->AddChild(buttons);
}

// Returns 1 when the code is one of this page's, even if nothing could be done, and 0 for any
// other code.
int32 UIPhraseInspector::HarmonizationCommand(uint32 code, CxMessage* message) {
    if (code == FourCC("Harm")) {
        if (mHarmonizationPage == nullptr) {
            auto* page = new UIView(UIView::kKindColumn, "harmonization", 0, 0);
            page->SetInsets(kPageMargin, kPageMargin, kPageMargin, kPageMargin);
            page->SetSpacing(4);
            AddTab("Harmonization", kKindHarmonization, page);
            // Asked for from other threads under the main window's view lock, as the tabs are.
            const bool locked = mHost != nullptr && mHost->LockViews();
            mHarmonizationPage = page;
            if (locked)
                mHost->UnlockViews();
        }
        // The page is refilled each time it is asked for, not only when created, so that it
        // follows the current selection.
        if (mHost != nullptr && mHost->LockViews()) {
            BuildHarmonizationPanel();
            mHost->UnlockViews();
        }
        // A negative result from the search becomes 0, which selects the first tab.
        const int32 index = std::max(0, FindTabByLabel("Harmonization"));
        CxMessage select(kSelect);
        select.AddInt32("index", index);
        PostMessage(&select, true, 0);
        return 1;
    }
    if (code == FourCC("rule")) {
        const char* name = nullptr;
        // The text is copied into the member string, so it does not depend on the message
        // afterwards. The choice is held here and not written to the preferences.
        if (message != nullptr && message->FindString("rulename", &name, 0) == kCxOk && name != nullptr)
            mRuleSetName = name;
        return 1;
    }
    if (code == FourCC("AddH")) {
        int32 state = 0;
        if (message != nullptr && message->FindInt32("state", &state, 0) == kCxOk)
            SetPreferenceInt("addharmony", state);
        return 1;
    }
    // The value must be saved before the rebuild, because the rebuild reads it back from the
    // preferences. The whole page is rebuilt since a new algorithm changes which popups exist.
    if (const Option* option = OptionFor(code)) {
        int32 value = 0;
        if (message != nullptr &&
            message->FindInt32(code == FourCC("HrmA") ? "algo" : "opt", &value, 0) == kCxOk)
            SetPreferenceInt(option->key, value);
        if (mHost != nullptr && mHost->LockViews()) {
            BuildHarmonizationPanel();
            if (mHarmonizationPage->Window() != nullptr) {
                mHarmonizationPage->RequestRelayout(0, CxPoint());
                mHarmonizationPage->Invalidate(0);
            }
            mHost->UnlockViews();
        }
        return 1;
    }
    if (code != FourCC("Har!"))
        return 0;
    // The first selected phrase stands for the melody: its start picks the song section whose
    // scale is used, even when several phrases are merged later.
    const std::vector<Phrase*> selection = SelectedInSong();
    Phrase* melody = selection.empty() ? nullptr : selection.front();
    if (melody == nullptr || mHost == nullptr)
        return 1;
    HarmonizationRequest request;
    request.algorithm = GetPreferenceInt("algo", 0);
    // Start and end flags travel in one number. Starting on I (1) and ending with a perfect
    // cadence (512) gives 513.
    const int32 startEnd = GetPreferenceInt("startwith", 0) | GetPreferenceInt("endwith", 0);
    request.startEnd = uint32(startEnd);
    request.chordPositions = GetPreferenceInt("chrdpos", 0);
    request.inversion = GetPreferenceInt("invertchrd", 0);
    request.secondaryChords = GetPreferenceInt("allow23and6", 0);
    // One field carries two different scales: for algorithm 0 it is how often the dominant seventh
    // may appear, 0 to 4, and otherwise which of the sixth and seventh chords are allowed, 0 to 3.
    request.sevenths =
        request.algorithm == 0 ? GetPreferenceInt("allowdom7", 0) : GetPreferenceInt("allow6th7th", 0);
    request.expectedness = GetPreferenceInt("expectedness", 0);
    request.ruleSet = mRuleSetName;
    request.addHarmonyTrack = GetPreferenceInt("addharmony", 0) != 0;
    lastHarmonization = request;
    CxString error;
    // The view lock is taken before the song lock and released after it.
    if (mHost->LockViews()) {
        if (Song* song = mHost->LockSong()) {
            SongFragment* fragment = song->FragmentAt(melody->start, SongFragment::kSectionLevel);
            if (fragment != nullptr) {
                // Several phrases: their notes together are the melody.
                std::unique_ptr<Phrase> merged;
                Phrase* notes = melody;
                if (selection.size() > 1) {
                    CxList list;
                    for (Phrase* phrase : selection)
                        list.AddItem(phrase);
                    merged = MergePhrases(list);
                    if (merged != nullptr)
                        notes = merged.get();
                }
                song->Harmonize(request.algorithm, fragment->GetScale(), request.ruleSet.c_str(), notes,
                                request.startEnd, request.chordPositions, request.inversion,
                                request.secondaryChords, request.sevenths, request.expectedness, nullptr,
                                &error);
                song->UpdateStructure();
                // The transposition of -12 semitones is one octave down. The track covers the span
                // of the notes used: a start of 4000 and a source length of 8000 give 4000 to
                // 12000.
                if (request.addHarmonyTrack)
                    song->CreateChordTrack("Harmony", -12, notes->start, notes->start + notes->SourceLength(),
                                           mHost->ChordPreviewInstrument());
            }
            mHost->UnlockSong(song);
        }
        mHost->UnlockViews();
    }
    // The error waits until both locks are released: the alert must not hold up the window.
    if (error.Length() > 0 && error.Text() != nullptr)
        mHost->ShowAlert(error.Text());
    RaiseEvent("SongStructureChanged", nullptr, nullptr, 0, nullptr, false);
    mHost->AddHistoryStep("Auto-Harmonizing");
    return 1;
}
