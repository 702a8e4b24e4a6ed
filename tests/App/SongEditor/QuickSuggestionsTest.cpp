// The Quick Suggestions pop-up over a master-track section: the rule row after the previous chord, the
// suggestion rows and what a click on one of their chords changes and rebuilds, the placement, the chord
// entry menu beside it, and what closing leaves behind.
#include "App/SongEditor/QuickSuggestions.h"
#include "App/ChordSelector/ChordButtonGroup.h"
#include "App/ChordSelector/ChordButtonSettings.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/ChordVoicing/VoicingInversionDialog.h"
#include "App/MusicControls/SliderControl.h"
#include "App/MusicControls/UIKeyboard.h"
#include "App/Shell/Hosting/SongEditorChordButtons.h"
#include "App/SongEditor/MidiChordEntry.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Settings/ModelSettings.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIViewLock.h"
#include "SongEditorFixture.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kRules = "Default Major Scale Rules";

void CollectButtons(UIView* view, std::vector<UIChordButton*>& out) {
    if (auto* button = dynamic_cast<UIChordButton*>(view)) {
        if (!button->IsHidden())
            out.push_back(button);
        return;
    }
    for (int32 i = 0; i < view->CountChildren(); ++i)
        CollectButtons(view->ChildAt(i), out);
}

std::vector<UIChordButton*> ButtonsIn(UIView* view) {
    std::vector<UIChordButton*> out;
    if (view != nullptr)
        CollectButtons(view, out);
    return out;
}

std::string FirstText(UIView* view) {
    if (auto* text = dynamic_cast<UITextView*>(view))
        return text->Text();
    if (auto* control = dynamic_cast<UIControl*>(view))
        return control->Label();
    for (int32 i = 0; view != nullptr && i < view->CountChildren(); ++i) {
        std::string found = FirstText(view->ChildAt(i));
        if (!found.empty())
            return found;
    }
    return "";
}

// The pitch classes a button's chord sounds in the scale: what the musician hears from it.
std::set<int32> PitchClassesOf(const UIChordButton* button, const Scale* scale) {
    Chord chord = button->GetChord();
    if (chord.degree != 0)
        chord.FromScaleDegrees(scale, false);
    std::set<int32> out;
    for (int32 i = 0; i < chord.UsedNoteCount(); ++i)
        out.insert(((chord.base + chord.notes[i]) % 12 + 12) % 12);
    return out;
}

class QuickSuggestionsTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        SongEditorChordButtons::Install();
        rules.reset(CreateRulesLibrary(folder.Path().c_str()));
        previousRules = gChordRulesDB;
        gChordRulesDB = rules.get();
        song.GetRoot()->ruleSetName.SetTo(kRules);
        SongEditorSettings::Get().quickSuggestionPlacement = 0;
    }
    void TearDown() override {
        CloseAll();
        SongEditorFixture::TearDown();
        gChordRulesDB = previousRules;
        rules.reset();
    }
    void CloseAll() {
        if (window == nullptr)
            return;
        while (window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
    }
    SongFragment* SectionAt(int32 tick) { return song.FragmentAt(tick, -1); }
    const SectionBlock& BlockOf(const SongFragment* section) {
        for (const SectionBlock& block : *Row(kMasterTrackRow).sectionBlocks)
            if (block.section == section)
                return block;
        ADD_FAILURE() << "no block";
        return (*Row(kMasterTrackRow).sectionBlocks)[0];
    }
    static CxRect RectOf(const SectionBlock& block) {
        return CxRect(float(block.x), float(block.y), float(block.x + block.width),
                      float(block.y + block.height));
    }
    // Opens the pop-up as the master track's click does, on the window's lock.
    void Open(SongFragment* section) {
        ASSERT_TRUE(window->window->LockViews());
        editor->ShowQuickSuggestions(section, RectOf(BlockOf(section)));
        window->window->UnlockViews();
        ASSERT_TRUE(window->window->UpdateNow());
    }
    QuickSuggestionsData& Data() { return *context.quickSuggestionsData; }
    bool Registered(uint32 code) const {
        for (const auto& entry : SongEditorChordButtons::Settings().Groups())
            if (entry.code == code)
                return true;
        return false;
    }
    void Press(CxPoint at) {
        window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
        ASSERT_TRUE(window->Settle());
    }
    // Read under the views: the window thread lays the pop-up out.
    static CxPoint CentreOf(const UIView* view) {
        UIViewLock views(view->Window(), UIViewLock::kWait, true);
        const CxRect frame = view->Frame();
        return CxPoint(std::floor((frame.left + frame.right) / 2),
                       std::floor((frame.top + frame.bottom) / 2));
    }
    std::vector<UIChordButton*> RuleButtons() { return ButtonsIn(Data().allChordsRow); }

    TempFolder folder;
    std::unique_ptr<ChordRulesDB> rules;
    ChordRulesDB* previousRules = nullptr;
};

