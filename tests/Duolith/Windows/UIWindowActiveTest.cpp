// The process-wide active window, moves and resizes a window manager may refuse, the screen frame and
// coordinate conversion, on headless windows.
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/ScreenFrame.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// The root starts at 0, 0 because it lies in the window's client area, while frame is on the
// screen. The tests end the returned window with Quit and never delete it.
UIWindow* ShownWindow(const char* name, const CxRect& frame) {
    auto* window = new UIWindow(frame, name, name, 1, UIWindow::kFlagSmallBackBuffer, 0);
    auto* root = new UIPanelView(CxRect(0, 0, frame.Width(), frame.Height()), "root", 0xFF202020, 0);
    root->SetPreferredSize(frame.Width(), frame.Height());
    window->SetRootView(root);
    window->Show();
    // A leaf root prefers its minimum: the window takes its size here.
    window->ResizeTo(frame.Width(), frame.Height());
    window->UpdateNow();
    return window;
}

// Gives null when the native window is not a headless one.
NativeWindowHeadless* Headless(UIWindow* window) {
    return dynamic_cast<NativeWindowHeadless*>(window->Native());
}

} // namespace

TEST(UIWindowActive, ActivationSetsTheActiveWindowAndLosingItOrQuittingClearsIt) {
    UIWindow* first = ShownWindow("first", CxRect(0, 0, 50, 40));
    UIWindow* second = ShownWindow("second", CxRect(100, 0, 150, 40));
    first->Activate();
    ASSERT_TRUE(WaitFor([&] { return UIWindow::ActiveWindow() == first; }));
    second->Activate();
    ASSERT_TRUE(WaitFor([&] { return UIWindow::ActiveWindow() == second; }));
    // The first window's late loss of the focus does not clear the second's.
    ASSERT_TRUE(WaitFor([&] { return Headless(first)->PendingEvents() == 0; }));
    EXPECT_EQ(second, UIWindow::ActiveWindow());
    UIWindow* seen = nullptr;
    EXPECT_TRUE(UIWindow::WithActiveWindow([&](UIWindow* window) { seen = window; }));
    EXPECT_EQ(second, seen);

    // No other window takes over the focus here, so the active window becomes null instead of
    // moving back to first.
    Headless(second)->InjectActivation(false);
    ASSERT_TRUE(WaitFor([&] { return UIWindow::ActiveWindow() == nullptr; }));
    // With no active window the function must not run at all: a call would reach ADD_FAILURE.
    EXPECT_FALSE(UIWindow::WithActiveWindow([](UIWindow*) { ADD_FAILURE(); }));

    first->Activate();
    ASSERT_TRUE(WaitFor([&] { return UIWindow::ActiveWindow() == first; }));
    // The next check does not wait, so the active window must be cleared by the time Quit returns.
    first->Quit();
    EXPECT_EQ(nullptr, UIWindow::ActiveWindow());
    second->Quit();
}

TEST(UIWindowActive, MovesAndResizesFollowWhatTheWindowManagerAllows) {
    UIWindow* window = ShownWindow("geometry", CxRect(10, 20, 110, 70));
    NativeWindowHeadless* native = Headless(window);
    ASSERT_NE(nullptr, native);

    // While geometry is refused, neither the frame nor the root may take the requested values: the
    // root stays 110 - 10 = 100 wide, not 400.
    native->RefuseGeometry(true);
    window->MoveTo(CxPoint(300, 200));
    window->ResizeTo(400, 300);
    ASSERT_TRUE(window->UpdateNow());
    EXPECT_EQ(CxRect(10, 20, 110, 70), window->Frame());
    EXPECT_FLOAT_EQ(100, window->RootView()->Frame().Width());

    native->RefuseGeometry(false);
    // Fractions are cut, not rounded: the corner becomes 300, 200 and the size 300 x 200, so the
    // right edge is 600 and the bottom 400.
    window->MoveTo(CxPoint(300.8f, 200.2f));
    window->ResizeTo(300.7f, 200.2f);
    ASSERT_TRUE(window->UpdateNow());
    EXPECT_EQ(CxRect(300, 200, 600, 400), window->Frame());
    EXPECT_FLOAT_EQ(300, window->RootView()->Frame().Width());
    // The sum is cut as well: 300 + 5.9 = 305.9 gives 305, where rounding would give 306.
    EXPECT_EQ(CxPoint(305, 210), window->ConvertToScreen(CxPoint(5.9f, 10.2f)));
    EXPECT_EQ(CxRect(301, 202, 311, 222), window->ConvertRectToScreen(CxRect(1, 2, 11, 22)));
    window->Quit();
}

TEST(UIWindowActive, TheScreenFrameIsTheWholeHeadlessScreen) {
    EXPECT_EQ(CxRect(0, 0, 1920, 1080), GetScreenFrame());
}
