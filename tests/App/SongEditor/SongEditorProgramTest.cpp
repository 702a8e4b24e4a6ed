// The song editor in the running program: the Composition tab shows it with the current composition's
// rows, it follows a newly set composition, and on a real X server it looks as its golden.
#include "App/SongEditor/SongEditor.h"

#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Colors/ColorManager.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct Counts {
    int32 trackRows = 0;
    int32 sectionBlocks = -1;
};

// The rows the view shows, read under the window's view lock.
Counts ShownRows(UIWindow* window, SongEditor* view) {
    Counts counts;
    if (!window->LockViews())
        return counts;
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& row = view->RowAt(i);
        counts.trackRows += row.kind == kTrackRow ? 1 : 0;
        if (row.kind == kMasterTrackRow)
            counts.sectionBlocks = row.sectionBlocks ? int32(row.sectionBlocks->size()) : 0;
    }
    window->UnlockViews();
    return counts;
}

Counts ModelRows(Song& song) {
    Counts counts;
    for (int32 i = 0; i < song.CountTracks(); ++i)
        counts.trackRows += song.TrackAt(i)->IsHiddenInEditor() ? 0 : 1;
    CxList sections;
    song.GetRoot()->CollectByLevel(sections, SongFragment::kSectionLevel, SongFragment::kSectionLevel, true);
    counts.sectionBlocks = sections.CountItems();
    return counts;
}

TEST(SongEditorProgramTest, TheCompositionTabShowsTheCurrentCompositionsRows) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(view->GetSong(), song);
    const Counts model = ModelRows(*song);
    VARNEditor::UnlockSong(song);
    ASSERT_GT(model.trackRows, 0);
    const Counts shown = ShownRows(window, view);
    EXPECT_EQ(shown.trackRows, model.trackRows);
    EXPECT_EQ(shown.sectionBlocks, model.sectionBlocks);

    // The view fills the page and has painted its first track's header (in a header colour: plain, or
    // that of the track taking live input).
    ASSERT_TRUE(window->UpdateNow());
    const CxRect frame = view->Frame();
    EXPECT_GT(frame.Width(), 400.0f);
    EXPECT_GT(frame.Height(), 200.0f);
    auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    ASSERT_NE(native, nullptr);
    const int32_t x = int32_t(frame.left) + view->HeaderWidth() - 10;
    const int32_t y = int32_t(frame.top + float(view->RulerHeight() + view->MasterTrackHeight()) + 10);
    const uint32_t header = native->PresentedPixel(x, y);
    EXPECT_TRUE(header == ColorManager::Resolve(0x10 << 16) || header == ColorManager::Resolve(0x11 << 16) ||
                header == ColorManager::Resolve(0x12 << 16))
        << std::hex << header;

    // A new composition replaces the rows.
    editor->SetSong(new Song(), "New");
    song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(view->GetSong(), song);
    const Counts fresh = ModelRows(*song);
    VARNEditor::UnlockSong(song);
    EXPECT_EQ(ShownRows(window, view).trackRows, fresh.trackRows);

    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

TEST(SongEditorProgramTest, TheSongEditorLooksAsItsGolden) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    OnXDisplay x(server);
    ProgramHarness program(
        [](CxSettings& store) {
            store.SetInt32("firsttimeV2", 0);
            store.SetString("lastver", "3.64");
            // A small frame keeps the golden small.
            store.ReplaceRect("win", CxRect(100, 100, 900, 540));
        },
        false);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(window->UpdateNow());
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 440);
    EXPECT_EQ("", CompareWithGolden("song-editor", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}

} // namespace
