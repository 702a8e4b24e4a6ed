// Showing menus in real (headless) menu windows: hover, clicks, keys, submenus, dismissing, and what Go
// returns and calls.
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Widgets/UIMenuView.h"
#include "Duolith/Widgets/UIMenuWindow.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/MenuDriving.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace menu_driving;
// Key codes under the names these tests use, each taken from a menu_driving constant.
constexpr uint32 XK_Return = kReturn;
constexpr uint32 XK_Escape = kEscape;
constexpr uint32 XK_Left = kLeft;
constexpr uint32 XK_Up = kUp;
constexpr uint32 XK_Right = kRight;
constexpr uint32 XK_Down = kDown;

// An owner window that is the active one while it lives.
class UIMenuGo : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs. The wait matters because
    // the tests mostly call Go with no window, and that opens a menu only while some window is
    // active.
    void SetUp() override {
        owner =
            new UIWindow(CxRect(100, 100, 400, 300), "owner", "Owner", 1, UIWindow::kFlagSmallBackBuffer, 0);
        owner->SetRootView(new UIPanelView(CxRect(0, 0, 300, 200), "root", 0xFF202020, 0));
        owner->Show();
        owner->Activate();
        ASSERT_TRUE(WaitFor([&] { return UIWindow::ActiveWindow() == owner; }));
    }
    void TearDown() override {
        // A failed test may leave a menu open: Escape closes it, level by level.
        for (auto& result : pending) {
            // One CloseMenus may not be enough when submenus are open, so it is repeated until Go
            // has returned. The 1 ms wait also paces the loop. A future that is already ready, as
            // after a passing test, skips it.
            while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
                CloseMenus();
        }
        owner->Quit();
        // The count covers the whole process, so it has to drop to zero here or the next test
        // would start with this one's menu windows.
        EXPECT_TRUE(WaitFor([] { return UIMenu::OpenMenuWindows() == 0; }));
    }

    // Shows the menu on a thread of its own, as a view's mouse-down code would.
    std::shared_future<UIMenuItem*> Show(UIMenu& menu, CxPoint point, UIWindow* window = nullptr) {
        // Go blocks until the menu is done with, so it needs another thread while the test injects
        // input. std::launch::async forces that thread: a deferred call would start only at get(),
        // with no menu to drive before then. The menu is captured by reference and must outlive
        // the call, so get() the result before it leaves scope.
        pending.push_back(std::async(std::launch::async, [&menu, point, window] {
                              return menu.Go(point, window);
                          }).share());
        return pending.back();
    }
    // For tests that need code of their own around Go on the thread that calls it, such as noting
    // the thread's id.
    std::shared_future<UIMenuItem*> Show(std::function<UIMenuItem*()> go) {
        pending.push_back(std::async(std::launch::async, std::move(go)).share());
        return pending.back();
    }

    // A copy of each future, kept on purpose. The last future of a std::async call blocks in its
    // destructor until the call ends, so a test left early by a failed ASSERT would hang on its
    // local copy. With the copy here it reaches TearDown, which closes the menu first.
    std::vector<std::shared_future<UIMenuItem*>> pending;

    UIWindow* owner = nullptr;
};

} // namespace

