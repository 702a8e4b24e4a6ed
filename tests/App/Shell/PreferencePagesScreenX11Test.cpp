// What a person sees of the settings pages on a real X server, each matched with its golden: the first
// preference headings with their check boxes, value field and choice rows; the four preview instruments
// with their pickers, device and channel popups and the chord preview options; the MIDI devices; the
// SoundFont page's effects, gain and meter above its list.
#include "App/Shell/VARNEditor.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdint>

struct ShownPage {
    const char* tab;
    const char* golden;
    // The rows compared from the top, 0 for the whole window: below them a page's list shows the run's
    // own temporary folders.
    int32_t rows;
};

class PreferencePagesScreenTest : public ::testing::TestWithParam<ShownPage> {};

TEST_P(PreferencePagesScreenTest, ThePageAsShown) {
    const auto [tab, golden, rows] = GetParam();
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

    Screenshot shot;
    ASSERT_TRUE(screen.Shoot(window, shot));
    EXPECT_EQ("", CompareWithGolden(golden, rows > 0 ? shot.Part(0, 0, shot.width, rows) : shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}

INSTANTIATE_TEST_SUITE_P(SettingsPages, PreferencePagesScreenTest,
                         ::testing::Values(ShownPage{"Miscellaneous", "miscellaneous-page", 0},
                                           ShownPage{"Preview", "preview-page", 0},
                                           ShownPage{"MIDI", "midi-page", 0},
                                           ShownPage{"Soundfonts", "soundfonts-page", 165}));
