// Merging a composition file onto the open one in the real program: the file page's request opens the
// panel, whose popups offer every track but audio tracks; "Merge!" appends the parts and tracks and
// records one step, Cancel changes nothing, and a file that cannot be read opens no panel.
#include "App/Inspectors/UIInspector.h"
#include "App/Shell/Hosting/MergePanel.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "support/CompositionFiles.h"
#include "support/HistorySteps.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

struct Shape {
    int32 length = 0;
    int32 parts = 0;
    int32 tracks = 0;
    std::vector<int32> firstTrackStarts;
    std::vector<std::string> names;
};

Shape CurrentShape() {
    Shape shape;
    Song* song = LockCurrentSong(VARNEditor::Instance());
    if (song == nullptr)
        return shape;
    song->UpdateStructure();
    shape.length = song->GetRoot()->length;
    shape.parts = song->GetRoot()->CountChildren();
    shape.tracks = song->CountTracks();
    if (Track* first = song->TrackAt(0))
        for (int32 i = 0; i < first->TrackPhraseCount(); ++i)
            shape.firstTrackStarts.push_back(first->TrackPhraseAt(i)->start);
    for (int32 i = 0; i < song->CountTracks(); ++i)
        shape.names.push_back(song->TrackAt(i)->GetDisplayName().Text());
    UnlockSong(song);
    return shape;
}

class MergeCompositionProgram : public ::testing::Test {
protected:
    void SetUp() override {
        window = program.Start();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(program.WaitStarted());
        loadedPath = WriteEightBarComposition(program.Documents());
        ASSERT_FALSE(loadedPath.empty());
        // An audio track in the open composition, which no loaded track may be poured into.
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        Track* audio = song->CreateAudioTrack();
        audio->SetName("Vocals");
        UnlockSong(song);
    }
    void TearDown() override { EXPECT_TRUE(program.Quit()); }

    MergePanel* RequestMerge(const std::string& path) {
        CxMessage merge(FourCC("Merg"));
        merge.AddString("file", path.c_str());
        window->PostMessage(&merge);
        MergePanel* panel = nullptr;
        UIDriver::WaitUntil(
            [&] { return (panel = MergePanel::Current()) != nullptr && PanelLinkIsShown(panel->Link()); },
            20);
        return panel;
    }

    ProgramHarness program{ProgramHarness::WithoutPanelAnimation};
    UIWindow* window = nullptr;
    std::string loadedPath;
};

