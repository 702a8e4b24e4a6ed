// The Chord Suggestions pop-up over master-track sections: how many columns it opens, the buttons of a
// column, the arrows, a pick and the refit after it, the randomizer and its options, and what closing
// leaves behind. It opens from Quick Suggestions' "More suggestions...".
#include "App/SongEditor/ChordSuggestions.h"
#include "App/ChordSelector/ChordButtonSettings.h"
#include "App/ChordSelector/UIChordButton.h"
#include "App/Shell/Hosting/SongEditorChordButtons.h"
#include "App/SongEditor/QuickSuggestions.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "SongEditorFixture.h"
#include "support/TempFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the real pop-up in a headless window: sections are marked as selected, the pop-up is
// opened, clicks are injected, and then the song, the view tree and the recorded history steps are
// checked. The fixture adds a rules library and twenty more sections to the six it inherits, so
// section numbers run from 0 to 25. What the tests share is the pop-up's data in the context, the
// button groups in the chord button settings and the global rules library pointer. Views and rule
// sets are changed under the view lock, which is released before the window is left to settle.
// Small helpers find columns, arrows and buttons by view name or type, so those names are part of
// what is tested.
constexpr const char* kRules = "Default Major Scale Rules";

// Walks the tree depth first, so the buttons come out in child order and index 0 is the first
// button of a column. The walk stops at a chord button and does not look inside it. A null view
// adds nothing.
void CollectButtons(UIView* view, std::vector<UIChordButton*>& out) {
    if (auto* button = dynamic_cast<UIChordButton*>(view)) {
        out.push_back(button);
        return;
    }
    for (int32 i = 0; view != nullptr && i < view->CountChildren(); ++i)
        CollectButtons(view->ChildAt(i), out);
}

// Joins the texts with nothing between them, a view's own text before its children's. Comparing
// the result with "C" therefore proves that the subtree shows that one text and no other.
std::string TextsIn(UIView* view) {
    std::string all;
    if (auto* text = dynamic_cast<UITextView*>(view))
        all += text->Text();
    for (int32 i = 0; view != nullptr && i < view->CountChildren(); ++i)
        all += TextsIn(view->ChildAt(i));
    return all;
}

