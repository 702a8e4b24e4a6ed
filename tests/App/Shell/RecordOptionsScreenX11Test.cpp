// What a person sees of the transport page on a real X server: REC's right click opens it under the bar
// with the speed, the count-in and the record options, the mapping waiting while conversion is off;
// matched with its golden.
#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UIPopupField.h"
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

TEST(RecordOptionsScreenTest, RecsRightClickShowsTheRecordOptions) {
    ScreenProgram screen(CxRect(100, 100, 1000, 700), [](CxSettings& store) {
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
    TransportPanel* page = control->Panel();
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);

    CxMessage rightClick(TransportPanel::kRecord);
    rightClick.AddInt32("buttons", 2);
    page->PostMessage(&rightClick, true, 0);
    ASSERT_TRUE(WaitFor([&] { return PanelLinkIsShown(page->Link()); }));
    EXPECT_FALSE(control->IsPlaying()) << "the right click opens the page instead of recording";
    EXPECT_FALSE(page->MappingPopup()->IsEnabled());
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    EXPECT_EQ("", CompareWithGolden("transport-record-options", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}
