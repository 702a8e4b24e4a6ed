// The version history panel in the running program: its command opens the list over the main window, a
// "More" pressed with the mouse shows that line's detail through the main window's handler, pressed again
// closes it, and the command again closes the list.
#include "App/Browsers/PanelLink.h"
#include "App/Settings/ReleaseNotes.h"
#include "App/Shell/Hosting/VersionHistoryPanels.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <string>

TEST(VersionHistoryProgramTest, TheListOpensAndALinesMoreShowsItsDetailUntilPressedAgain) {
    ProgramHarness program([](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
        // No welcome or update notice over the window to take the first press.
        store.SetInt32("firsttimeV2", 0);
        store.SetString("lastver", "3.64");
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    const std::vector<ReleaseNotes::Line> lines = ReleaseNotes::Lines(ReleaseNotes::Text());
    int32 withMore = -1;
    for (size_t i = 0; i < lines.size() && withMore < 0; ++i)
        if (lines[i].hasDetail)
            withMore = int32(i);
    ASSERT_GE(withMore, 0);
    const std::string name = "more" + std::to_string(withMore);

    window->PostWhat(VersionHistoryPanels::kShowFullHistory);
    UIView* more = nullptr;
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(
        window, [&] { return (more = window->FindView(name.c_str())) != nullptr; }));
    // The list takes presses once it has faded in far enough for the window's hit test to find the button.
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        UIView* found = window->ViewAtInLayers(viewsearch::Centre(more), false, false, nullptr, nullptr);
        while (found != nullptr && found != more)
            found = found->Parent();
        return found == more;
    }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(UIDriver::Click(window, viewsearch::Centre(more)));
    UITextView* detail = nullptr;
    // The detail's views are added under the window's view lock: looked for and read under it.
    std::string shown;
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        UIView* text = window->FindView("notetext");
        detail = text != nullptr && text->CountChildren() > 0 ? dynamic_cast<UITextView*>(text->ChildAt(0))
                                                              : nullptr;
        if (detail != nullptr && detail->Text() != nullptr)
            shown = detail->Text();
        return detail != nullptr;
    }));
    EXPECT_EQ(shown, lines[size_t(withMore)].detail);

    ASSERT_TRUE(UIDriver::Click(window, viewsearch::Centre(more)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->FindView("notetext") == nullptr; }));
    EXPECT_NE(window->FindView(name.c_str()), nullptr);

    window->PostWhat(VersionHistoryPanels::kShowFullHistory);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->FindView(name.c_str()) == nullptr; }));
    ASSERT_TRUE(program.Quit());
}