// Each test gets a song of 26 sections and its own rules library behind the global pointer, both
// set up before the pop-up is opened. Teardown undoes this in the reverse direction: pop-ups
// first, then the window, then the library.
class ChordSuggestionsTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        SongEditorChordButtons::Install();
        rules.reset(CreateRulesLibrary(folder.Path().c_str()));
        // The library is global to the process, so the former pointer is kept and put back in
        // TearDown for whatever runs next.
        previousRules = gChordRulesDB;
        gChordRulesDB = rules.get();
        // Twenty more sections after the six of the fixture, so that more than sixteen can be selected.
        song.GetRoot()->AddChild(songtest::Node(
            "Bridge", {songtest::LineOf("B1", {"C", "C", "C", "C", "C", "C", "C", "C", "C", "C",
                                               "C", "C", "C", "C", "C", "C", "C", "C", "C", "C"})}));
        // The pop-up finds its rules by this name on the root. One test sets a name the library
        // does not have to get the error text instead.
        song.GetRoot()->ruleSetName.SetTo(kRules);
        song.InvalidateAll();
        // The tree was changed by hand, so its structure is brought up to date before the editor
        // refreshes from it.
        song.UpdateStructure();
        ASSERT_TRUE(window->window->LockViews());
        editor->Refresh();
        window->window->UnlockViews();
        Paint();
        SongEditorSettings::Get().quickSuggestionPlacement = 0;
    }
    void TearDown() override {
        // Pop-ups are closed while the window, the song and the rules library they were built from
        // still exist.
        while (window != nullptr && window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
        SongEditorFixture::TearDown();
        // The global pointer is moved away before the library is freed, so it never points at a
        // deleted object.
        gChordRulesDB = previousRules;
        rules.reset();
    }
    // Lists the sections in song order by stepping one on from the first until there is no next
    // one. The result holds plain pointers into the song and owns nothing.
    std::vector<SongFragment*> Sections() {
        std::vector<SongFragment*> all;
        for (SongFragment* each = song.FragmentAt(0, -1); each != nullptr; each = song.NextFragment(each, 1))
            all.push_back(each);
        return all;
    }
    // Opens the pop-up directly on the editor, without going through Quick Suggestions. The window
    // settles after the lock is released. A failed assertion here returns from this helper only,
    // not from the test.
    void Open(SongFragment* section) {
        ASSERT_TRUE(window->window->LockViews());
        editor->ShowChordSuggestions(CxPoint(100, 60), section);
        window->window->UnlockViews();
        ASSERT_TRUE(window->Settle());
    }
    // Follows the context's pointer unchecked, so call it only once a pop-up has been opened.
    ChordSuggestionsData& Data() { return *context.chordSuggestionsData; }
    // Counts only direct children of the row named exactly "chdgroup#", which leaves out the
    // arrows and the previous chord's column, "chdgroup0". Without a row, as when no rule set is
    // found, the list is empty. The name is tested for null first because a std::string cannot be
    // made from a null pointer.
    std::vector<UIView*> Columns() {
        std::vector<UIView*> columns;
        UIView* row = Data().allChords;
        for (int32 i = 0; row != nullptr && i < row->CountChildren(); ++i)
            if (row->ChildAt(i)->Name() != nullptr && std::string(row->ChildAt(i)->Name()) == "chdgroup#")
                columns.push_back(row->ChildAt(i));
        return columns;
    }
    // Counts the button groups whose code lies in the pop-up's range of sixteen codes, one for
    // each column it can open. Groups of other pop-ups in the same settings are passed over.
    int32 Registrations() const {
        int32 count = 0;
        for (const auto& entry : SongEditorChordButtons::Settings().Groups())
            if (entry.code >= ChordSuggestions::kFirstCode && entry.code <= ChordSuggestions::kFirstCode + 15)
                ++count;
        return count;
    }
    // The name is made by adding the number to the character '0', so it runs on past the digits:
    // arrow 3 is "arrow3", arrow 10 is "arrow:" and arrow 16 is "arrow@". Gives null if there is
    // no such arrow.
    UIControl* Arrow(int32 number) {
        const std::string name = std::string("arrow") + char('0' + number);
        return dynamic_cast<UIControl*>(Data().allChords->FindChild(name.c_str()));
    }
    // Clicks the middle of the view and waits until the window has dealt with it. Do not use it
    // for a view that opens a menu: the menu holds the press until it closes, so the wait could
    // not end first.
    void Press(UIView* view, uint32 buttons = 1) {
        const CxRect frame = view->Frame();
        const int32 x = int32(std::floor((frame.left + frame.right) / 2));
        const int32 y = int32(std::floor((frame.top + frame.bottom) / 2));
        window->native->InjectClicks(x, y, buttons, 1, 0);
        ASSERT_TRUE(window->Settle());
    }

    // Declared before the library made from its path, so it is destroyed after it.
    TempFolder folder;
    std::unique_ptr<ChordRulesDB> rules;
    // Not owned; only remembered so that it can be put back.
    ChordRulesDB* previousRules = nullptr;
};

