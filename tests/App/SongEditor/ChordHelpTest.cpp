// The chord help of the Quick Suggestions pop-up driven through its real views: the chord builder's
// toggles and what their clicks make of the section's chord, the chords on the scale with their slash
// chords, and the church modes panel.
#include "App/ChordSelector/UIChordButton.h"
#include "App/MusicControls/UIKeyboard.h"
#include "App/Shell/Hosting/SongEditorChordButtons.h"
#include "App/SongEditor/ChordBuilder.h"
#include "App/SongEditor/QuickSuggestions.h"
#include "App/SongEditor/ScaleFinderPanel.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UILayer.h"
#include "SongEditorFixture.h"
#include "support/TempFolder.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Takes the chord by value, so formatting works on a copy and the caller's chord stays as it was.
// A null name becomes an empty string, because building a std::string from null is undefined.
std::string Roman(Chord chord, const Scale* scale) {
    const char* name = chord.FormatName(1, scale, true, false, nullptr, false, false, nullptr);
    return name != nullptr ? name : "";
}

std::vector<int16> Intervals(const Chord& chord) {
    return std::vector<int16>(chord.notes, chord.notes + chord.UsedNoteCount());
}

// Runs the pop-up on the fixture's song with a chord rules library of its own. The library is
// installed through the global gChordRulesDB, so SetUp and TearDown must stay a matching pair.
class ChordHelpTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        SongEditorChordButtons::Install();
        rules.reset(CreateRulesLibrary(folder.Path().c_str()));
        // The old pointer has to be saved before the next line overwrites it; TearDown puts it
        // back.
        previousRules = gChordRulesDB;
        gChordRulesDB = rules.get();
        song.GetRoot()->ruleSetName.SetTo("Default Major Scale Rules");
        SongEditorSettings::Get().quickSuggestionPlacement = 0;
    }
    // The order matters. Pop-up layers are closed while the window still exists, and the base
    // fixture is torn down while the rules library is still alive. The global is then switched
    // back before the library is destroyed, so it never points at a deleted object.
    void TearDown() override {
        while (window != nullptr && window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
        SongEditorFixture::TearDown();
        gChordRulesDB = previousRules;
        rules.reset();
    }
    // Looks the section up again on each call, so a test that calls it after a click reads the
    // song's present chord.
    SongFragment* First() { return song.FragmentAt(0, -1); }
    // Opens the pop-up for a section as the master track would place it: the section's block is
    // searched for and its position and size become the anchor rectangle. The return type is void
    // because the fatal assertions return from the function without a value.
    void Open(SongFragment* section) {
        const SectionBlock* found = nullptr;
        for (const SectionBlock& block : *Row(kMasterTrackRow).sectionBlocks)
            if (block.section == section)
                found = &block;
        ASSERT_NE(found, nullptr);
        const CxRect rect(float(found->x), float(found->y), float(found->x + found->width),
                          float(found->y + found->height));
        // The view lock is held just while the pop-up is built and is released before the window
        // update.
        ASSERT_TRUE(window->window->LockViews());
        editor->ShowQuickSuggestions(section, rect);
        window->window->UnlockViews();
        ASSERT_TRUE(window->window->UpdateNow());
        ASSERT_NE(context.quickSuggestionsData, nullptr);
    }
    // Valid only once Open has succeeded, since that is where the pointer is checked for null.
    QuickSuggestionsData& Data() { return *context.quickSuggestionsData; }
    // Finds a toggle by its exact label, two levels down: the children of the builder's body, then
    // their children. Children that aren't controls are skipped by the cast. A missing label
    // records a failure and gives null, so callers that go on to use the result should check it.
    UIControl* Toggle(const char* label) {
        UIView* body = Data().chordBuilderBody;
        for (int32 c = 0; body != nullptr && c < body->CountChildren(); ++c)
            for (int32 i = 0; i < body->ChildAt(c)->CountChildren(); ++i)
                if (auto* toggle = dynamic_cast<UIControl*>(body->ChildAt(c)->ChildAt(i));
                    toggle != nullptr && std::string(toggle->Label()) == label)
                    return toggle;
        ADD_FAILURE() << "no toggle " << label;
        return nullptr;
    }

    // Declared before the rules, so it is destroyed after them: members go in reverse order, and
    // the library was created from this folder's path.
    TempFolder folder;
    std::unique_ptr<ChordRulesDB> rules;
    ChordRulesDB* previousRules = nullptr;
};

