// The idea tool in the running program: a track's idea settings saved through its panel's menu and the
// program's file panel, then loaded into another track the same way; the hint after keys moved by hand.
#include "App/Shell/FilePage.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UITextView.h"
#include "Platform/ModalScript.h"
#include "support/ProgramHarness.h"
#include "support/TempFolder.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// The centre of the settings menu button of the n-th track's idea panel, once the paint has placed it.
bool MenuButtonOf(UIWindow* window, SongEditor* view, int32 n, CxPoint* centre) {
    if (!window->LockViews())
        return false;
    bool found = false;
    int32 seen = 0;
    for (int32 i = 0; i < view->CountRows() && !found; ++i) {
        const SongEditorRow& row = view->RowAt(i);
        if (row.kind != kTrackRow || seen++ != n || row.ideaPanel == nullptr ||
            !row.ideaPanel->IsShownThroughParents())
            continue;
        if (UIView* button = row.ideaPanel->FindChild("ideamenu")) {
            const CxRect frame = button->Frame();
            *centre = CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
            // Placed by a paint: a panel not placed yet lies at the window's corner.
            found = row.ideaPanel->Frame().Width() > 1 && frame.top >= 0 &&
                    frame.bottom <= window->Bounds().bottom;
        }
    }
    window->UnlockViews();
    return found;
}

// Opens the n-th track's settings menu with a press and chooses the item.
void Choose(UIWindow* window, SongEditor* view, int32 n, const std::string& item) {
    bool opened = false;
    CxPoint at;
    for (int32 attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return MenuButtonOf(window, view, n, &at); }));
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        UIDriver::Headless(window)->InjectMotion(int32(at.x), int32(at.y), 0);
        UIDriver::Headless(window)->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
        opened = UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() > 0; }, 2);
        if (!opened)
            UIDriver::Headless(window)->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
    }
    ASSERT_TRUE(opened);
    ASSERT_TRUE(UIDriver::ChooseMenuItem(item));
    UIDriver::Headless(window)->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
}

std::vector<uint8> IdeaChunk(int32 n) {
    std::vector<uint8> bytes;
    Song* song = VARNEditor::Instance()->LockCurrentSong();
    if (song == nullptr)
        return bytes;
    if (Track* track = song->TrackAt(n)) {
        CxBuffer out;
        track->WriteIdeaChunk(out);
        bytes.assign(out.buffer, out.buffer + out.offset);
    }
    VARNEditor::UnlockSong(song);
    return bytes;
}

TEST(IdeaToolProgram, SettingsSavedThroughTheMenuLoadIntoAnotherTrack) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    ModalScript::Reset();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    // A second track beside the new composition's first, and the idea tool shown.
    ASSERT_TRUE(window->LockViews());
    Song* song = VARNEditor::Instance()->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    while (song->CountTracks() < 2)
        song->CreateTrack(nullptr, 0);
    song->TrackAt(0)->idea.magnet = 0x81;
    song->TrackAt(0)->idea.variationsPerPhrase = 3.5f;
    VARNEditor::UnlockSong(song);
    view->Refresh();
    view->SetEditMode(4);
    window->UnlockViews();
    window->InvalidateAll();
    ASSERT_NE(IdeaChunk(1), IdeaChunk(0));

    TempFolder folder;
    ModalScript::PushPath(folder / "Bass");
    Choose(window, view, 0, "Save Track Idea Settings...");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(folder / "Bass.qvIDEA"); }));

    ModalScript::PushPath(folder / "Bass.qvIDEA");
    Choose(window, view, 1, "Load Track Idea Settings...");
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return IdeaChunk(1) == IdeaChunk(0); }));

    EXPECT_FALSE(ModalScript::Failed()) << ModalScript::FailureText();
    std::vector<std::string> titles;
    for (const ModalRecord& record : ModalScript::Records())
        if (record.kind == ModalKind::kFilePanel)
            titles.push_back(record.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Save Track Idea Settings", "Load Track Idea Settings"}));
    window->LockViews();
    view->SetEditMode(0);
    window->UnlockViews();
}

} // namespace

namespace {

// A lane's keys moved by hand ('msgP' to the composition page): the hint how to get the automatic range
// back shows once and is remembered.
TEST(IdeaToolProgram, TheAutomaticLayoutHintShowsOnce) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    Context* page = Context::Find("Composition");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetPreferenceInt("pianorollmsgshown", 0), 0);
    auto shown = [&] {
        UITextView* text = editor->MessagePanelText();
        return text != nullptr && std::string(text->Text()) == FilePage::kAutomaticLayoutHint;
    };
    page->PostWhat(FourCC("msgP"), false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil(shown));
    EXPECT_EQ(page->GetPreferenceInt("pianorollmsgshown", 0), 1);
    editor->CloseMessagePanel();
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !shown(); }));
    page->PostWhat(FourCC("msgP"), false, 0);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(shown());
}

} // namespace
