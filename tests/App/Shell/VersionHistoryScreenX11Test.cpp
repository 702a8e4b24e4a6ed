// What a person sees of the version history list with one line's detail open, on a real X server,
// matched with its golden.
#include "App/Settings/ReleaseNotes.h"
#include "App/Shell/Hosting/VersionHistoryPanels.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <string>

TEST(VersionHistoryScreenTest, TheListWithALinesDetail) {
    ScreenProgram screen(CxRect(100, 100, 900, 700));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);

    const std::vector<ReleaseNotes::Line> lines = ReleaseNotes::Lines(ReleaseNotes::Text());
    int32 withMore = -1;
    for (size_t i = 0; i < lines.size() && withMore < 0; ++i)
        if (lines[i].hasDetail)
            withMore = int32(i);
    ASSERT_GE(withMore, 0);
    window->PostWhat(VersionHistoryPanels::kShowFullHistory);
    UIView* more = nullptr;
    const std::string name = "more" + std::to_string(withMore);
    ASSERT_TRUE(WaitFor([&] { return (more = window->FindView(name.c_str())) != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return LayersSettled(window); }));
    // The press as the window's mouse worker hands it on.
    CxMessage press(VersionHistoryPanels::kMoreMessage);
    press.AddString("page", VersionHistoryPanels::kMorePage);
    press.AddInt32("line", withMore);
    press.AddPointer("button", more);
    window->PostMessage(&press);
    ASSERT_TRUE(WaitFor([&] { return window->FindView("notetext") != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return LayersSettled(window); }));

    Screenshot shot;
    ASSERT_TRUE(screen.Shoot(window, shot));
    EXPECT_EQ("", CompareWithGolden("version-history", shot));
    ASSERT_TRUE(screen.Close(window));
}