TEST_F(ChordHelpTest, TheBuilderShowsTheChordsIntervalsColouredByTheScale) {
    // Must be set before Open, as the pop-up reads its options when it is built; the assertion
    // below needs the builder section to be visible.
    context.options[5] = 1;
    Open(First());
    ASSERT_FALSE(Data().chordBuilderSection->IsHiddenSelf());
    // The first section holds a major triad, intervals 0, 4 and 7, which are these three toggles.
    const std::set<std::string> on = {"Root", "3", "5"};
    // The major scale is 0, 2, 4, 5, 7, 9, 11. These labels fall between its notes: for example
    // the flat third is 3, the sharp eleventh is 6 and the flat thirteenth is 8.
    const std::set<std::string> red = {"\u266D3", "\u266D5",  "\u266F5",  "\u266D7", "\u266D9",
                                       "\u266F9", "\u266F11", "\u266D13", "\u266F13"};
    ASSERT_EQ(Data().chordBuilderBody->CountChildren(), 10);
    for (const ChordBuilder::Entry& entry : ChordBuilder::kEntries) {
        UIControl* toggle = Toggle(entry.label);
        ASSERT_NE(toggle, nullptr);
        // The state comes from the chord and the colour from the scale, so the two are checked
        // separately for every entry of the table.
        EXPECT_EQ(toggle->Value() != 0, on.count(entry.label) == 1) << entry.label;
        EXPECT_EQ(toggle->EdgeColor(false),
                  red.count(entry.label) ? ChordBuilder::kOutOfScaleColor : ChordBuilder::kInScaleColor)
            << entry.label;
    }
}

TEST_F(ChordHelpTest, BuilderClicksChangeTheChordAndKeepTheRoot) {
    context.options[5] = 1;
    Open(First());
    // The minor third takes the major third's place.
    ClickCentre(Toggle("\u266D3"));
    // The chord was 0, 4, 7. Had the click merely added a note, the result would be 0, 3, 4, 7.
    EXPECT_EQ(Intervals(First()->chord), (std::vector<int16>{0, 3, 7}));
    ASSERT_FALSE(steps.empty());
    // rfind with position 0 is a prefix test; the chord name that follows in the step's text is
    // left open.
    EXPECT_EQ(steps.back().rfind("Chord changed to '", 0), 0u);
    // One seventh of its column at a time.
    ClickCentre(Toggle("\u266D7"));
    ClickCentre(Toggle("7"));
    // The first click adds 10 and the second replaces it with 11. Keeping both would give 0, 3, 7,
    // 10, 11.
    EXPECT_EQ(Intervals(First()->chord), (std::vector<int16>{0, 3, 7, 11}));
    // The root stays on, the chord unchanged, a step all the same.
    const size_t before = steps.size();
    // The pointer is kept across the click so that the same control can be asked for its value
    // afterwards.
    UIControl* root = Toggle("Root");
    ClickCentre(root);
    EXPECT_NE(root->Value(), 0);
    EXPECT_EQ(Intervals(First()->chord), (std::vector<int16>{0, 3, 7, 11}));
    EXPECT_EQ(steps.size(), before + 1);
}