TEST_F(UIMenuGo, ADismissedMenuReturnsNullAndCallsNothing) {
    UIMenu menu;
    // Atomic because callbacks run on the thread that called Go, not on the test's.
    std::atomic<int32> calls{0};
    menu.AddItem(new UIMenuItem("Item", [&](UIMenuItem*) { ++calls; }));
    menu.callback = [&](UIMenuItem*) { ++calls; };
    // One way to dismiss the menu; the name tells in a failure message which round went wrong.
    struct Way {
        const char* name;
        std::function<void(NativeWindowHeadless*)> dismiss;
    };
    // Injected positions are relative to the menu window, so x = -20 lies 20 pixels left of it.
    const Way ways[] = {
        {"click outside", [](NativeWindowHeadless* w) { w->InjectButton(-20, 5, 1, true, 0); }},
        {"Escape", [](NativeWindowHeadless* w) { Key(w, XK_Escape); }},
    };
    for (const Way& way : ways) {
        auto result = Show(menu, CxPoint(300, 300));
        NativeWindowHeadless* window = WaitForMenuWindow(0);
        ASSERT_NE(nullptr, window) << way.name;
        EXPECT_TRUE(window->IsPopup());
        // Waited for before dismissing, so that the outside press comes when the menu window
        // already holds the grab.
        EXPECT_TRUE(WaitFor([&] { return window->HoldsInputGrab(); })) << "the menu window holds the grab";
        way.dismiss(window);
        EXPECT_EQ(nullptr, result.get()) << way.name;
        EXPECT_EQ(0, calls.load()) << way.name;
        // Without this wait the next round's WaitForMenuWindow(0) could pick up the window of this
        // one.
        EXPECT_TRUE(WaitFor([] { return UIMenu::OpenMenuWindows() == 0; }));
    }
}

TEST_F(UIMenuGo, AClickChoosesAndTheItemsCallbackRunsBeforeTheMenus) {
    UIMenu menu("First");
    // Neither this vector nor the thread ids need a lock: they are written on the thread running
    // Go, and get() returns only after that thread's call has finished.
    std::vector<std::string> order;
    std::thread::id caller;
    menu.AddItem(new UIMenuItem("Second", [&](UIMenuItem* item) {
        order.push_back(std::string("item ") + item->Label());
        caller = std::this_thread::get_id();
    }));
    menu.callback = [&](UIMenuItem* item) { order.push_back(std::string("menu ") + item->Label()); };
    std::thread::id goThread;
    // Passes the owner explicitly, where the other tests rely on the active window.
    auto result = Show([&] {
        goThread = std::this_thread::get_id();
        return menu.Go(CxPoint(200, 200), owner);
    });
    NativeWindowHeadless* window = WaitForMenuWindow(0);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(200, window->ClientFrame().x);
    // Row 0 is "First" from the constructor's text, so the item added afterwards is row 1.
    Click(window, RowCentre(menu, 1));
    EXPECT_EQ(menu.ItemAt(1), result.get());
    EXPECT_EQ((std::vector<std::string>{"item Second", "menu Second"}), order);
    EXPECT_EQ(goThread, caller) << "callbacks run on the thread that called Go";
}

