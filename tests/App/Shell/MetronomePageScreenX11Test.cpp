// What a person sees of the composition's metronome page on a real X server: opened by the Metronome
// button's right click, docked under the button over the Composition tab, matched with its golden.
#include "App/Shell/Playback/MetronomePanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "CORVEX/UtilityKit/CxMessage.h"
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

TEST(MetronomePageScreenTest, TheRightClickedButtonShowsThePageUnderIt) {
    ScreenProgram screen(CxRect(100, 100, 900, 600), [](CxSettings& store) {
        // Shown at once: no fade to catch half-way.
        store.SetInt32("panelinanimation", 0);
    });
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    XvfbServer& server = screen.server;
    ProgramHarness& program = *screen.program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    MetronomePanel* page = control->MetronomePage(false);
    ASSERT_NE(page, nullptr);
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);

    // The button's right click as it reaches the page.
    CxMessage rightClick(MetronomePanel::kToggle);
    rightClick.AddInt32("buttons", 2);
    rightClick.AddInt32("state", 0);
    page->PostMessage(&rightClick, true, 0);
    ASSERT_TRUE(WaitFor([&] { return PanelLinkIsShown(page->Link()); }));
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    EXPECT_EQ("", CompareWithGolden("metronome-page", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}