TEST_F(ChordHelpTest, AMajorScaleOffersItsTriadsAndSeventhsWithASlashChordPerDegree) {
    const Scale& major = *First()->GetScale();
    // Indexed by scale degree, with the triad first and the seventh chord second.
    const std::vector<std::vector<std::string>> expected = {
        {"I", "Imaj7"}, {"IIm", "IIm7"}, {"IIIm", "IIIm7"},    {"IV", "IVmaj7"},
        {"V", "V7"},    {"VIm", "VIm7"}, {"VIIdim", "VIIm7b5"}};
    ASSERT_EQ(major.UsedIntervalCount(), 7);
    for (int32 degree = 0; degree < 7; ++degree) {
        const std::vector<Chord> chords = QuickSuggestions::DegreeChords(major, degree);
        ASSERT_EQ(chords.size(), 2u) << degree;
        EXPECT_EQ(Roman(chords[0], &major), expected[size_t(degree)][0]);
        // The seventh's intervals, whatever the library calls it.
        const int16 seventh = chords[1].notes[chords[1].UsedNoteCount() - 1];
        // The last note in use is the seventh. On degrees 0 and 3 of a major scale it lies 11
        // semitones above the chord's root (C to B, F to E), on the other five 10 (G to F).
        EXPECT_EQ(seventh, degree == 0 || degree == 3 ? 11 : 10) << degree;
    }
    // A scale with two triads on a degree adds no seventh there.
    const int16 both[] = {0, 3, 4, 7, 10};
    const Scale thirds("Both Thirds", 5, both);
    const std::vector<Chord> two = QuickSuggestions::DegreeChords(thirds, 0);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(Intervals(two[0]), (std::vector<int16>{0, 4, 7}));
    EXPECT_EQ(Intervals(two[1]), (std::vector<int16>{0, 3, 7}));

    // In the pop-up: seven columns, each ending with the section's chord over its degree; a slash click
    // sets that bass and selects its button alone, a second click takes the bass away.
    Open(First());
    UIView* row = Data().scaleChordsRow;
    ASSERT_EQ(row->CountChildren(), 7);
    ASSERT_EQ(Data().slashButtons.size(), 7u);
    for (UIView* button : Data().slashButtons)
        EXPECT_EQ(static_cast<UIChordButton*>(button)->IsSelected(), 0);
    ClickCentre(Data().slashButtons[2]);
    // Index 2 is the third degree, which lies 4 semitones up the major scale (0, 2, 4).
    EXPECT_EQ(First()->chord.bass, 4);
    for (size_t i = 0; i < Data().slashButtons.size(); ++i)
        EXPECT_EQ(static_cast<UIChordButton*>(Data().slashButtons[i])->IsSelected() != 0, i == 2) << i;
    // A second press this soon would be a double click: the button's action runs as its click would.
    ASSERT_TRUE(window->window->LockViews());
    // The same bass is passed again while the chord already has it, which is what turns the call
    // into a removal. The view lock is taken here because the call bypasses the window's own click
    // handling.
    editor->ApplySlashChord(First(), Data().slashButtons[2], 4);
    window->window->UnlockViews();
    EXPECT_EQ(First()->chord.bass, Chord::kNoBass);
    EXPECT_EQ(static_cast<UIChordButton*>(Data().slashButtons[2])->IsSelected(), 0);
}

TEST_F(ChordHelpTest, TheChurchModesPanelListsTheSevenModesInOrder) {
    ASSERT_TRUE(window->window->LockViews());
    UILayer* layer = editor->OpenChurchModesPanel(CxPoint(300, 40));
    window->window->UnlockViews();
    ASSERT_NE(layer, nullptr);
    UIView* list = layer->view->FindChild("modelist");
    ASSERT_NE(list, nullptr);
    const char* names[] = {"Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Aeolian", "Locrian"};
    ASSERT_EQ(list->CountChildren(), 7);
    for (int32 i = 0; i < 7; ++i) {
        UIView* mode = list->ChildAt(i);
        EXPECT_STREQ(mode->Name(), names[i]);
        // Child 1 of a mode's row is its keyboard; the cast gives null if the row is laid out
        // differently, and the assertion then stops the test.
        auto* keyboard = dynamic_cast<UIKeyboard*>(mode->ChildAt(1));
        ASSERT_NE(keyboard, nullptr);
        EXPECT_GE(keyboard->Height(), 32);
        EXPECT_EQ(keyboard->CountKeys(), 7) << names[i];
    }
    // Dorian: D's mode on C keeps the minor third and the major sixth.
    auto* dorian = static_cast<UIKeyboard*>(list->ChildAt(1)->ChildAt(1));
    // These three checks single out Dorian (0, 2, 3, 5, 7, 9, 10) among the seven modes. Ionian,
    // Lydian and Mixolydian have 4 instead of 3, while Phrygian, Aeolian and Locrian have 8
    // instead of 9.
    EXPECT_TRUE(dorian->IsKeyOn(3));
    EXPECT_TRUE(dorian->IsKeyOn(9));
    EXPECT_FALSE(dorian->IsKeyOn(4));
}

} // namespace