TEST_F(UIMenuGo, HoverHighlightsTheRowAndOpensItsSubmenu) {
    auto* sub = new UIMenu("Deep|Deeper");
    // The text is split at each bar: "Top" is row 0, "-" a separator at row 1, and "-Off" a
    // disabled row 2 labelled "Off". AddSubmenu then appends "More" as row 3.
    UIMenu menu("Top|-|-Off");
    menu.AddSubmenu("More", sub);
    std::vector<std::string> calls;
    sub->callback = [&](UIMenuItem*) { calls.push_back("submenu"); };
    menu.callback = [&](UIMenuItem* item) { calls.push_back(std::string("top ") + item->Label()); };
    auto result = Show(menu, CxPoint(50, 60));
    NativeWindowHeadless* window = WaitForMenuWindow(0);
    ASSERT_NE(nullptr, window);

    auto top = RowCentre(menu, 0);
    window->InjectMotion(top.first, top.second, 0);
    // Drawing follows the motion at some later moment, so the pixel is polled. Column 5 of the row
    // shows its fill colour.
    EXPECT_TRUE(
        WaitFor([&] { return window->PresentedPixel(5, top.second) == UIMenuView::kHighlightColor; }));
    // A disabled row and a separator never light up.
    auto off = RowCentre(menu, 2);
    window->InjectMotion(off.first, off.second, 0);
    // Waiting for "Top" to lose its highlight proves that the move to the disabled row was
    // handled. Only then does the check below mean something, since that row had the background
    // colour before the move too.
    EXPECT_TRUE(
        WaitFor([&] { return window->PresentedPixel(5, top.second) == UIMenuView::kBackgroundColor; }));
    EXPECT_EQ(UIMenuView::kBackgroundColor, window->PresentedPixel(5, off.second));

    auto more = RowCentre(menu, 3);
    window->InjectMotion(more.first, more.second, 0);
    NativeWindowHeadless* submenu = WaitForMenuWindow(1);
    ASSERT_NE(nullptr, submenu);
    const NativeRect parentFrame = window->ClientFrame();
    EXPECT_EQ(parentFrame.x + parentFrame.width, submenu->ClientFrame().x) << "opens at the parent's right";
    // Taking the border off the row's top lines up the submenu's first row, which sits below its
    // own border, with the "More" row.
    EXPECT_EQ(parentFrame.y + static_cast<int32>(menu.RowTop(3) - UIMenu::kBorder), submenu->ClientFrame().y);
    EXPECT_FALSE(submenu->HoldsInputGrab()) << "the first window keeps the grab";

    // Back on a plain row of the menu: the submenu closes.
    window->InjectMotion(top.first, top.second, 0);
    // The old submenu must be gone before hovering again, or the next WaitForMenuWindow(1) could
    // return the closing window.
    EXPECT_TRUE(WaitFor([] { return MenuWindows().size() == 1; }));
    window->InjectMotion(more.first, more.second, 0);
    submenu = WaitForMenuWindow(1);
    ASSERT_NE(nullptr, submenu);
    Click(submenu, RowCentre(*sub, 1));
    EXPECT_EQ(sub->ItemAt(1), result.get());
    EXPECT_EQ((std::vector<std::string>{"top Deeper"}), calls)
        << "the top menu's callback, not the submenu's";
}

TEST_F(UIMenuGo, ArrowsEnterAndEscapeWork) {
    auto* sub = new UIMenu("Inner|Other");
    // Rows: 0 "A", 1 separator, 2 disabled "Off", 3 "B", and 4 "Sub" once it is added. Two presses
    // of Down therefore go to 0 and then 3.
    UIMenu menu("A|-|-Off|B");
    menu.AddSubmenu("Sub", sub);
    {
        // Down lands on A, then skips the separator and the disabled row.
        auto result = Show(menu, CxPoint(10, 10));
        NativeWindowHeadless* window = WaitForMenuWindow(0);
        ASSERT_NE(nullptr, window);
        Key(window, XK_Down);
        Key(window, XK_Down);
        Key(window, XK_Return);
        EXPECT_EQ(menu.ItemAt(3), result.get());
    }
    {
        // Up wraps to the last row; Right opens its submenu, Escape closes only that level, Left
        // does nothing more at the top.
        auto result = Show(menu, CxPoint(10, 10));
        NativeWindowHeadless* window = WaitForMenuWindow(0);
        ASSERT_NE(nullptr, window);
        // Reaches row 4 only if the new showing starts with no row highlighted. Had "B" stayed
        // highlighted from the first block, Up would move to "A" and Right would open nothing.
        Key(window, XK_Up);
        Key(window, XK_Right);
        ASSERT_NE(nullptr, WaitForMenuWindow(1));
        // Keys still go to the first window, which keeps the grab while a submenu is open; the
        // session applies them to the deepest open level.
        Key(window, XK_Escape);
        EXPECT_TRUE(WaitFor([] { return MenuWindows().size() == 1; }));
        Key(window, XK_Left);
        Key(window, XK_Right);
        ASSERT_NE(nullptr, WaitForMenuWindow(1));
        // Opening with Right has already highlighted the submenu's row 0, so a single Down reaches
        // row 1, "Other".
        Key(window, XK_Down);
        Key(window, XK_Return);
        EXPECT_EQ(sub->ItemAt(1), result.get());
    }
}