TEST_F(QuickSuggestionsTest, APressOnTheFirstSectionOffersStartRulesAndClosingLeavesNoRegistration) {
    // The chord selector and the inspectors follow the selection the press makes.
    std::atomic<int32> selections{0};
    Context listener("listener", &context);
    listener.Subscribe(
        "FragmentSelectionChanged",
        [](void* cookie, Context*, void*, int32, CxMessage*) { ++*static_cast<std::atomic<int32>*>(cookie); },
        &selections);
    const SectionBlock& block = BlockOf(SectionAt(0));
    Press(CxPoint(float(block.x) + 10 - editor->ScrollOffset().x, float(block.y) + 10));
    ASSERT_TRUE(WaitUntil([&] { return PopupLayer() != nullptr; }));
    EXPECT_TRUE(SectionAt(0)->selected);
    EXPECT_TRUE(WaitUntil([&] { return selections.load() == 1; }));
    EXPECT_EQ(editor->chordEntryMode, 1);
    EXPECT_TRUE(Registered(QuickSuggestions::kButtonsCode));
    ASSERT_NE(context.chordEntryMenuLayer, nullptr);

    // No chord before tick 0: the start rules, at most eight, the section's own chord marked.
    const std::vector<UIChordButton*> offered = RuleButtons();
    ASSERT_EQ(offered.size(), 8u);
    int32 selected = 0;
    for (UIChordButton* button : offered) {
        if (button->IsSelected() != 0) {
            ++selected;
            Chord chord = button->GetChord();
            EXPECT_STREQ(chord.DisplayName(false, 0, SectionAt(0)->GetScale()), "C");
        }
    }
    EXPECT_EQ(selected, 1);
    // By the options' defaults passing chords are off, borrowed chords and substitutions on.
    EXPECT_TRUE(Data().passingSection->IsHidden());
    EXPECT_FALSE(Data().borrowedSection->IsHidden());
    EXPECT_FALSE(Data().substitutionsSection->IsHidden());

    // A press on a track lane, away from the pop-up, closes it with what it registered.
    const SongEditorRow& lane = TrackRow(2);
    const CxRect laneRect = editor->RowWindowRect(lane);
    Press(CxPoint(laneRect.right - 30, laneRect.top + 4));
    ASSERT_TRUE(WaitUntil([&] { return PopupLayer() == nullptr; }));
    EXPECT_FALSE(Registered(QuickSuggestions::kButtonsCode));
    EXPECT_FALSE(Registered(QuickSuggestions::kSlashButtonsCode));
    EXPECT_TRUE(context.quickSuggestionButtons.empty());
    EXPECT_TRUE(SongEditorChordButtons::Group().buttons.empty());
    EXPECT_EQ(Data().panel, nullptr);
}

// Escape's first use while the pop-up and its entry menu are open closes both; with none open it is
// left to what Escape does otherwise (silencing the notes).
TEST_F(QuickSuggestionsTest, EscapeClosesThePopUpAndTheEntryMenuOnlyWhenOneIsOpen) {
    const SectionBlock& block = BlockOf(SectionAt(1));
    Press(CxPoint(float(block.x) + 10 - editor->ScrollOffset().x, float(block.y) + 10));
    ASSERT_TRUE(WaitUntil([&] { return PopupLayer() != nullptr && context.chordEntryMenuLayer != nullptr; }));
    EXPECT_TRUE(editor->CloseChordPopupsOnEscape());
    EXPECT_EQ(PopupLayer(), nullptr);
    EXPECT_EQ(context.chordEntryMenuLayer, nullptr);
    EXPECT_EQ(window->window->FindViewInLayers("chordentrymenu"), nullptr);
    EXPECT_FALSE(editor->CloseChordPopupsOnEscape());
}

