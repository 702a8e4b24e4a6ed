// What a person sees of the Audio settings page and the transport bar on a real X server: the bar as it
// tops the Composition tab, above the Audio page of the settings tabs, in one picture matched with its
// golden.
#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <string>

TEST(AudioPageScreenTest, TheTransportBarOverTheAudioPage) {
    ScreenProgram screen(CxRect(100, 100, 900, 600));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    ProgramHarness& program = *screen.program;
    XvfbServer& server = screen.server;
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    PlaybackControl* control = PlaybackControl::Get();
    ASSERT_NE(control, nullptr);
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    TempFolder scratch;
    auto shoot = [&](Screenshot& shot) {
        return window->UpdateNow() && WaitFor([&] {
                   return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd",
                                         shot);
               });
    };

    Screenshot composition;
    ASSERT_TRUE(shoot(composition));
    window->LockViews();
    const CxRect bar = control->Panel()->TransportBar()->Frame();
    const bool shown = program.ShowSettingsPage("Audio");
    window->UnlockViews();
    ASSERT_TRUE(shown);
    Screenshot page;
    ASSERT_TRUE(shoot(page));

    // The bar's rows, then the page's.
    Screenshot both;
    both.width = page.width;
    both.height = int32_t(bar.Height()) + page.height;
    for (int32_t y = 0; y < int32_t(bar.Height()); ++y)
        for (int32_t x = 0; x < both.width; ++x)
            both.pixels.push_back(
                x < int32_t(bar.Width()) ? composition.At(int32_t(bar.left) + x, int32_t(bar.top) + y) : 0u);
    both.pixels.insert(both.pixels.end(), page.pixels.begin(), page.pixels.end());
    EXPECT_EQ("", CompareWithGolden("transport-audio-page", both));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}