// Go finds a chosen item at most two submenus below the menu it was called on:
// TheDriverChoosesThroughSubmenus gets its item back from that depth. Here the chosen item is one
// level further down, so Go returns null and the menu's callback does not run, just as if the menu
// had been dismissed.
TEST_F(UIMenuGo, AnItemThreeSubmenusDownIsNotFound) {
    auto* third = new UIMenu("Too deep");
    auto* second = new UIMenu();
    second->AddSubmenu("Third", third);
    auto* first = new UIMenu();
    first->AddSubmenu("Second", second);
    UIMenu menu;
    menu.AddSubmenu("First", first);
    std::atomic<int32> calls{0};
    menu.callback = [&](UIMenuItem*) { ++calls; };
    third->ItemAt(0)->SetValue(DataItem(1, "deep"));
    auto result = Show(menu, CxPoint(10, 10));
    NativeWindowHeadless* window = WaitForMenuWindow(0);
    ASSERT_NE(nullptr, window);
    Key(window, XK_Down);
    // Each Right opens the submenu of the highlighted row and highlights the first row of the new
    // level, so the next Right can go deeper. Waiting for each window keeps a key from arriving
    // before its level exists.
    for (size_t level = 1; level <= 3; ++level) {
        Key(window, XK_Right);
        ASSERT_NE(nullptr, WaitForMenuWindow(level));
    }
    Key(window, XK_Return);
    EXPECT_EQ(nullptr, result.get());
    EXPECT_EQ(0, calls.load());
}

TEST_F(UIMenuGo, TheMenuStaysOnTheScreenAndThePointIsTruncated) {
    UIMenu menu("One|Two|Three");
    // A requested point and the top left corner the window should end up with.
    struct Case {
        CxPoint point;
        int32 x, y;
    };
    // On the 1920 by 1080 screen, 10.9 becomes 10 rather than 11, and -0.7 becomes 0. The point
    // (1915, 1075) leaves five pixels each way, so the window moves left and up until its far
    // edges meet the screen's.
    const Case cases[] = {
        {CxPoint(10.9f, -0.7f), 10, 0},
        {CxPoint(1915, 1075), 1920 - static_cast<int32>(menu.WindowWidth()),
         1080 - static_cast<int32>(menu.WindowHeight())},
    };
    for (const Case& c : cases) {
        auto result = Show(menu, c.point);
        NativeWindowHeadless* window = WaitForMenuWindow(0);
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(c.x, window->ClientFrame().x);
        EXPECT_EQ(c.y, window->ClientFrame().y);
        // The session hit-tests and places submenus by the window's frame: it follows where it opened.
        CxRect frame;
        // The window list is for use inside the callback, so the frame is copied out.
        UIMenuSession::WithOpenWindows(
            [&](const std::vector<UIWindow*>& windows) { frame = windows[0]->Frame(); });
        EXPECT_EQ(static_cast<float>(c.x), frame.left);
        EXPECT_EQ(static_cast<float>(c.y), frame.top);
        Key(window, XK_Escape);
        EXPECT_EQ(nullptr, result.get());
        EXPECT_TRUE(WaitFor([] { return UIMenu::OpenMenuWindows() == 0; }));
    }
}