// The entry menu sits above its chord box; with no room there, near the window's top, it goes below the
// box: inside the window, the box left in sight.
TEST_F(QuickSuggestionsTest, TheEntryMenuStaysInTheWindowAndOffItsChordBox) {
    const SectionBlock& block = BlockOf(SectionAt(1024));
    const CxRect box(float(block.x) - editor->ScrollOffset().x, float(block.y),
                     float(block.x + block.width) - editor->ScrollOffset().x, float(block.y + block.height));
    Press(CxPoint(box.left + 10, box.top + 10));
    ASSERT_TRUE(WaitUntil([&] { return context.chordEntryMenuLayer != nullptr; }));
    ASSERT_TRUE(window->Settle());
    ASSERT_TRUE(window->window->LockViews());
    UIView* menu = window->window->FindViewInLayers("chordentrymenu");
    const CxRect frame = menu != nullptr ? menu->Frame() : CxRect();
    const CxRect client = window->window->Bounds();
    window->window->UnlockViews();
    ASSERT_NE(menu, nullptr);
    ASSERT_LT(box.top, frame.Height()) << "the box is too low to need the move";
    EXPECT_GE(frame.top, 0.0f);
    EXPECT_GE(frame.left, 0.0f);
    EXPECT_LE(frame.bottom, client.Height());
    EXPECT_LE(frame.right, client.Width());
    EXPECT_TRUE(frame.bottom <= box.top || frame.top >= box.bottom)
        << "menu " << frame.top << ".." << frame.bottom << ", box " << box.top << ".." << box.bottom;
    Screenshot shot;
    shot.pixels = window->native->PresentedImage(&shot.width, &shot.height);
    EXPECT_TRUE(SaveScreenshot("chord-entry-menu-near-top", shot));
}

TEST_F(QuickSuggestionsTest, ASubstitutionClickChangesTheChordAndRebuildsTheRowsThatFollowIt) {
    context.options[6] = 1; // passing chords shown
    SongFragment* section = SectionAt(1024);
    Open(section);
    const std::vector<UIChordButton*> substitutions = ButtonsIn(Data().substitutionsRow);
    ASSERT_FALSE(substitutions.empty());
    const std::vector<UIChordButton*> borrowedBefore = ButtonsIn(Data().borrowedRow);
    const std::vector<UIChordButton*> passingBefore = ButtonsIn(Data().passingRow);
    ASSERT_FALSE(passingBefore.empty());

    // The buttons are told apart by a mark rather than by address: a rebuilt row's buttons may take the
    // freed ones' places.
    constexpr const char* kReplaced = "replaced-row-button";
    constexpr const char* kKept = "kept-row-button";
    {
        UIViewLock views(window->window);
        for (UIChordButton* button : substitutions)
            button->SetName(kReplaced);
        for (UIChordButton* button : borrowedBefore)
            button->SetName(kReplaced);
        for (UIChordButton* button : passingBefore)
            button->SetName(kKept);
    }

    UIChordButton* clicked = substitutions.back();
    Chord wanted = clicked->GetChord();
    const std::string wantedName = wanted.DisplayName(false, 0, section->GetScale());
    Press(CentreOf(clicked));
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));

    Chord now = section->chord;
    EXPECT_EQ(std::string(now.DisplayName(false, 0, section->GetScale())), wantedName);
    const char* stepName = now.NameText(15, section->GetScale());
    EXPECT_EQ(steps[0], std::string("Chord changed to '") + stepName + "'");
    // The pop-up stays; borrowed and substitution rows are new, the passing row kept its buttons.
    EXPECT_NE(PopupLayer(), nullptr);
    ChordButtonGroup& group = SongEditorChordButtons::Group();
    for (UIChordButton* button : group.buttons)
        EXPECT_STRNE(button->Name(), kReplaced);
    const std::vector<UIChordButton*> passingAfter = ButtonsIn(Data().passingRow);
    EXPECT_EQ(passingAfter, passingBefore);
    for (UIChordButton* button : passingAfter)
        EXPECT_STREQ(button->Name(), kKept);
    // The group holds exactly the buttons on screen.
    std::vector<UIChordButton*> shown = ButtonsIn(Data().panel);
    std::vector<UIChordButton*> grouped = group.buttons;
    std::sort(shown.begin(), shown.end());
    std::sort(grouped.begin(), grouped.end());
    EXPECT_EQ(grouped, shown);

    // A second click (a rule chord) goes through the same way, freeing what the first retired.
    UIChordButton* rule = RuleButtons().front();
    Press(CentreOf(rule));
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 2; }));
    EXPECT_EQ(steps[1].rfind("Chord changed to '", 0), 0u);
}

