// What a person sees of the main window at its smallest size on a real X server, each page matched with
// its golden: shrunk to the smallest size its pages fit, the Composition tab and the settings pages with
// the widest rows show every control there.
#include "App/Shell/VARNEditor.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

struct SmallestPage {
    // The settings page, or null for the Composition tab the program opens on.
    const char* settingsPage;
    const char* golden;
    // The rows compared from the top, 0 for the whole window: below them a page's list shows the run's
    // own temporary folders.
    int32_t rows;
};

class SmallestWindowScreenTest : public ::testing::TestWithParam<SmallestPage> {};

TEST_P(SmallestWindowScreenTest, ThePageAtTheSmallestSize) {
    const auto [page, golden, rows] = GetParam();
    ScreenProgram screen(CxRect(100, 100, 900, 600));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    ProgramHarness& program = *screen.program;
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    // Shrunk as a user drags the window's corner as far as it goes.
    float minWidth = 0, minHeight = 0;
    window->GetSizeLimits(&minWidth, nullptr, &minHeight, nullptr);
    ASSERT_GT(minWidth, 300);
    ASSERT_GT(minHeight, 200);
    window->ResizeTo(minWidth, minHeight);
    ASSERT_TRUE(WaitFor([&] {
        const CxRect frame = window->Frame();
        return frame.Width() == std::floor(minWidth) && frame.Height() == std::floor(minHeight);
    }));

    if (page != nullptr) {
        window->LockViews();
        const bool shown = program.ShowSettingsPage(page);
        window->UnlockViews();
        ASSERT_TRUE(shown);
    }
    Screenshot shot;
    ASSERT_TRUE(screen.Shoot(window, shot));
    EXPECT_EQ(shot.width, int(std::floor(minWidth)));
    EXPECT_EQ(shot.height, int(std::floor(minHeight)));
    EXPECT_EQ("", CompareWithGolden(golden, rows > 0 ? shot.Part(0, 0, shot.width, rows) : shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}

INSTANTIATE_TEST_SUITE_P(Pages, SmallestWindowScreenTest,
                         ::testing::Values(SmallestPage{nullptr, "smallest-window-composition", 0},
                                           SmallestPage{"VSTi", "smallest-window-vsti", 0},
                                           SmallestPage{"Soundfonts", "smallest-window-soundfonts", 165},
                                           SmallestPage{"Audio", "smallest-window-audio", 0},
                                           SmallestPage{"Preview", "smallest-window-preview", 0}));

} // namespace