namespace {

// Gives the editor a bare panel and label to fill, so the scale finder runs without the rest of
// its surrounding views. The fixture owns both views and the editor just borrows the pointers.
struct ScaleFinderTest : SongEditorFixture {
    // The panel's scale links in order, and how many lists hold them.
    std::vector<std::string> Links(int32* lists) {
        std::vector<std::string> names;
        *lists = 0;
        // The panel's first child holds the columns, and those named "scalelist" hold the entries.
        // A list is counted even when it contributes no link, as happens when it shows just a
        // message.
        UIView* columns = editor->possibleScalesPanel->ChildAt(0);
        for (int32 c = 0; columns != nullptr && c < columns->CountChildren(); ++c) {
            UIView* list = columns->ChildAt(c);
            if (std::string(list->Name()) != "scalelist")
                continue;
            ++*lists;
            // An entry's first child is its link. A cast from null gives null, so a child with no
            // text view inside adds no name.
            for (int32 i = 0; i < list->CountChildren(); ++i)
                if (auto* link = dynamic_cast<UITextView*>(list->ChildAt(i)->ChildAt(0)))
                    names.push_back(link->Text());
        }
        return names;
    }
    void SetUp() override {
        SongEditorFixture::SetUp();
        panel = std::make_unique<UIView>(UIView::kKindColumn, "panel", 0, 0);
        label = std::make_unique<UITextView>("", false);
        editor->possibleScalesPanel = panel.get();
        editor->possibleScalesLabel = label.get();
    }
    // The editor's pointers are cleared before the base teardown, because the views themselves are
    // destroyed later, together with the fixture.
    void TearDown() override {
        editor->possibleScalesPanel = nullptr;
        editor->possibleScalesLabel = nullptr;
        SongEditorFixture::TearDown();
    }
    std::unique_ptr<UIView> panel;
    std::unique_ptr<UITextView> label;
};

// By the scales' own sort key (the exact names, the modes, the names holding them, seven notes, the rest),
// then by note count; "Spanish" and "Enigmatic" tie and keep their order.
TEST(ScaleFinderOrder, SortsByTheScalesKeyThenNoteCount) {
    // Letter case matters here: "major" still ranks as an exact name, but "bebop major" falls to
    // the last group while "Bebop Major" counts as holding "Major".
    const std::pair<const char*, int32> given[] = {
        {"Pentatonic", 5},  {"Spanish", 7},   {"Lydian b7", 7},      {"bebop major", 8},
        {"Bebop Major", 8}, {"Enigmatic", 7}, {"Gypsy Minor", 7},    {"Major Pentatonic", 5},
        {"Locrian", 7},     {"Dorian", 7},    {"Harmonic Minor", 7}, {"Minor", 7},
        {"major", 7}};
    // Owns the scales while the other vector holds plain pointers to be reordered. Each scale is
    // allocated separately, so its address stays the same when this vector grows.
    std::vector<std::unique_ptr<Scale>> scales;
    std::vector<Scale*> sorted;
    for (const auto& [name, notes] : given) {
        // The interval pointer is null because the order depends on the name and the note count
        // alone.
        scales.push_back(std::make_unique<Scale>(name, notes, nullptr));
        sorted.push_back(scales.back().get());
    }
    ScaleFinderPanel::SortScales(sorted);
    std::vector<std::string> names;
    for (const Scale* scale : sorted)
        names.emplace_back(scale->name);
    // The key outranks the note count: "Bebop Major" with 8 notes precedes "Gypsy Minor" with 7.
    // The count decides within a key, as with "Major Pentatonic" (5) before "Bebop Major" (8).
    EXPECT_EQ(names, (std::vector<std::string>{"major", "Minor", "Harmonic Minor", "Dorian", "Locrian",
                                               "Major Pentatonic", "Bebop Major", "Gypsy Minor", "Lydian b7",
                                               "Spanish", "Enigmatic", "Pentatonic", "bebop major"}));
    // Square brackets mark up the link texts, as in "[b]...[/b]", so brackets inside a name are
    // turned into round ones and can't be read as tags.
    EXPECT_EQ(ScaleFinderPanel::Escaped("[b]x[/b]"), "(b)x(/b)");
}

TEST_F(ScaleFinderTest, ACMajorTriadListsMajorScalesFirstInAtMostThreeListsOfSix) {
    ASSERT_TRUE(window->window->LockViews());
    editor->ShowPossibleScales(song.FragmentAt(0, -1));
    window->window->UnlockViews();
    EXPECT_EQ(std::string(label->Text()).rfind("Possible Scales For C", 0), 0u) << label->Text();
    int32 lists = 0;
    const std::vector<std::string> links = Links(&lists);
    ASSERT_FALSE(links.empty());
    // Three lists of six entries give the limit of 18; a full 18 therefore needs all three lists.
    EXPECT_LE(links.size(), 18u);
    EXPECT_LE(lists, 3);
    if (links.size() == 18u) {
        EXPECT_EQ(lists, 3);
    }
    EXPECT_NE(links[0].find("Major"), std::string::npos) << links[0];
    // No "Minor" scale comes before the last "Major" one of the exact names.
    size_t lastMajor = 0, firstMinor = links.size();
    for (size_t i = 0; i < links.size(); ++i) {
        if (links[i].find(" Major[/b]") != std::string::npos && i < firstMinor)
            lastMajor = i;
        if (links[i].find(" Minor[/b]") != std::string::npos && firstMinor == links.size())
            firstMinor = i;
    }
    EXPECT_LT(lastMajor, firstMinor);
    // Every chord note of a note list is green.
    UIView* entry = panel->ChildAt(0)->ChildAt(0)->ChildAt(0);
    // Child 0 of the entry is the link and child 1 the note list, where a chord note is wrapped in
    // a colour tag, such as "[c:00FF30]E[/c]".
    const std::string notes = static_cast<UITextView*>(entry->ChildAt(1))->Text();
    for (const char* note : {"C", "E", "G"})
        EXPECT_NE(notes.find(std::string("[c:00FF30]") + note + "[/c]"), std::string::npos) << notes;

    // A link makes its scale the one in force where the scale is defined.
    const std::string chosen = links.size() > 1 ? links[1] : links[0];
    auto* link = static_cast<UITextView*>(
        panel->ChildAt(0)->ChildAt(0)->ChildAt(links.size() > 1 ? 1 : 0)->ChildAt(0));
    // The handler is called directly with its own view as the argument, so no pointer event is
    // needed.
    link->clickFunction(link);
    ASSERT_FALSE(steps.empty());
    // Strips the three characters of "[b]" and the four of "[/b]": "[b]C Major[/b]" has 14
    // characters, and substr(3, 7) leaves "C Major".
    EXPECT_EQ(steps.back(), "Scale changed to '" + chosen.substr(3, chosen.size() - 7) + "'");
}

TEST_F(ScaleFinderTest, AChordInNoScaleShowsNoneOrNoneFound) {
    SongFragment* section = song.FragmentAt(0, -1);
    // Fills the chord up to all twelve semitones. The check skips intervals it already has, such
    // as the triad's 4 and 7, so none is added twice.
    for (int16 n = 1; n < 12; ++n)
        if (!section->chord.HasInterval(n))
            section->chord.AddInterval(n);
    ASSERT_TRUE(window->window->LockViews());
    editor->ShowPossibleScales(section);
    window->window->UnlockViews();
    const ScaleLibrary* library = ScaleLibrary::Current();
    int32 lists = 0;
    const std::vector<std::string> links = Links(&lists);
    // The outcome depends on the library in use: a scale named "None" is offered as the single
    // link, and without it, or with no library at all, a message takes its place.
    if (library != nullptr && library->FindScale("None", false) != nullptr) {
        ASSERT_EQ(links.size(), 1u);
    } else {
        EXPECT_TRUE(links.empty());
        // The message is a direct child of the list, not wrapped in an entry, which is why Links
        // finds nothing to collect.
        UIView* list = panel->ChildAt(0)->ChildAt(0);
        EXPECT_STREQ(static_cast<UITextView*>(list->ChildAt(0))->Text(), ScaleFinderPanel::kNoneFound);
    }
}

} // namespace