// The click runs on the mouse worker while the window thread paints the section and the player renders
// it: the chord changes only under the composition's lock.
TEST_F(QuickSuggestionsTest, ASuggestionClickChangesTheChordOnlyUnderTheCompositionsLock) {
    SongFragment* section = SectionAt(1024);
    Open(section);
    const std::vector<UIChordButton*> substitutions = ButtonsIn(Data().substitutionsRow);
    ASSERT_FALSE(substitutions.empty());
    const std::string wanted = substitutions.back()->GetChord().DisplayName(false, 0, section->GetScale());
    ExpectClickWaitsForTheSong(CentreOf(substitutions.back()), [&] {
        return std::string(section->chord.DisplayName(false, 0, section->GetScale())) == wanted;
    });
}

// Rule buttons show their rule's weight and row buttons their suggestion's in the indicator under the
// face; a press on an indicator is no chord click.
TEST_F(QuickSuggestionsTest, ChordButtonsShowTheirWeightsAndAPressOnTheIndicatorPicksNothing) {
    SongFragment* section = SectionAt(1024);
    Open(section);
    const char* message = nullptr;
    const std::vector<const cprule*> rules =
        QuickSuggestions::RulesAfter(Data().ruleSet, Data().previousChord, section->GetScale(), &message);
    const std::vector<UIChordButton*> offered = RuleButtons();
    ASSERT_FALSE(offered.empty());
    ASSERT_LE(offered.size(), rules.size());
    bool differ = false;
    for (size_t i = 0; i < offered.size(); ++i) {
        ASSERT_NE(offered[i]->WeightSlider(), nullptr);
        EXPECT_FLOAT_EQ(offered[i]->WeightSlider()->GetValue(),
                        std::round(std::min(20.0f, rules[i]->weight * 20)))
            << i;
        differ = differ || rules[i]->weight != rules[0]->weight;
    }
    EXPECT_TRUE(differ) << "the fixture's rules should not all weigh the same";
    const std::vector<UIChordButton*> substitutions = ButtonsIn(Data().substitutionsRow);
    ASSERT_FALSE(substitutions.empty());
    for (UIChordButton* button : substitutions) {
        ASSERT_NE(button->WeightSlider(), nullptr);
        EXPECT_GT(button->Weight(), 0.0f);
    }

    const Chord before = section->chord;
    ASSERT_TRUE(window->window->LockViews());
    const CxRect bar = offered.back()->WeightSlider()->Frame();
    window->window->UnlockViews();
    Press(CxPoint(bar.left + 3, bar.top + 4));
    EXPECT_TRUE(steps.empty());
    EXPECT_TRUE(section->chord.IsSameRootAndName(&before, section->GetScale()));
}

// The embedded voicing editor: its first choice makes the section's voicing a custom one; a chord clicked
// in the pop-up puts a new editor for the new chord in its place, whose choices keep the voicing as chosen.
TEST_F(QuickSuggestionsTest, TheVoicingEditorFollowsTheChordAndItsChoiceVoicesTheSection) {
    context.options[8] = 1; // the voicing editor shown
    SongFragment* section = SectionAt(1024);
    Open(section);
    ASSERT_NE(Data().voicingSection, nullptr);
    EXPECT_FALSE(Data().voicingSection->IsHiddenSelf());
    auto* first = dynamic_cast<VoicingInversionDialog*>(Data().voicingEditorView);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->EditedChord().name, section->chord.name);
    UIView* parent = first->Parent();
    ASSERT_NE(parent, nullptr);
    const int32 place = parent->IndexOfChild(first);

    ASSERT_TRUE(window->window->LockViews());
    first->OnPresetChosen(CxString("Spread@0,1;0;0"));
    window->window->UnlockViews();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].rfind("Chord changed to '", 0), 0u);
    EXPECT_EQ(std::string(section->chord.voicing.Text()).rfind("Custom@", 0), 0u)
        << section->chord.voicing.Text();

    // A substitution replaces the chord: the editor is made again for it, at the same place.
    const std::vector<UIChordButton*> substitutions = ButtonsIn(Data().substitutionsRow);
    ASSERT_FALSE(substitutions.empty());
    Press(CentreOf(substitutions.back()));
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 2; }));
    auto* rebuilt = dynamic_cast<VoicingInversionDialog*>(Data().voicingEditorView);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt, first);
    EXPECT_EQ(rebuilt->Parent(), parent);
    EXPECT_EQ(parent->IndexOfChild(rebuilt), place);
    EXPECT_STREQ(rebuilt->EditedChord().name, section->chord.name);

    ASSERT_TRUE(window->window->LockViews());
    rebuilt->OnPresetChosen(CxString("Spread@0,1;0;0"));
    window->window->UnlockViews();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(std::string(section->chord.voicing.Text()), "Spread@0,1;0;0");
    // Switched off, the section hides and the editor stays built.
    auto* options = dynamic_cast<UIPopupField*>(Data().panel->FindChild("quickoptions"));
    ASSERT_NE(options, nullptr);
    ASSERT_STREQ(options->Menu()->ItemAt(5)->Label(), "Show Chord Voicing Editor");
    options->selectionFunctionObject(options, options->Menu()->ItemAt(5));
    EXPECT_TRUE(Data().voicingSection->IsHiddenSelf());
    EXPECT_EQ(Data().voicingEditorView, rebuilt);
}

