// A menu on a real X server (a private Xvfb, no window manager): its window is placed by the program
// alone and holds the pointer and keyboard grab while it is open.
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace {

// Opens menus on a private X server and looks at them from outside, through the id of their
// window. Go blocks until the menu closes, so it runs on a second thread while the test thread
// finds the window, checks it and ends the menu with a close request. The id is 0 until a menu
// window exists natively, which is why each test waits for another value before it asks the server
// anything. Only the id leaves the session's callback, so no window pointer is used after it.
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
    // Declared after the server, so it is destroyed first and the server is still there at that
    // moment.
    OnXDisplay onX(server);
    auto* owner =
        new UIWindow(CxRect(100, 100, 400, 300), "owner", "Owner", 1, UIWindow::kFlagSmallBackBuffer, 0);
    owner->SetRootView(new UIPanelView(CxRect(0, 0, 300, 200), "root", 0xFF202020, 0));
    owner->Show();
    // The reading before the menu opens: without it, the later check could not tell the menu's
    // grab from one that was there already.
    EXPECT_FALSE(NativeWindowX11::PointerGrabbedElsewhere());

    UIMenu menu("Cut|Copy|-|Paste");
    // The future comes after the menu on purpose: its destructor waits for Go to return, so the
    // menu outlives the call that uses it.
    auto result = std::async(std::launch::async, [&] { return menu.Go(CxPoint(150, 150), owner); });
    ASSERT_TRUE(WaitFor([] { return FirstMenuWindowId() != 0; }));
    const unsigned long id = FirstMenuWindowId();
    EXPECT_TRUE(NativeWindowX11::IsOverrideRedirect(id));
    // The probes are asked only once both grabs are in: a probe between the two would take the keyboard
    // first and make the menu try again.
    ASSERT_TRUE(WaitFor([] {
        bool held = false;
        UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
            // The list can be empty and a window can lack its native part while the menu is still
            // opening; both count as not held yet.
            held = !windows.empty() && windows[0]->Native() != nullptr &&
                   static_cast<NativeWindowX11*>(windows[0]->Native())->GrabHeld();
        });
        return held;
    }));
    EXPECT_TRUE(NativeWindowX11::PointerGrabbedElsewhere());
    EXPECT_TRUE(NativeWindowX11::KeyboardGrabbedElsewhere());
    // The owner stays an ordinary window; only the menu bypasses a window manager.
    EXPECT_FALSE(NativeWindowX11::IsOverrideRedirect(
        owner->Native() != nullptr ? static_cast<NativeWindowX11*>(owner->Native())->WindowId() : 0));

    // A close request reaches the menu like Escape: dismissed, and the grab is given back.
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(id));
    // Go has to end within ten seconds of the close request, and null is its result for a menu
    // closed without a choice.
    ASSERT_EQ(std::future_status::ready, result.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(nullptr, result.get());
    EXPECT_TRUE(WaitFor([] { return !NativeWindowX11::PointerGrabbedElsewhere(); }));
    EXPECT_EQ(0, UIMenu::OpenMenuWindows());
    owner->Quit();
}

