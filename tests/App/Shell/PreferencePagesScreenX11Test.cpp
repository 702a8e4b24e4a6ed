// What a person sees of the Miscellaneous and Preview settings pages on a real X server, each matched
// with its golden: the first preference headings with their check boxes, value field and choice rows;
// the four preview instruments with their pickers, device and channel popups and the chord preview
// options.
#include "App/Shell/VARNEditor.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

class PreferencePagesScreenTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(PreferencePagesScreenTest, ThePageAsShown) {
    const auto [tab, golden] = GetParam();
    ScreenProgram screen(CxRect(100, 100, 900, 600));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    ProgramHarness& program = *screen.program;
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);

    window->LockViews();
    const bool shown = program.ShowSettingsPage(tab);
    window->UnlockViews();
    ASSERT_TRUE(shown);

    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(screen.server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd",
                              shot);
    }));
    EXPECT_EQ("", CompareWithGolden(golden, shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}

INSTANTIATE_TEST_SUITE_P(SettingsPages, PreferencePagesScreenTest,
                         ::testing::Values(std::make_pair("Miscellaneous", "miscellaneous-page"),
                                           std::make_pair("Preview", "preview-page")));