// A key clicked in the embedded voicing editor that leaves E lowest makes C a C/E, as the setting "Update
// Chord Slash Note When Voicing Is Set" asks (on by default); with it off the chord keeps no slash note.
TEST_F(QuickSuggestionsTest, AVoicingWithTheThirdLowestGivesTheChordItsSlashNote) {
    context.options[8] = 1; // the voicing editor shown
    SongFragment* section = SectionAt(0);
    struct Case {
        int32 setting;
        int16 bass;
        const char* name;
    };
    for (const Case& c : {Case{1, 4, "C/E"}, Case{0, Chord::kNoBass, "C"}}) {
        SCOPED_TRACE(c.setting);
        ModelSettings::Set(ModelSetting::kUseSlashNoteForVoicings, c.setting);
        Edit([&] {
            section->chord = Chord::ChordFromText("C");
            section->chord.Render(section->GetScale());
        });
        Open(section);
        auto* dialog = dynamic_cast<VoicingInversionDialog*>(Data().voicingEditorView);
        ASSERT_NE(dialog, nullptr);
        // The C above the triad clicked in, then the C below it clicked out: E is lowest.
        const auto keyAt = [&](int32 note) {
            CxPoint at(-1, -1);
            UIViewLock views(window->window);
            UIKeyboard* keys = dialog->Keyboard();
            const CxRect frame = keys->Frame();
            const float y = std::floor(frame.bottom - 4);
            for (float x = frame.left; x < frame.right && at.x < 0; x += 1)
                if (keys->KeyAt(CxPoint(x, y)) == note)
                    at = CxPoint(x + 3, y);
            return at;
        };
        for (int32 note : {72, 60}) {
            const CxPoint at = keyAt(note);
            ASSERT_GE(at.x, 0.0f) << note;
            Press(at);
        }
        ASSERT_TRUE(WaitUntil([&] {
            return Held([&] { return std::string(section->chord.voicing.Text()) == "Custom@1;0;0"; });
        })) << Held([&] { return std::string(section->chord.voicing.Text()); });
        Edit([&] {
            EXPECT_EQ(section->chord.bass, c.bass);
            EXPECT_STREQ(section->chord.FormatName(kNotationLetters, section->GetScale(), true, false,
                                                   nullptr, false, false, nullptr),
                         c.name);
        });
        CloseAll();
    }
}

// The header's options show and hide a section of the open pop-up at once and hold for the next one; the
// chord selector choice changes nothing shown.
TEST_F(QuickSuggestionsTest, TheOptionsShowAndHideSectionsAtOnceAndForLaterPopUps) {
    Open(SectionAt(1024));
    auto* options = dynamic_cast<UIPopupField*>(Data().panel->FindChild("quickoptions"));
    ASSERT_NE(options, nullptr);
    UIMenu* menu = options->Menu();
    ASSERT_NE(menu, nullptr);
    // With the defaults: borrowed chords and substitutions shown, passing chords hidden, marked so.
    struct Row {
        int32 index;
        const char* label;
        bool marked;
    };
    for (const Row& row : {Row{0, "Show Borrowed Chords", true}, Row{1, "Show Chord Substitutions", true},
                           Row{2, "Show Passing Chords", false}}) {
        ASSERT_NE(menu->ItemAt(row.index), nullptr);
        EXPECT_STREQ(menu->ItemAt(row.index)->Label(), row.label);
        EXPECT_EQ(menu->ItemAt(row.index)->IsMarked(), row.marked) << row.label;
    }
    ASSERT_TRUE(Data().passingSection->IsHiddenSelf());

    options->selectionFunctionObject(options, menu->ItemAt(2));
    EXPECT_FALSE(Data().passingSection->IsHiddenSelf());
    EXPECT_TRUE(menu->ItemAt(2)->IsMarked());
    options->selectionFunctionObject(options, menu->ItemAt(0));
    EXPECT_TRUE(Data().borrowedSection->IsHiddenSelf());
    UIView* shown = Data().passingSection;
    options->selectionFunctionObject(options, menu->ItemAt(4));
    EXPECT_FALSE(shown->IsHiddenSelf());
    EXPECT_TRUE(Data().substitutionsSection != nullptr && !Data().substitutionsSection->IsHiddenSelf());
    CloseAll();

    Open(SectionAt(1024));
    EXPECT_FALSE(Data().passingSection->IsHiddenSelf());
    EXPECT_TRUE(Data().borrowedSection->IsHiddenSelf());
}