TEST(UIMenuX11, AMenuAtTheScreensCornerOpensWhollyOnIt) {
    XvfbServer server;
    ASSERT_FALSE(server.Display().empty());
    OnXDisplay onX(server);
    auto* owner =
        new UIWindow(CxRect(100, 100, 400, 300), "owner", "Owner", 1, UIWindow::kFlagSmallBackBuffer, 0);
    owner->SetRootView(new UIPanelView(CxRect(0, 0, 300, 200), "root", 0xFF202020, 0));
    owner->Show();

    UIMenu menu("Cut|Copy|-|Paste");
    const NativeRect screen = NativeWindowX11::RootFrame();
    // The point lies 5 pixels from the right and bottom edges, too close for the menu to fit. It
    // has to move back until it ends at the edge: on a screen 1000 wide, a menu 120 wide would
    // start at 880 instead of 995.
    const CxPoint corner(static_cast<float>(screen.width - 5), static_cast<float>(screen.height - 5));
    auto result = std::async(std::launch::async, [&] { return menu.Go(corner, owner); });
    ASSERT_TRUE(WaitFor([] { return FirstMenuWindowId() != 0; }));
    const unsigned long id = FirstMenuWindowId();
    // The frame is looked up by window id, so what is compared is where the window ended up and
    // not where the menu meant to put it.
    const NativeRect frame = NativeWindowX11::ServerFrame(id);
    EXPECT_EQ(screen.width - static_cast<int32_t>(menu.WindowWidth()), frame.x);
    EXPECT_EQ(screen.height - static_cast<int32_t>(menu.WindowHeight()), frame.y);
    EXPECT_EQ(static_cast<int32_t>(menu.WindowWidth()), frame.width);

    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(id));
    EXPECT_EQ(nullptr, result.get());
    owner->Quit();
}

TEST(UIMenuX11, AMenuAsAPersonSeesIt) {
    XvfbServer server;
    ASSERT_FALSE(server.Display().empty());
    OnXDisplay onX(server);
    // The picture is compared with a stored one, so the font engine starts afresh and "system" is
    // tied to one built-in face; text drawn in another face would not match.
    CxFontEngine::ResetInstance();
    CxFontEngine* engine = CxFontEngine::Instance();
    engine->LoadBuiltinFaces();
    engine->RegisterFunction("system", "Roboto");
    auto* owner =
        new UIWindow(CxRect(100, 100, 400, 300), "owner", "Owner", 1, UIWindow::kFlagSmallBackBuffer, 0);
    owner->SetRootView(new UIPanelView(CxRect(0, 0, 300, 200), "root", 0xFF202020, 0));
    owner->Show();

    UIMenu menu("Cut|Copy|-|-Paste special");
    // Inserted at index 0, this item moves the others down, so index 1 marked below is Cut. The
    // picture then has a shortcut, a check mark, a separator, a disabled item and a submenu.
    menu.AddItem(new UIMenuItem("Play from here", 0u, ' ', UIMenuItem::kControl | UIMenuItem::kShift), 0);
    menu.ItemAt(1)->SetMarked(true);
    menu.AddSubmenu("Rock && Roll", new UIMenu("Inner"));
    auto result = std::async(std::launch::async, [&] { return menu.Go(CxPoint(150, 150), owner); });
    ASSERT_TRUE(WaitFor([] { return FirstMenuWindowId() != 0; }));
    const unsigned long id = FirstMenuWindowId();
    ASSERT_TRUE(WaitFor([] { return NativeWindowX11::PointerGrabbedElsewhere(); }));
    TempFolder folder;
    Screenshot shot;
    bool taken = false;
    // The first present may still be on its way to the server.
    WaitFor([&] {
        // The pixel tested is the second one of the second row; anything but 0 there means that
        // the menu has been drawn. The width is checked first, so an empty shot is never indexed.
        taken = TakeScreenshot(server.Display(), id, folder.Path() + "/menu.xwd", shot) && shot.width > 0 &&
                shot.pixels[static_cast<size_t>(shot.width) + 1] != 0;
        return taken;
    });
    ASSERT_TRUE(taken);
    EXPECT_EQ(static_cast<int32_t>(menu.WindowWidth()), shot.width);
    EXPECT_EQ(static_cast<int32_t>(menu.WindowHeight()), shot.height);
    // An empty string means no difference; otherwise the text says what differs.
    EXPECT_EQ("", CompareWithGolden("menu", shot));

    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(id));
    EXPECT_EQ(nullptr, result.get());
    owner->Quit();
    // The engine is shared by the whole process, so the faces set up here must not stay for later
    // tests.
    CxFontEngine::ResetInstance();
}