TEST_F(ChordSuggestionsTest, ColumnsOpenForTheSectionAndTheSelectedSectionsAfterIt) {
    struct Case {
        const char* what;
        std::vector<int32> selectedAfter;
        int32 start;
        size_t columns;
    };
    // The number of selected sections counts, not their positions: with 2 and 5 selected, two more
    // columns open and show sections 1 and 2, so section 5 loses its selection. Twenty selected
    // sections are cut to fifteen beside the first, and the opened section gets a column even if
    // nothing is selected.
    const std::vector<Case> cases = {
        {"none selected", {}, 0, 1},
        {"the next three", {1, 2, 3}, 0, 4},
        {"twenty after it", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 0, 16},
        {"sections 2 and 5", {2, 5}, 0, 3},
        {"the last section", {}, 25, 1},
    };
    for (const Case& c : cases) {
        std::vector<SongFragment*> sections = Sections();
        ASSERT_EQ(sections.size(), 26u);
        // Each case starts from a clean selection, because the case before it left its shown
        // sections selected.
        Edit([&] {
            for (SongFragment* each : sections)
                each->selected = 0;
            for (int32 offset : c.selectedAfter)
                sections[size_t(c.start + offset)]->selected = 1;
        });
        Open(sections[size_t(c.start)]);
        ASSERT_NE(context.chordSuggestionsLayer, nullptr) << c.what;
        EXPECT_EQ(Columns().size(), c.columns) << c.what;
        EXPECT_EQ(size_t(Registrations()), c.columns) << c.what;
        // The shown sections are the selected ones now, those after them up to the sixteenth not.
        for (size_t i = 0; i < 16 && size_t(c.start) + i < sections.size(); ++i)
            EXPECT_EQ(sections[size_t(c.start) + i]->selected != 0, i < c.columns) << c.what << " " << i;
        window->window->CloseTopLayer(true);
        ASSERT_TRUE(window->Settle());
        EXPECT_EQ(context.chordSuggestionsLayer, nullptr) << c.what;
        // Closing must take back every registration, or the next case would count the groups left
        // over from this one.
        EXPECT_EQ(Registrations(), 0) << c.what;
    }
}

TEST_F(ChordSuggestionsTest, AColumnOffersAtMostFifteenRulesAndTheArrowsWidenOrNarrowThePopUp) {
    std::vector<SongFragment*> sections = Sections();
    Edit([&] {
        // Fifteen selected sections after the first give the full sixteen columns.
        for (size_t i = 1; i < 16; ++i)
            sections[i]->selected = 1;
    });
    Open(sections[0]);
    ASSERT_EQ(Columns().size(), 16u);
    // The arrows after the tenth and the sixteenth column never widen it; the others can.
    for (int32 number = 1; number <= 16; ++number) {
        UIControl* arrow = Arrow(number);
        ASSERT_NE(arrow, nullptr) << number;
        const bool clickable = (arrow->Style() & UIControl::kIgnoresMouse) == 0;
        EXPECT_EQ(clickable, number != 10 && number != 16) << number;
        // An arrow is on when a further column follows it. Arrow 10 is therefore on although it
        // takes no clicks, and arrow 16 is off because nothing follows.
        EXPECT_EQ(arrow->Value(), number < 16 ? 1 : 0) << number;
    }
    // Switching the third arrow off keeps three columns; on again shows the fourth only.
    Press(Arrow(3));
    ASSERT_TRUE(WaitUntil([&] { return Columns().size() == 3u; }));
    // Counts the columns after the first, so three columns give 2.
    EXPECT_EQ(Data().extraSections, 2);
    EXPECT_EQ(Registrations(), 3);
    EXPECT_EQ(sections[3]->selected, 0);
    Press(Arrow(3));
    ASSERT_TRUE(WaitUntil([&] { return Columns().size() == 4u; }));

    // A rule set offering twenty start rules fills the first column with its fifteen best.
    static constexpr const char* kTargets[] = {"I",   "Im",   "II",  "IIm",  "III", "IIIm", "IV",
                                               "IVm", "V",    "Vm",  "VI",   "VIm", "VII",  "VIIm",
                                               "bII", "bIII", "bVI", "bVII", "I7",  "V7"};
    Data().ruleSet.start_rules.MakeEmpty();
    // The weights fall from 1.0 in steps of 0.04 to 0.24 for the twentieth target. No two are
    // equal, so the order is certain: "I" comes first, and the fifteenth, "VI"'s neighbours
    // included, is still well above the five dropped.
    float weight = 1.0f;
    for (const char* target : kTargets) {
        Data().ruleSet.start_rules.AddItem(new cprule("", target, weight));
        weight -= 0.04f;
    }
    ASSERT_TRUE(window->window->LockViews());
    // Rebuilds from column 0 so that the changed start rules take effect; the pop-up does not
    // notice a rule set edited behind its back.
    ChordSuggestions::Rebuild(*editor, Data(), 0);
    window->window->UnlockViews();
    std::vector<UIChordButton*> buttons;
    CollectButtons(Columns()[0], buttons);
    ASSERT_EQ(buttons.size(), 15u);
    Chord first = buttons[0]->GetChord();
    // The heaviest rule, "I", reads as C in this section's scale, which shows that the best rule
    // leads the column.
    EXPECT_STREQ(first.DisplayName(false, 0, sections[0]->GetScale()), "C");
}