// The first passing chord leads into the next section's chord from a fifth above, with that chord's own
// type: D before G, Em before Am.
TEST_F(QuickSuggestionsTest, TheSecondaryDominantKeepsTheNextChordsType) {
    context.options[6] = 1;
    struct Case {
        int32 tick;
        std::set<int32> chord;
    };
    for (const Case& c : {Case{1024, {2, 6, 9}}, Case{3072, {4, 7, 11}}}) {
        SongFragment* section = SectionAt(c.tick);
        Open(section);
        const std::vector<UIChordButton*> passing = ButtonsIn(Data().passingRow);
        ASSERT_FALSE(passing.empty()) << c.tick;
        EXPECT_EQ(PitchClassesOf(passing.front(), section->GetScale()), c.chord) << c.tick;
        CloseAll();
    }
}

// The borrowed chords of III begin with the major III, and VII's offer no plain bVII.
TEST_F(QuickSuggestionsTest, BorrowedChordsOfIIIAndVII) {
    SongFragment* section = SectionAt(2048);
    struct Case {
        const char* chord;
        std::set<int32> first;
        std::set<int32> absent;
    };
    for (const Case& c : {Case{"Em", {4, 8, 11}, {}}, Case{"Bdim", {10, 2, 5, 9}, {10, 2, 5}}}) {
        SCOPED_TRACE(c.chord);
        Edit([&] {
            section->chord = Chord::ChordFromText(c.chord);
            section->chord.Render(section->GetScale());
        });
        Open(section);
        const std::vector<UIChordButton*> borrowed = ButtonsIn(Data().borrowedRow);
        ASSERT_FALSE(borrowed.empty());
        EXPECT_EQ(PitchClassesOf(borrowed.front(), section->GetScale()), c.first);
        for (const UIChordButton* button : borrowed)
            EXPECT_NE(PitchClassesOf(button, section->GetScale()), c.absent);
        CloseAll();
    }
}

TEST_F(QuickSuggestionsTest, PassingChordsSayWhichNeighbourIsMissing) {
    context.options[6] = 1;
    struct Case {
        int32 tick;
        const char* text;
    };
    // The composition's first section, and its last (the chorus's second).
    for (const Case& c : {Case{0, QuickSuggestions::kNoPrevious}, Case{5120, QuickSuggestions::kNoNext}}) {
        Open(SectionAt(c.tick));
        EXPECT_TRUE(ButtonsIn(Data().passingRow).empty()) << c.tick;
        EXPECT_EQ(FirstText(Data().passingRow), c.text) << c.tick;
        CloseAll();
    }
}

TEST_F(QuickSuggestionsTest, WithoutAUsableRuleSetThePopUpSaysSo) {
    song.GetRoot()->ruleSetName.SetTo("");
    Open(SectionAt(0));
    EXPECT_EQ(FirstText(Data().panel), QuickSuggestions::kNoRuleSet);
    EXPECT_EQ(Data().allChordsRow, nullptr);
    CloseAll();

    song.GetRoot()->ruleSetName.SetTo("No Such Rules");
    Open(SectionAt(0));
    EXPECT_EQ(FirstText(Data().panel), "The specified chord progression rule\n'No Such Rules'\nnot found");
}

