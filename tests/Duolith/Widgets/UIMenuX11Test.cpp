// A menu on a real X server (a private Xvfb, no window manager): its window is placed by the program
// alone and holds the pointer and keyboard grab while it is open.
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

template <typename Condition> bool WaitFor(Condition condition, int seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Switches the process to the X display for one test, and back to the headless system afterwards.
struct OnX {
    explicit OnX(const XvfbServer& server) {
        setenv("DISPLAY", server.Display().c_str(), 1);
        unsetenv("VELLATONE_PLATFORM");
        ResetWindowSystem();
    }
    ~OnX() {
        unsetenv("DISPLAY");
        setenv("VELLATONE_PLATFORM", "headless", 1);
        ResetWindowSystem();
    }
};

unsigned long FirstMenuWindowId() {
    unsigned long id = 0;
    UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
        if (!windows.empty() && windows[0]->Native() != nullptr)
            id = static_cast<NativeWindowX11*>(windows[0]->Native())->WindowId();
    });
    return id;
}

} // namespace

TEST(UIMenuX11, TheMenuWindowIsOverrideRedirectAndHoldsTheGrab) {
    XvfbServer server;
    ASSERT_FALSE(server.Display().empty());
    OnX onX(server);
    auto* owner =
        new UIWindow(CxRect(100, 100, 400, 300), "owner", "Owner", 1, UIWindow::kFlagSmallBackBuffer, 0);
    owner->SetRootView(new UIPanelView(CxRect(0, 0, 300, 200), "root", 0xFF202020, 0));
    owner->Show();
    EXPECT_FALSE(NativeWindowX11::PointerGrabbedElsewhere());

    UIMenu menu("Cut|Copy|-|Paste");
    auto result = std::async(std::launch::async, [&] { return menu.Go(CxPoint(150, 150), owner); });
    ASSERT_TRUE(WaitFor([] { return FirstMenuWindowId() != 0; }));
    const unsigned long id = FirstMenuWindowId();
    EXPECT_TRUE(NativeWindowX11::IsOverrideRedirect(id));
    ASSERT_TRUE(WaitFor([] { return NativeWindowX11::PointerGrabbedElsewhere(); }));
    EXPECT_TRUE(NativeWindowX11::KeyboardGrabbedElsewhere());
    EXPECT_FALSE(NativeWindowX11::IsOverrideRedirect(
        owner->Native() != nullptr ? static_cast<NativeWindowX11*>(owner->Native())->WindowId() : 0));

    // A close request reaches the menu like Escape: dismissed, and the grab is given back.
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(id));
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(nullptr, result.get());
    EXPECT_TRUE(WaitFor([] { return !NativeWindowX11::PointerGrabbedElsewhere(); }));
    EXPECT_EQ(0, UIMenu::OpenMenuWindows());
    owner->Quit();
}