TEST_F(ChordSuggestionsTest, APickWritesTheSectionFitsTheNextOnesAndIsOneStep) {
    std::vector<SongFragment*> sections = Sections();
    Edit([&] { sections[2]->selected = sections[3]->selected = 1; });
    Open(sections[1]);
    ASSERT_EQ(Columns().size(), 3u);
    // The previous chord (C) heads the pop-up in a column of its own.
    UIView* previous = Data().allChords->FindChild("chdgroup0");
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(TextsIn(previous), "C");

    std::vector<UIChordButton*> offered;
    CollectButtons(Columns()[0], offered);
    ASSERT_GE(offered.size(), 2u);
    UIChordButton* pick = nullptr;
    // Takes the last button that is not selected. Picking the selected one could leave the chord
    // as it was, and then there would be no change to see.
    for (UIChordButton* button : offered)
        if (button->IsSelected() == 0)
            pick = button;
    ASSERT_NE(pick, nullptr);
    // The chord and its name are read before the press, so nothing later depends on a button in
    // columns that the pick changes.
    Chord wanted = pick->GetChord();
    const std::string name = wanted.DisplayName(false, 0, sections[1]->GetScale());
    Press(pick);
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1u; }));
    Chord now = *sections[1]->GetChord();
    EXPECT_EQ(std::string(now.DisplayName(false, 0, sections[1]->GetScale())), name);
    EXPECT_EQ(steps[0], std::string("Chord changed to '") + now.NameText(15, sections[1]->GetScale()) + "'");
    // The next shown section follows on from the new chord by a rule of the set.
    const std::string from = QuickSuggestions::RuleName(*sections[1]->GetChord(), sections[1]->GetScale());
    const std::string to = QuickSuggestions::RuleName(*sections[2]->GetChord(), sections[2]->GetScale());
    EXPECT_TRUE(Data().ruleSet.FindRuleTo(from.c_str(), to.c_str(), nullptr, false)) << from << " " << to;
    // The later columns were rebuilt for the new chord: the second column's selected button is its chord.
    ASSERT_TRUE(WaitUntil([&] { return Columns().size() == 3u; }));
    std::vector<UIChordButton*> second;
    CollectButtons(Columns()[1], second);
    int32 selected = 0;
    for (UIChordButton* button : second)
        selected += button->IsSelected() != 0 ? 1 : 0;
    EXPECT_EQ(selected, 1);
    // Still one registration a column: the rebuild has neither left old groups behind nor lost
    // any.
    EXPECT_EQ(Registrations(), 3);
}