TEST_F(MergeCompositionProgram, MergeAppendsThePartsAddsOneTrackAndPoursTheOther) {
    const Shape before = CurrentShape();
    ASSERT_GE(before.tracks, 2);
    const size_t stepsBefore = HistoryDescriptions().size();
    MergePanel* panel = RequestMerge(loadedPath);
    ASSERT_NE(panel, nullptr);

    // Both rows start at "Add As New Track"; the audio track is never offered.
    ASSERT_TRUE(window->LockViews());
    UIPopupField* second = panel->MappingPopup(1);
    std::vector<std::string> offered;
    for (int32 i = 0; second != nullptr && i < second->Menu()->CountItems(); ++i)
        offered.push_back(second->Menu()->ItemAt(i)->Label());
    const std::string face = second != nullptr ? second->Label() : "";
    const CxPoint secondAt = second != nullptr ? viewsearch::Centre(second) : CxPoint();
    window->UnlockViews();
    ASSERT_EQ(panel->Mapping().size(), 2u);
    EXPECT_EQ(face, "Add As New Track");
    ASSERT_EQ(offered.size(), size_t(before.tracks))
        << "every track but the audio one, after the new-track item";
    EXPECT_EQ(offered[0], "Add As New Track");
    EXPECT_EQ(offered[1], "Add To '" + before.names[0] + "'");
    for (const std::string& item : offered)
        EXPECT_EQ(item.find("Vocals"), std::string::npos);
    EXPECT_NE(std::string(panel->InsertionText()).find("inserted at"), std::string::npos);

    // The second loaded track goes into the first track, chosen from its popup as a person would.
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_NE(native, nullptr);
    native->InjectMotion(int32(secondAt.x), int32(secondAt.y), 0);
    native->InjectButton(int32(secondAt.x), int32(secondAt.y), UIDriver::kPrimary, true, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() > 0; }, 20));
    ASSERT_TRUE(UIDriver::ChooseMenuItem(offered[1]));
    native->InjectButton(int32(secondAt.x), int32(secondAt.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return panel->Mapping()[1].target >= 0; }, 20));
    ASSERT_TRUE(UIDriver::Click(window, viewsearch::Centre(panel->MergeButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return MergePanel::Current() == nullptr; }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    const Shape after = CurrentShape();
    EXPECT_EQ(after.parts, before.parts + 1);
    EXPECT_EQ(after.length, before.length + 8 * kCompositionBar);
    EXPECT_EQ(after.tracks, before.tracks + 1);
    EXPECT_EQ(after.names.back(), "Loaded One");
    std::vector<int32> expected = before.firstTrackStarts;
    expected.push_back(before.length + 7 * kCompositionBar);
    EXPECT_EQ(after.firstTrackStarts, expected);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return HistoryDescriptions().size() == stepsBefore + 1; }, 20));
    EXPECT_EQ(NewestHistoryStep(), "Composition merged");
}

TEST_F(MergeCompositionProgram, CancelAndAnUnreadableFileChangeNothing) {
    const Shape before = CurrentShape();
    const size_t stepsBefore = HistoryDescriptions().size();
    MergePanel* panel = RequestMerge(loadedPath);
    ASSERT_NE(panel, nullptr);
    // A second request while the panel is open brings the same panel forward.
    CxMessage again(FourCC("Merg"));
    again.AddString("file", loadedPath.c_str());
    window->PostMessage(&again);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(MergePanel::Current(), panel);
    ASSERT_TRUE(UIDriver::Click(window, viewsearch::Centre(panel->CancelButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return MergePanel::Current() == nullptr; }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const Shape after = CurrentShape();
    EXPECT_EQ(after.length, before.length);
    EXPECT_EQ(after.tracks, before.tracks);
    EXPECT_EQ(after.firstTrackStarts, before.firstTrackStarts);
    EXPECT_EQ(HistoryDescriptions().size(), stepsBefore);

    const std::string broken = program.Documents() + "/Broken.qvCOMP";
    std::ofstream(broken) << "not a composition";
    CxMessage merge(FourCC("Merg"));
    merge.AddString("file", broken.c_str());
    window->PostMessage(&merge);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(MergePanel::Current(), nullptr);
    EXPECT_EQ(CurrentShape().tracks, before.tracks);
}

// A merged composition whose audio clip cannot be loaded opens its panel and names the file, as opening
// it would.
TEST_F(MergeCompositionProgram, AnAudioFileThatCannotBeLoadedIsNamedWhenTheMergeOpens) {
    const std::string file = WriteCompositionWithMissingAudio(program.Documents());
    ASSERT_FALSE(file.empty());
    PhraseDefinition::ClearLoadErrorText();
    MergePanel* panel = RequestMerge(file);
    ASSERT_NE(panel, nullptr);
    const std::string expected = "Audio file not found:\n" + program.Documents() + "/Gone.wav\n";
    EXPECT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        UITextView* shown = VARNEditor::Instance()->MessagePanelText();
        return shown != nullptr && shown->Text() != nullptr && std::string(shown->Text()) == expected;
    }));
    ASSERT_TRUE(UIDriver::Click(window, viewsearch::Centre(panel->CancelButton())));
    ASSERT_TRUE(UIDriver::WaitUntil([] { return MergePanel::Current() == nullptr; }, 20));
}

} // namespace
