// What a person sees of a controller lane on a real X server: a volume lane below the first track, its
// points as bars, with a range selection over part of it.
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

// Runs the program on a real screen, gives the first track a volume lane with a repeating ramp of
// points, selects part of it and compares the window with a stored picture. The song is changed
// under its own lock, which is released before the editor is told to refresh. The selection goes
// in only once the editor has a row for the lane, under the view lock, and a last invalidate makes
// the picture include it.
TEST(ControllerLaneX11Test, AVolumeLaneWithASelectionLooksAsItsGolden) {
    ScreenProgram screen(CxRect(100, 100, 900, 600));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    MidiControllerLane* lane = nullptr;
    {
        Song* song = VARNEditor::Instance()->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        ASSERT_GT(song->CountTracks(), 0);
        Track* track = song->TrackAt(0);
        track->SetHeight(60);
        lane = track->CreateControllerLane(7, 100, "Volume", 0xB0, 1);
        // Clears bit 0 and sets bit 1, leaving the lane's other flags as they were created.
        lane->definition.flags = (lane->definition.flags & ~0x1u) | 0x2u;
        lane->definition.rowHeight = 80;
        // Values climb in steps of 15 and fall back each eighth point: i = 7 gives 64 + 45 = 109,
        // i = 8 gives 64 - 60 = 4.
        for (int32 i = 1; i < 24; ++i)
            lane->AddPoint(i * 128, float(64 + 60 * ((i % 8) - 4) / 4), nullptr, 0);
        VARNEditor::UnlockSong(song);
    }
    view->FollowChange(SongEditor::kFollowRefresh);
    ASSERT_TRUE(WaitFor([&] {
        // A failed lock counts as not ready yet, so the wait tries again.
        if (!window->LockViews())
            return false;
        bool shown = false;
        for (int32 i = 0; i < view->CountRows(); ++i)
            shown = shown || view->RowAt(i).lane == lane;
        if (shown) {
            // Selects 512 to 2048, the points i = 4 to 16, with unequal fades: 256 ticks in, 512
            // out.
            ControllerSelection& selection = view->controllerSelection;
            selection.lane = lane;
            selection.start = 512;
            selection.fadeInEnd = 768;
            selection.fadeOutStart = 1536;
            selection.end = 2048;
        }
        window->UnlockViews();
        return shown;
    }));
    view->Invalidate(0);

    Screenshot shot;
    ASSERT_TRUE(screen.Shoot(window, shot));
    EXPECT_EQ("", CompareWithGolden("controller-lane", shot));
    ASSERT_TRUE(screen.Close(window));
}

} // namespace