// A menu taller than the screen fits it and scrolls: by the wheel, by the arrow keys following the
// highlighted row, and by the pointer resting at either end; a click chooses the row it lands on.
TEST_F(UIMenuGo, AMenuTallerThanTheScreenFitsItAndScrolls) {
    UIMenu menu;
    for (int32 i = 0; i < 200; ++i)
        menu.AddItem(new UIMenuItem(("Row " + std::to_string(i)).c_str(), nullptr, 0, 0));
    // Guards the premise: if 200 rows fitted the screen, nothing below would test scrolling.
    ASSERT_GT(menu.WindowHeight(), 1080.0f);
    // Reads the first menu window's scroll offset, or -1 when none is open, so a closed menu is
    // not mistaken for one scrolled to 0.
    const auto scroll = [] {
        float shown = -1;
        UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
            if (!windows.empty())
                shown = static_cast<UIMenuWindow*>(windows[0])->MenuView()->Scroll();
        });
        return shown;
    };
    {
        auto result = Show(menu, CxPoint(100, 500));
        NativeWindowHeadless* window = WaitForMenuWindow(0);
        ASSERT_NE(nullptr, window);
        const NativeRect frame = window->ClientFrame();
        EXPECT_GE(frame.y, 0);
        EXPECT_LE(frame.y + frame.height, 1080);
        EXPECT_GT(frame.height, 1000) << "as much of the menu as the screen holds";
        // Up wraps to the last row, which comes into sight; Enter chooses it.
        Key(window, XK_Up);
        // RowTop leaves out the scroll band, but a scrolling view draws its rows below one, so the
        // band's height is added to get the view's own coordinates.
        const float lastBottom = menu.RowTop(199) + menu.RowHeight(199) + UIMenuView::kScrollBand;
        const float bandTop = static_cast<float>(frame.height) - UIMenuView::kScrollBand;
        // The last row must end at the top of the bottom band or less than 2 pixels above it:
        // fully in sight, yet scrolled no further than needed.
        EXPECT_TRUE(WaitFor([&] {
            return lastBottom - scroll() <= bandTop && lastBottom - scroll() > bandTop - 2;
        })) << scroll();
        Key(window, XK_Return);
        EXPECT_EQ(menu.ItemAt(199), result.get());
    }
    {
        auto result = Show(menu, CxPoint(100, 0));
        NativeWindowHeadless* window = WaitForMenuWindow(0);
        ASSERT_NE(nullptr, window);
        const int32 height = window->ClientFrame().height;
        // A notch towards the user shows three rows further on; away, back to the start.
        window->InjectWheel(20, 500, -kNativeWheelNotch, 0);
        EXPECT_TRUE(WaitFor([&] { return scroll() == 3 * UIMenu::kItemHeight; }));
        // Two notches are six rows, but only three were scrolled, so this also checks that the
        // offset stops at 0 instead of going to minus three rows.
        window->InjectWheel(20, 500, 2 * kNativeWheelNotch, 0);
        EXPECT_TRUE(WaitFor([&] { return scroll() == 0; }));
        // Resting on the bottom band scrolls on, row after row, with no further motion.
        window->InjectMotion(20, height - 2, 0);
        EXPECT_TRUE(WaitFor([&] { return scroll() >= 10 * UIMenu::kItemHeight; }));
        // Moving to the middle leaves the band and so ends the scrolling; otherwise the rows would
        // keep moving under the click.
        window->InjectMotion(20, height / 2, 0);
        const float at = scroll();
        // Turns a window position into a row: add the scroll offset, take off the band and border
        // above row 0, then divide by the row height and drop the fraction. An offset of ten row
        // heights raises the result by exactly ten.
        const int32 row = static_cast<int32>(
            (static_cast<float>(height / 2) + at - UIMenuView::kScrollBand - UIMenu::kBorder) /
            UIMenu::kItemHeight);
        Click(window, {20, height / 2});
        UIMenuItem* chosen = result.get();
        // The edge may have taken one more step before the pointer left it.
        ASSERT_NE(nullptr, chosen);
        // The offset was read before the click, so a last scroll step in between puts the next row
        // under the pointer.
        const int32 index = menu.IndexOf(chosen);
        EXPECT_TRUE(index == row || index == row + 1) << index << " for " << row;
    }
    // The driver scrolls to a row out of sight as a person would, with the wheel.
    auto result = Show(menu, CxPoint(100, 0));
    EXPECT_TRUE(UIDriver::ChooseMenuItem("Row 150"));
    EXPECT_EQ(menu.ItemAt(150), result.get());
}

// A plain TEST, since the fixture would create and activate an owner.
TEST(UIMenuGoWithoutOwner, NoWindowAndNoActiveWindowReturnsNullAtOnce) {
    ASSERT_EQ(nullptr, UIWindow::ActiveWindow());
    UIMenu menu("One");
    std::atomic<int32> calls{0};
    menu.callback = [&](UIMenuItem*) { ++calls; };
    // Called directly on the test's thread, which works only because Go returns at once here; an
    // opened menu would block the test.
    EXPECT_EQ(nullptr, menu.Go(CxPoint(10, 10)));
    EXPECT_EQ(0, UIMenu::OpenMenuWindows());
    EXPECT_EQ(0, calls.load());
}

