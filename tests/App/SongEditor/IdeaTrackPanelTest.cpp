// A track's idea panel and the melody track's harmonization options: the arrangement choices by phrase
// count, the pooled lists and their removal, the harmonization lines by method, and the panels placed on
// the scrolling track rows without painting over the fixed rows.
#include "App/SongEditor/IdeaTrackPanel.h"
#include "App/MusicControls/UIUniversalController.h"
#include "BaseClasses/ChordProgression/ChordRulesDB.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Widgets/UITextListItem.h"
#include "SongEditorFixture.h"
#include "support/TempFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using IdeaTrackPanelTest = SongEditorFixture;

std::vector<std::string> Labels(UIUniversalController* control) {
    std::vector<std::string> labels;
    for (int32 i = 0; i < control->CountChoices(); ++i)
        labels.emplace_back(control->ChoiceAt(i)->label.Text());
    return labels;
}

TEST(IdeaTrackPanelChoices, ArrangementChoicesFollowThePhraseCount) {
    UIUniversalController control(UIUniversalController::kKindOneValue, 0x202);
    for (const int32 count : {0, 1}) {
        IdeaTrackPanel::FillArrangementChoices(&control, count, true);
        EXPECT_EQ(Labels(&control), (std::vector<std::string>{"A...", "Random Preset", "Random Order"}))
            << count;
    }
    IdeaTrackPanel::FillArrangementChoices(&control, 2, true);
    const std::vector<std::string> two = Labels(&control);
    ASSERT_EQ(two.size(), 12u);
    EXPECT_EQ(two.front(), "AB...");
    EXPECT_EQ(two[9], "ABB...");
    EXPECT_EQ(control.LabelOfValue(-2), std::string("Random Order"));
    IdeaTrackPanel::FillArrangementChoices(&control, 9, true);
    EXPECT_EQ(Labels(&control), std::vector<std::string>{"(No Arrangement)"});
    IdeaTrackPanel::FillArrangementChoices(&control, 4, false);
    EXPECT_EQ(control.CountChoices(), 11);

    char text[32];
    IdeaTrackPanel::ItemText("Riff", 1000, text, sizeof text);
    EXPECT_STREQ(text, "Riff (3)");
}

TEST_F(IdeaTrackPanelTest, PhraseCountResetsTheArrangementAndRemovalSelectsTheNextItem) {
    Track* track = song.TrackAt(0);
    track->idea.phrasesToUse = 4;
    track->idea.arrangement = 5;
    for (int32 i = 0; i < 5; ++i) {
        auto* phrase = tracktest::ChordPhrase(2);
        phrase->Definition()->name = ("P" + std::to_string(i)).c_str();
        phrase->length = 1000;
        track->idea.possiblePhrases.AddItem(phrase);
    }
    std::unique_ptr<UIView> panel(BuildTrackIdeaPanel(track));
    auto* count = dynamic_cast<UIUniversalController*>(panel->FindChild("ideaphrasecount"));
    auto* arrangement = dynamic_cast<UIUniversalController*>(panel->FindChild("ideaarrangement"));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(arrangement, nullptr);
    EXPECT_EQ(arrangement->GetValue(), 5);
    count->SelectChoice(2); // "2"
    EXPECT_EQ(track->idea.phrasesToUse, 2);
    EXPECT_EQ(track->idea.arrangement, 0);
    EXPECT_EQ(arrangement->GetValue(), 0);
    EXPECT_EQ(arrangement->CountChoices(), 12);

    auto* list = dynamic_cast<UIListView*>(panel->FindChild("ideaphrases"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->CountItems(), 5);
    EXPECT_STREQ(static_cast<UITextListItem*>(list->ItemAt(0))->Text(), "P0 (3)");
    // The phrase column comes first.
    auto* remove = dynamic_cast<UIControl*>(panel->FindChild("removei"));
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->IsEnabled());
    // The last two of five, both selected: the new last item is selected.
    list->SelectIndex(3);
    list->SelectItem(list->ItemAt(4), true, true, false);
    remove->Invoke();
    ASSERT_EQ(track->idea.possiblePhrases.CountItems(), 3);
    EXPECT_EQ(list->CountItems(), 3);
    EXPECT_EQ(list->CurrentSelection(0), 2);
    EXPECT_TRUE(remove->IsEnabled());
    list->SelectAll();
    remove->Invoke();
    EXPECT_EQ(track->idea.possiblePhrases.CountItems(), 0);
    EXPECT_FALSE(remove->IsEnabled());
}

