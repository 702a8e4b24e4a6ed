// The chord help of the Quick Suggestions pop-up driven through its real views: the chord builder's
// toggles and what their clicks make of the section's chord, the chords on the scale with their slash
// chords, and the church modes panel.
#include "App/ChordSelector/UIChordButton.h"
#include "App/MusicControls/UIKeyboard.h"
#include "App/Shell/SongEditorChordButtons.h"
#include "App/SongEditor/ChordBuilder.h"
#include "App/SongEditor/QuickSuggestions.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UICalloutView.h"
#include "Duolith/Windows/UILayer.h"
#include "SongEditorFixture.h"
#include "support/TempFolder.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::string Roman(Chord chord, const Scale* scale) {
    const char* name = chord.FormatName(1, scale, true, false, nullptr, false, false, nullptr);
    return name != nullptr ? name : "";
}

std::vector<int16> Intervals(const Chord& chord) {
    return std::vector<int16>(chord.notes, chord.notes + chord.UsedNoteCount());
}

class ChordHelpTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        SongEditorChordButtons::Install();
        rules.reset(CreateRulesLibrary(folder.Path().c_str()));
        previousRules = gChordRulesDB;
        gChordRulesDB = rules.get();
        song.GetRoot()->ruleSetName.SetTo("Default Major Scale Rules");
        SongEditorSettings::Get().quickSuggestionPlacement = 0;
    }
    void TearDown() override {
        while (window != nullptr && window->window->CountLayers() > 0)
            window->window->CloseTopLayer(true);
        SongEditorFixture::TearDown();
        gChordRulesDB = previousRules;
        rules.reset();
    }
    SongFragment* First() { return song.FragmentAt(0, -1); }
    void Open(SongFragment* section) {
        const SectionBlock* found = nullptr;
        for (const SectionBlock& block : *Row(kMasterTrackRow).sectionBlocks)
            if (block.section == section)
                found = &block;
        ASSERT_NE(found, nullptr);
        const CxRect rect(float(found->x), float(found->y), float(found->x + found->width),
                          float(found->y + found->height));
        ASSERT_TRUE(window->window->LockViews());
        editor->ShowQuickSuggestions(section, rect);
        window->window->UnlockViews();
        ASSERT_TRUE(window->window->UpdateNow());
        ASSERT_NE(context.quickSuggestionsData, nullptr);
    }
    QuickSuggestionsData& Data() { return *context.quickSuggestionsData; }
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
    void Click(UIView* view) {
        ASSERT_NE(view, nullptr);
        const CxRect frame = view->Frame();
        const int32 x = int32(std::floor((frame.left + frame.right) / 2));
        const int32 y = int32(std::floor((frame.top + frame.bottom) / 2));
        window->native->InjectMotion(x, y, 0);
        window->native->InjectButton(x, y, 1, true, 0);
        window->native->InjectButton(x, y, 1, false, 0);
        ASSERT_TRUE(window->Settle());
    }

    TempFolder folder;
    std::unique_ptr<ChordRulesDB> rules;
    ChordRulesDB* previousRules = nullptr;
};

TEST_F(ChordHelpTest, TheBuilderShowsTheChordsIntervalsColouredByTheScale) {
    context.options[5] = 1;
    Open(First());
    ASSERT_FALSE(Data().chordBuilderSection->IsHiddenSelf());
    const std::set<std::string> on = {"Root", "3", "5"};
    const std::set<std::string> red = {"\u266D3", "\u266D5", "\u266F5", "\u266D7", "\u266D9",
                                       "\u266F9", "\u266F11", "\u266D13", "\u266F13"};
    ASSERT_EQ(Data().chordBuilderBody->CountChildren(), 10);
    for (const ChordBuilder::Entry& entry : ChordBuilder::kEntries) {
        UIControl* toggle = Toggle(entry.label);
        ASSERT_NE(toggle, nullptr);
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
    Click(Toggle("\u266D3"));
    EXPECT_EQ(Intervals(First()->chord), (std::vector<int16>{0, 3, 7}));
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back().rfind("Chord changed to '", 0), 0u);
    // One seventh of its column at a time.
    Click(Toggle("\u266D7"));
    Click(Toggle("7"));
    EXPECT_EQ(Intervals(First()->chord), (std::vector<int16>{0, 3, 7, 11}));
    // The root stays on, the chord unchanged, a step all the same.
    const size_t before = steps.size();
    UIControl* root = Toggle("Root");
    Click(root);
    EXPECT_NE(root->Value(), 0);
    EXPECT_EQ(Intervals(First()->chord), (std::vector<int16>{0, 3, 7, 11}));
    EXPECT_EQ(steps.size(), before + 1);
}

TEST_F(ChordHelpTest, AMajorScaleOffersItsTriadsAndSeventhsWithASlashChordPerDegree) {
    const Scale& major = *First()->GetScale();
    const std::vector<std::vector<std::string>> expected = {
        {"I", "Imaj7"}, {"IIm", "IIm7"}, {"IIIm", "IIIm7"}, {"IV", "IVmaj7"},
        {"V", "V7"},    {"VIm", "VIm7"}, {"VIIdim", "VIIm7b5"}};
    ASSERT_EQ(major.UsedIntervalCount(), 7);
    for (int32 degree = 0; degree < 7; ++degree) {
        const std::vector<Chord> chords = QuickSuggestions::DegreeChords(major, degree);
        ASSERT_EQ(chords.size(), 2u) << degree;
        EXPECT_EQ(Roman(chords[0], &major), expected[size_t(degree)][0]);
        // The seventh's intervals, whatever the library calls it.
        const int16 seventh = chords[1].notes[chords[1].UsedNoteCount() - 1];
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
    Click(Data().slashButtons[2]);
    EXPECT_EQ(First()->chord.bass, 4);
    for (size_t i = 0; i < Data().slashButtons.size(); ++i)
        EXPECT_EQ(static_cast<UIChordButton*>(Data().slashButtons[i])->IsSelected() != 0, i == 2) << i;
    // A second press this soon would be a double click: the button's action runs as its click would.
    ASSERT_TRUE(window->window->LockViews());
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
        auto* keyboard = dynamic_cast<UIKeyboard*>(mode->ChildAt(1));
        ASSERT_NE(keyboard, nullptr);
        EXPECT_GE(keyboard->Height(), 32);
        EXPECT_EQ(keyboard->CountKeys(), 7) << names[i];
    }
    // Dorian: D's mode on C keeps the minor third and the major sixth.
    auto* dorian = static_cast<UIKeyboard*>(list->ChildAt(1)->ChildAt(1));
    EXPECT_TRUE(dorian->IsKeyOn(3));
    EXPECT_TRUE(dorian->IsKeyOn(9));
    EXPECT_FALSE(dorian->IsKeyOn(4));
}

} // namespace