TEST_F(QuickSuggestionsTest, PlacementBesideTheBoxTurnsLeftNearTheRightEdgeAndBelowStaysInTheWindow) {
    SongEditorSettings::Get().quickSuggestionPlacement = 1;
    SongFragment* section = SectionAt(0);
    // A chord box at the window's right edge.
    const CxRect nearRight(kWidth - 60, 20, kWidth - 10, 60);
    ASSERT_TRUE(window->window->LockViews());
    editor->ShowQuickSuggestions(section, nearRight);
    window->window->UnlockViews();
    auto* panel = dynamic_cast<UICalloutView*>(Data().panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->PointerSide(), UICalloutView::kSideRight);
    EXPECT_LE(panel->Frame().right, nearRight.left + editor->Frame().left - editor->ScrollOffset().x + 1);
    CloseAll();

    // Below the box, near the bottom: moved up into the window, pointer on the top edge.
    SongEditorSettings::Get().quickSuggestionPlacement = 0;
    ASSERT_TRUE(window->window->LockViews());
    editor->ShowQuickSuggestions(section, CxRect(100, kHeight - 40, 160, kHeight - 5));
    window->window->UnlockViews();
    panel = dynamic_cast<UICalloutView*>(Data().panel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->PointerSide(), UICalloutView::kSideTop);
    EXPECT_LE(panel->Frame().bottom, kHeight);
}

TEST_F(QuickSuggestionsTest, TheKeyboardButtonSwitchesToTypedChordsForLaterPresses) {
    SongFragment* section = SectionAt(2048);
    Open(section);
    UILayer* menu = context.chordEntryMenuLayer;
    ASSERT_NE(menu, nullptr);
    UIView* keyboard = menu->view->FindChild("Keyboard");
    ASSERT_NE(keyboard, nullptr);
    Press(CentreOf(keyboard));
    ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
    EXPECT_EQ(editor->chordEntryMode, 2);
    EXPECT_EQ(EntrySection(), section);
    // The typed-chord pop-up is the chord pop-up now.
    ASSERT_NE(PopupLayer(), nullptr);
    EXPECT_NE(PopupLayer()->view->FindChild("labl"), nullptr);
    EXPECT_EQ(context.chordEntryMenuLayer, nullptr);
    EXPECT_FALSE(Registered(QuickSuggestions::kButtonsCode));
    window->window->EndTextEdit(false);
}

TEST_F(QuickSuggestionsTest, MoreSuggestionsHandsTheSectionOnAndClosesThePopUp) {
    SongFragment* section = SectionAt(2048);
    std::vector<std::pair<SongFragment*, CxPoint>> asked;
    editor->moreSuggestionsRequest = [&](SongFragment* s, CxPoint at) { asked.emplace_back(s, at); };
    Open(section);
    ASSERT_NE(PopupLayer(), nullptr);
    const CxPoint anchor = Data().windowAnchor;
    UIView* more = Data().panel->FindChild("moresuggestions");
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(FirstText(more), QuickSuggestions::kMoreSuggestions);
    Press(CentreOf(more));
    ASSERT_TRUE(WaitUntil([&] { return PopupLayer() == nullptr; }));
    EXPECT_EQ(context.chordEntryMenuLayer, nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, section);
    EXPECT_EQ(asked[0].second.x, anchor.x);
    EXPECT_EQ(asked[0].second.y, anchor.y);
    EXPECT_FALSE(Registered(QuickSuggestions::kButtonsCode));
    // Nothing of the composition changed.
    EXPECT_TRUE(steps.empty());
    editor->moreSuggestionsRequest = nullptr;
}

} // namespace

