// What a person sees of the transport row while the composition plays, on a real X server: PLAY lit,
// the position displays moving on. The whole window is written for review; the button row, which does
// not move while playing, is matched with its golden.
#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

TEST(TransportScreenTest, TheTransportRowWhilePlaying) {
    ScreenProgram screen(CxRect(100, 100, 1000, 400));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    XvfbServer& server = screen.server;
    ProgramHarness& program = *screen.program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    // A track takes the keyboard's notes, as after a click on its header: REC is enabled.
    Song* song = LockCurrentSong(VARNEditor::Instance());
    ASSERT_NE(song, nullptr);
    ASSERT_GT(song->CountTracks(), 0);
    song->TrackAt(0)->SetMidiInputEnabled(true);
    UnlockSong(song);
    window->PostWhat(TransportPanel::kLiveInputSwitched);
    ASSERT_TRUE(WaitFor([&] { return control->Panel()->RecordButton()->IsEnabled(); }));
    CxMessage play(TransportPanel::kPlay);
    window->PostMessage(&play);
    ASSERT_TRUE(WaitFor([&] { return control->Playhead() > 512; }));
    EXPECT_EQ(control->Panel()->PlayButton()->Value(), 1);
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(window->UpdateNow());
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    ASSERT_TRUE(SaveScreenshot("transport-playing", shot));
    window->LockViews();
    const CxRect bar = control->Panel()->TransportBar()->Frame();
    window->UnlockViews();
    EXPECT_EQ("", CompareWithGolden("transport-bar", shot.Part(int32_t(bar.left), int32_t(bar.top),
                                                               int32_t(bar.Width()), int32_t(bar.Height()))));
    CxMessage stop(TransportPanel::kStop);
    window->PostMessage(&stop);
    ASSERT_TRUE(WaitFor([&] { return !control->IsPlaying(); }));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}