TEST_F(UIMenuGo, TheDriverChoosesThroughSubmenus) {
    auto* inner = new UIMenu("Item|Other");
    auto* sub = new UIMenu("Before");
    sub->AddSubmenu("Inner", inner);
    UIMenu menu("Top");
    menu.AddSubmenu("Sub", sub);
    auto result = Show(menu, CxPoint(400, 400));
    // The path names one label per level, joined by ">". "Other" is two submenus down, which Go
    // still finds.
    EXPECT_TRUE(UIDriver::ChooseMenuItem("Sub>Inner>Other"));
    EXPECT_EQ(inner->ItemAt(1), result.get());
    result = Show(menu, CxPoint(400, 400));
    // "Sub" exists but has no "Missing", so the driver reports failure and chooses nothing. Go is
    // still waiting then, and CloseMenus below is what lets result.get() return.
    EXPECT_FALSE(UIDriver::ChooseMenuItem("Sub>Missing", 1));
    CloseMenus();
    EXPECT_EQ(nullptr, result.get());
}

// A second showing reuses the hidden window of the first, with the new menu's size, place and rows: the
// click lands on the row it is aimed at.
TEST_F(UIMenuGo, TheNextShowingReusesTheWindowWithItsOwnSizeAndRows) {
    UIMenu small("One|Two");
    UIMenu large("Alpha|Beta|Gamma|Delta|Epsilon");
    auto first = Show(small, CxPoint(50, 60));
    NativeWindowHeadless* window = WaitForMenuWindow(0);
    ASSERT_NE(nullptr, window);
    Key(window, XK_Escape);
    EXPECT_EQ(nullptr, first.get());
    // The first showing has to be over before the second begins; only a window no longer in use
    // can be taken again.
    ASSERT_TRUE(WaitFor([] { return UIMenu::OpenMenuWindows() == 0; }));

    auto second = Show(large, CxPoint(300, 200));
    NativeWindowHeadless* again = WaitForMenuWindow(0);
    // The same pointer proves the reuse; the checks after it show that place and height come from
    // the new menu and not from the two-row one.
    ASSERT_EQ(window, again) << "the kept window shows the next menu";
    EXPECT_EQ(300, again->ClientFrame().x);
    EXPECT_EQ(200, again->ClientFrame().y);
    EXPECT_EQ(static_cast<int32>(large.WindowHeight()), again->ClientFrame().height);
    Click(again, RowCentre(large, 3));
    UIMenuItem* chosen = second.get();
    ASSERT_NE(nullptr, chosen);
    EXPECT_STREQ("Delta", chosen->Label());
    ASSERT_TRUE(WaitFor([] { return UIMenu::OpenMenuWindows() == 0; }));

    // Asked for past the screen's corner, the kept window stays on the screen its connection shows.
    auto third = Show(large, CxPoint(1900, 1070));
    NativeWindowHeadless* cornered = WaitForMenuWindow(0);
    ASSERT_EQ(window, cornered);
    // The screen size is asked of the window itself, so the expected corner holds for whatever
    // screen the headless platform reports.
    const NativeRect screen = cornered->ScreenFrame();
    EXPECT_EQ(screen.width - static_cast<int32>(large.WindowWidth()), cornered->ClientFrame().x);
    EXPECT_EQ(screen.height - static_cast<int32>(large.WindowHeight()), cornered->ClientFrame().y);
    Click(cornered, RowCentre(large, 1));
    // A shared_future allows get() more than once, so the result can be checked for null before
    // its label is read.
    ASSERT_NE(nullptr, third.get());
    EXPECT_STREQ("Beta", third.get()->Label());
}