// A section the new chord has no rule to becomes a chord that leads on to the section after it, not a
// copy of that section's chord.
TEST_F(ChordSuggestionsTest, APickBridgesTheNextSectionToTheOneAfterIt) {
    std::vector<SongFragment*> sections = Sections();
    Edit([&] { sections[2]->selected = sections[3]->selected = 1; });
    Open(sections[1]);
    ASSERT_EQ(Columns().size(), 3u);
    std::vector<UIChordButton*> offered;
    CollectButtons(Columns()[0], offered);
    ASSERT_FALSE(offered.empty());
    UIChordButton* pick = offered[0];
    const std::string picked = QuickSuggestions::RuleName(pick->GetChord(), sections[1]->GetScale());
    const std::string next = QuickSuggestions::RuleName(*sections[2]->GetChord(), sections[2]->GetScale());
    const std::string after = QuickSuggestions::RuleName(*sections[3]->GetChord(), sections[3]->GetScale());
    std::string bridge;
    // Three names at most are ruled out of five, so a bridge is always found. If the pick were I,
    // the next chord IV and the one after it V, the bridge would be IIm. The comparisons are by
    // text, since one side is a std::string.
    for (const char* candidate : {"IIm", "IIIm", "VIm", "IV", "V"})
        if (bridge.empty() && candidate != picked && candidate != next && candidate != after)
            bridge = candidate;
    // The picked chord leads straight to the chord after next (weighted higher) or to the bridge, which
    // leads on to it; it has no rule to the next section's chord, and the chord after next has rules of
    // its own.
    ASSERT_TRUE(window->window->LockViews());
    Data().ruleSet.rules.MakeEmpty();
    // This heavier rule is the trap: going by weight alone would put the chord after next into
    // section 2, while the bridge at 0.5 is the one with a rule on to section 3.
    Data().ruleSet.rules.AddItem(new cprule(picked.c_str(), after.c_str(), 0.9f));
    Data().ruleSet.rules.AddItem(new cprule(picked.c_str(), bridge.c_str(), 0.5f));
    Data().ruleSet.rules.AddItem(new cprule(bridge.c_str(), after.c_str(), 0.5f));
    Data().ruleSet.rules.AddItem(new cprule(after.c_str(), next.c_str(), 0.5f));
    window->window->UnlockViews();
    Press(pick);
    ASSERT_TRUE(WaitUntil([&] { return StepCount() == 1u; }));
    // The song is locked while the three sections are read, so that they are seen in one state.
    CxLockGuard hold(song.GetLock());
    EXPECT_EQ(QuickSuggestions::RuleName(*sections[1]->GetChord(), sections[1]->GetScale()), picked);
    EXPECT_EQ(QuickSuggestions::RuleName(*sections[2]->GetChord(), sections[2]->GetScale()), bridge);
    // The last section keeps its chord, because the bridge already leads to it.
    EXPECT_EQ(QuickSuggestions::RuleName(*sections[3]->GetChord(), sections[3]->GetScale()), after);
}