TEST_F(IdeaTrackPanelTest, HarmonizationLinesFollowTheMethod) {
    Track* track = song.TrackAt(0);
    struct Case {
        int32 method;
        std::vector<const char*> shown, hidden;
    } cases[] = {
        {0,
         {"harmmethod", "harmchange", "harmsecondary", "harmdominant", "harmstart", "harmend"},
         {"harmrules", "harmsixth", "harmexpected"}},
        {1,
         {"harmmethod", "harmrules", "harmchange", "harmsixth", "harmexpected", "harmstart"},
         {"harmsecondary", "harmdominant"}},
    };
    for (const Case& c : cases) {
        track->idea.harmonizationAlgorithm = c.method;
        std::unique_ptr<UIView> panel(BuildTrackHarmonizationPanel(track, &song, nullptr));
        for (const char* name : c.shown)
            EXPECT_NE(panel->FindChild(name), nullptr) << c.method << " " << name;
        for (const char* name : c.hidden)
            EXPECT_EQ(panel->FindChild(name), nullptr) << c.method << " " << name;
    }
    // Without rule sets the name is emptied; a start of 0 has no choice.
    track->idea.ruleSetName = "Gone";
    track->idea.startWith = 0;
    std::unique_ptr<UIView> panel(BuildTrackHarmonizationPanel(track, &song, nullptr));
    EXPECT_STREQ(track->idea.ruleSetName.Text(), "");
    EXPECT_EQ(dynamic_cast<UIUniversalController*>(panel->FindChild("harmstart"))->CurrentLabel(), nullptr);
    auto* end = dynamic_cast<UIUniversalController*>(panel->FindChild("harmend"));
    end->SelectChoice(2);
    EXPECT_EQ(track->idea.endWith, 0x400);

    // A set the library lacks gives way to the composition's, which is shown and kept.
    TempFolder folder;
    std::unique_ptr<ChordRulesDB> rules(CreateRulesLibrary(folder.Path().c_str()));
    song.GetRoot()->ruleSetName.SetTo("Default Minor Scale Rules");
    track->idea.ruleSetName = "Gone";
    std::unique_ptr<UIView> ruled(BuildTrackHarmonizationPanel(track, &song, rules.get()));
    auto* set = dynamic_cast<UIUniversalController*>(ruled->FindChild("harmrules"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->CountChoices(), rules->CountRecords());
    EXPECT_STREQ(track->idea.ruleSetName.Text(), "Default Minor Scale Rules");
    EXPECT_STREQ(set->CurrentLabel(), "Default Minor Scale Rules");
}

TEST_F(IdeaTrackPanelTest, TrackPanelsScrollUnderTheFixedRowsAndTheWorkflowChoosesThem) {
    for (int32 i = 0; i < 3; ++i)
        song.TrackAt(i)->idea.rowHeight = 300;
    song.TrackAt(2)->idea.generationEnabled = 0;
    song.workflow = 2;
    song.melodyTrackId = song.TrackAt(1)->GetId();
    editor->SetEditMode(4);
    Paint();
    const SongEditorRow& first = TrackRow(0);
    ASSERT_NE(first.ideaPanel, nullptr);
    EXPECT_NE(first.ideaPanel->FindChild("ideaphrasecount"), nullptr);
    EXPECT_EQ(first.ideaPanel->FindChild("harmmethod"), nullptr);
    // The melody track generated then harmonized: both panels.
    const SongEditorRow& melody = TrackRow(1);
    ASSERT_NE(melody.ideaPanel, nullptr);
    EXPECT_NE(melody.ideaPanel->FindChild("ideaphrasecount"), nullptr);
    EXPECT_NE(melody.ideaPanel->FindChild("harmmethod"), nullptr);
    EXPECT_EQ(TrackRow(2).ideaPanel, nullptr);

    // The fixed rows' pixels, the idea column included, stay as they were while the panels slide up.
    const SongEditorRow& master = Row(kMasterTrackRow);
    const float fixedBottom = float(master.y + master.height);
    auto sample = [&] {
        std::vector<uint32> pixels;
        for (float y = fixedBottom - 30; y < fixedBottom; y += 7)
            for (float x = 2; x < kWidth - 2; x += 23)
                pixels.push_back(window->native->PresentedPixel(int32_t(x), int32_t(y)));
        return pixels;
    };
    const std::vector<uint32> before = sample();
    editor->ScrollTo(CxPoint(0, 90));
    Paint();
    const SongEditorRow& scrolled = TrackRow(0);
    ASSERT_LT(scrolled.ideaPanel->Frame().top, fixedBottom - 30);
    EXPECT_EQ(sample(), before);
    // A press over the fixed rows does not reach the panel under them.
    const CxRect frame = scrolled.ideaPanel->Frame();
    UIView* hit = window->window->HitTest(CxPoint(frame.left + 20, fixedBottom - 5), false, true);
    for (UIView* view = hit; view != nullptr; view = view->Parent())
        EXPECT_NE(view, scrolled.ideaPanel);
    editor->SetEditMode(0);
    Paint();
    EXPECT_EQ(TrackRow(0).ideaPanel, nullptr);
}

} // namespace