// The entry menu's "MIDI" button, and the chord pop-up that follows the inspector's next chord: the same
// kind opens on the new section, Quick Suggestions once the mode is 0.
TEST_F(QuickSuggestionsTest, TheMidiButtonSwitchesToTheMidiPopUpAndPopUpsFollowTheNextChord) {
    SongFragment* first = SectionAt(0);
    SongFragment* second = SectionAt(1024);
    Open(first);
    UILayer* menu = context.chordEntryMenuLayer;
    ASSERT_NE(menu, nullptr);
    UIView* midi = menu->view->FindChild("MIDI");
    ASSERT_NE(midi, nullptr);
    Press(CentreOf(midi));
    ASSERT_TRUE(WaitUntil([&] { return editor->MidiChordEntryState() != nullptr; }));
    EXPECT_EQ(editor->chordEntryMode, SongEditor::kMidiKeyboardChords);
    EXPECT_EQ(context.chordEntryMenuLayer, nullptr);
    EXPECT_FALSE(Registered(QuickSuggestions::kButtonsCode));
    EXPECT_EQ(editor->MidiChordEntryState()->section, first);
    ASSERT_NE(PopupLayer(), nullptr);
    const int32 layers = window->window->CountLayers();

    SongEditorContext::PostFollowChordPopup(window->window, &context, second);
    ASSERT_TRUE(UIDriver::WaitIdle(window->window));
    ASSERT_NE(editor->MidiChordEntryState(), nullptr);
    EXPECT_EQ(editor->MidiChordEntryState()->section, second);
    EXPECT_NE(PopupLayer(), nullptr);
    // The new pop-up replaced the old one. (The old layer's address says nothing: the new one may be
    // allocated where it was.)
    EXPECT_EQ(window->window->CountLayers(), layers);

    // The typed-chord field follows as well.
    ASSERT_TRUE(window->window->LockViews());
    editor->CloseChordPopup();
    window->window->UnlockViews();
    EXPECT_EQ(editor->MidiChordEntryState(), nullptr);
    EXPECT_EQ(PopupLayer(), nullptr);
    editor->chordEntryMode = 2;
    ASSERT_TRUE(window->window->LockViews());
    editor->OpenChordTextEntry(first, RectOf(BlockOf(first)));
    window->window->UnlockViews();
    ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
    SongEditorContext::PostFollowChordPopup(window->window, &context, second);
    ASSERT_TRUE(WaitUntil([&] { return EntrySection() == second; }));
    ASSERT_TRUE(WaitUntil([&] { return window->window->TextEditState() == UIWindow::kTextEditOpen; }));
    EXPECT_EQ(editor->chordEntryMode, 2);
    window->window->EndTextEdit(false);
    // The follow that opened the field may still be finishing on the window's thread.
    ASSERT_TRUE(UIDriver::WaitIdle(window->window));

    // Mode 0 reopens Quick Suggestions; with nothing open nothing follows.
    editor->chordEntryMode = 0;
    ASSERT_TRUE(window->window->LockViews());
    editor->ReopenChordPopup(first, RectOf(BlockOf(first)));
    window->window->UnlockViews();
    EXPECT_NE(PopupLayer(), nullptr);
    EXPECT_EQ(Data().section, first);
    ASSERT_TRUE(window->window->LockViews());
    editor->CloseChordPopup();
    window->window->UnlockViews();
    EXPECT_FALSE(Registered(QuickSuggestions::kButtonsCode));
    SongEditorContext::PostFollowChordPopup(window->window, &context, second);
    ASSERT_TRUE(UIDriver::WaitIdle(window->window));
    EXPECT_EQ(PopupLayer(), nullptr);
}

// The pop-up follows the inspector's next chord on the looper while a press in it still runs on the mouse
// worker (its options menu open): the old pop-up's views, the pressed field and its menu among them, go
// only once that press has ended. The choice made in that menu then reaches no pop-up (its field has left
// the window), and the new pop-up takes clicks.
TEST_F(QuickSuggestionsTest, APopUpReplacedWhileAPressInItRunsGoesOnlyAfterThePress) {
    SongFragment* first = SectionAt(0);
    SongFragment* second = SectionAt(1024);
    Open(first);
    auto* options = dynamic_cast<UIPopupField*>(Data().panel->FindChild("quickoptions"));
    ASSERT_NE(options, nullptr);
    const std::pair<int32, int32> borrowedRow = menu_driving::RowCentre(*options->Menu(), 0);
    const int32 borrowedShown = context.Option(2); // "Show Borrowed Chords"
    NativeWindowHeadless* menu = PressForMenu(CentreOf(options));
    ASSERT_NE(menu, nullptr);
    SongEditorContext::PostFollowChordPopup(window->window, &context, second);
    ASSERT_TRUE(WaitUntil([&] {
        UIViewLock views(window->window, UIViewLock::kWait, true);
        return PopupLayer() != nullptr && Data().section == second && Data().panel != nullptr;
    }));
    menu_driving::Click(menu, borrowedRow);
    ASSERT_TRUE(UIDriver::WaitIdle(window->window));
    EXPECT_EQ(UIMenu::OpenMenuWindows(), 0);
    ASSERT_EQ(Data().section, second);
    EXPECT_EQ(context.Option(2), borrowedShown);
    EXPECT_FALSE(Data().borrowedSection->IsHidden());
    UIChordButton* rule = RuleButtons().front();
    Press(CentreOf(rule));
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1; }));
    EXPECT_EQ(steps[0].rfind("Chord changed to '", 0), 0u);
}