TEST_F(ChordSuggestionsTest, RandomFillsTheShownSectionsByTheRulesAndTheSameSeedGivesTheSameChords) {
    std::vector<SongFragment*> sections = Sections();
    Edit([&] {
        for (size_t i = 1; i < 4; ++i)
            sections[i]->selected = 1;
    });
    Open(sections[0]);
    ASSERT_EQ(Columns().size(), 4u);
    UIView* random = Data().panel->FindChild("random");
    ASSERT_NE(random, nullptr);
    const float side = SongEditorContext::TopBarButtonSide();
    // The button may grow wider for its label but is never narrower than a square top-bar button,
    // and its height is exactly that side.
    EXPECT_GE(random->Frame().Width(), side);
    EXPECT_EQ(random->Frame().Height(), side);

    // Reads the chords anew at each call, as rule names such as "VIIdim", so they can be looked up
    // in the rule set directly.
    auto chords = [&] {
        std::vector<std::string> names;
        for (size_t i = 0; i < 4; ++i)
            names.push_back(QuickSuggestions::RuleName(*sections[i]->GetChord(), sections[i]->GetScale()));
        return names;
    };
    std::vector<std::vector<std::string>> runs;
    for (int32 run = 0; run < 2; ++run) {
        Edit([&] {
            for (size_t i = 0; i < 4; ++i)
                sections[i]->chord.Parse("Bdim");
        });
        // The random state is reset before each press, so both fills draw the same numbers;
        // without this the two runs could not be compared.
        ResetGlobalRandomState();
        Press(random);
        runs.push_back(chords());
        EXPECT_NE(runs.back(), std::vector<std::string>(4, "VIIdim"));
    }
    EXPECT_EQ(runs[0], runs[1]);
    // A start rule opens it and each chord follows the one before by a rule.
    cprule* found = nullptr;
    EXPECT_TRUE(Data().ruleSet.FindStartRule(runs[0][0].c_str(), &found)) << runs[0][0];
    for (size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(Data().ruleSet.FindRuleTo(runs[0][i - 1].c_str(), runs[0][i].c_str(), nullptr, true))
            << runs[0][i - 1] << " " << runs[0][i];
    // One history step a fill, and the columns show the new chords.
    EXPECT_EQ(steps, std::vector<std::string>(2, "Random chords"));
    EXPECT_EQ(Columns().size(), 4u);
}

TEST_F(ChordSuggestionsTest, TheControlRowsOptionsFieldChangesHowTheColumnsButtonsAreColoured) {
    Open(Sections()[0]);
    UIView* options = Data().panel->FindChild("options");
    ASSERT_NE(options, nullptr);
    // After "Random!" and the spacer, on the control row.
    ASSERT_NE(options->Parent(), nullptr);
    EXPECT_EQ(options->Parent()->ChildAt(0), Data().panel->FindChild("random"));
    EXPECT_EQ(options->Parent()->ChildAt(options->Parent()->CountChildren() - 1), options);
    ChordButtonSettings& settings = SongEditorChordButtons::Settings();
    // Starts from another mode than the one chosen below, so that the choice shows as a change.
    settings.SetColorMode(0);
    // The third colour item, by keys in the field's menu (which holds the press until it closes).
    const CxPoint at = MiddleOf(options);
    // Injected without waiting for the window to settle, since the open menu keeps the press
    // unfinished.
    window->native->InjectClicks(int32(at.x), int32(at.y), 1, 1, 0);
    NativeWindowHeadless* menu = menu_driving::WaitForMenuWindow(0);
    ASSERT_NE(menu, nullptr);
    // The first key press lands on the first item, so three reach the third, whose mode is 2
    // counted from zero.
    for (int32 i = 0; i < 3; ++i)
        menu_driving::Key(menu, menu_driving::kDown);
    menu_driving::Key(menu, menu_driving::kReturn);
    // The menu has to be gone before the window can settle.
    ASSERT_TRUE(WaitUntil([] { return UIMenu::OpenMenuWindows() == 0; }));
    ASSERT_TRUE(window->Settle());
    EXPECT_EQ(settings.ColorMode(), 2) << "Color: By Tonality";
    menu_driving::CloseMenus();
}

TEST_F(ChordSuggestionsTest, TheRandomizerOptionsMarkTheSettingsAndAChoiceChangesOnlyItsOwn) {
    // The menu belongs to the caller. Items 0 to 4 are the levels, with only the given one marked,
    // and item 6 is the switch for returning to the same chord.
    std::unique_ptr<UIMenu> menu(ChordSuggestions::RandomizerMenu(3, 1));
    ASSERT_EQ(menu->CountItems(), 7);
    for (int32 i = 0; i < 5; ++i)
        EXPECT_EQ(menu->ItemAt(i)->IsMarked(), i == 3) << i;
    EXPECT_TRUE(menu->ItemAt(6)->IsMarked());
    EXPECT_STREQ(menu->ItemAt(6)->Label(), "Allow returning to the same chord (e.g. I-V-I)");

    struct Case {
        uint32 code;
        bool known;
        int32 level;
        int32 allow;
    };
    // A level code sets the level and leaves the switch alone, while "allo" flips the switch from
    // 1 to 0 and leaves the level. Levels end at 4, so "exp5" is refused like code 0, and a
    // refused code changes neither value.
    for (const Case& c :
         {Case{FourCC("exp4"), true, 4, 1}, Case{FourCC("exp0"), true, 0, 1},
          Case{FourCC("allo"), true, 2, 0}, Case{FourCC("exp5"), false, 2, 1}, Case{0, false, 2, 1}}) {
        // Set again for each case, so that a value which should be left alone can be told from one
        // that was written.
        int32 level = 2, allow = 1;
        EXPECT_EQ(ChordSuggestions::ApplyRandomizerChoice(c.code, &level, &allow), c.known) << c.code;
        EXPECT_EQ(level, c.level) << c.code;
        EXPECT_EQ(allow, c.allow) << c.code;
    }
}

TEST_F(ChordSuggestionsTest, WithoutARuleSetInTheLibraryThePopUpSaysSo) {
    // No rule set of this name is in the library. The pop-up still opens, but with the message in
    // place of the row of columns.
    song.GetRoot()->ruleSetName.SetTo("Nowhere Rules");
    Open(Sections()[0]);
    ASSERT_NE(context.chordSuggestionsLayer, nullptr);
    EXPECT_EQ(Data().allChords, nullptr);
    EXPECT_NE(TextsIn(Data().panel).find("The specified chord progression rule\n'Nowhere Rules'\nnot found"),
              std::string::npos);
    EXPECT_EQ(Registrations(), 0);
}

// "More suggestions..." of Quick Suggestions opens this pop-up for its section; Quick Suggestions closes
// and takes only its own registrations with it.
TEST_F(ChordSuggestionsTest, MoreSuggestionsOpensItAndQuickSuggestionsClosesWithoutTakingItsColumns) {
    SongFragment* section = Sections()[0];
    SongFragment* second = Sections()[1];
    Edit([&] { second->selected = 1; });
    ASSERT_TRUE(window->window->LockViews());
    // Points into the row's own list of blocks, so the view lock is held from the search until the
    // rectangle has been passed on.
    const SectionBlock* block = nullptr;
    for (const SectionBlock& each : *editor->FindRow(kMasterTrackRow)->sectionBlocks)
        if (each.section == section)
            block = &each;
    ASSERT_NE(block, nullptr);
    editor->ShowQuickSuggestions(section,
                                 CxRect(float(block->x), float(block->y), float(block->x + block->width),
                                        float(block->y + block->height)));
    window->window->UnlockViews();
    ASSERT_TRUE(window->Settle());
    ASSERT_NE(context.quickSuggestionsData, nullptr);
    UIView* more = context.quickSuggestionsData->panel->FindChild("moresuggestions");
    ASSERT_NE(more, nullptr);
    Press(more);
    // Quick Suggestions may still be open when the press has been handled, so its layer is waited
    // for.
    ASSERT_TRUE(WaitUntil([&] { return context.chordPopupLayer == nullptr; }));
    ASSERT_NE(context.chordSuggestionsLayer, nullptr);
    // A pointer that is not null could be left over, so the window itself is asked whether it
    // still has the layer.
    EXPECT_TRUE(window->window->HasLayer(context.chordSuggestionsLayer));
    EXPECT_EQ(Data().sections[0], section);
    EXPECT_EQ(Columns().size(), 2u);
    EXPECT_EQ(Registrations(), 2);
    // True if a group with Quick Suggestions' code is still registered. Together with the count of
    // 2 above, this shows that closing it removed its own group and spared the two columns.
    EXPECT_FALSE([&] {
        for (const auto& entry : SongEditorChordButtons::Settings().Groups())
            if (entry.code == QuickSuggestions::kButtonsCode)
                return true;
        return false;
    }());
}

} // namespace
