// Windows on a real X server (a private Xvfb): what the server shows, read back with its own screenshot
// tool (xwd), is the window's back-buffer pixel for pixel.
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Widgets/ScreenFrame.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

// X's headers last: their macros would clash with the toolkit's names.
#include "support/XTestInput.h"

namespace {

// Pixels where the screenshot and the back-buffer's client area differ (-1 for another size).
int32 Differences(const Screenshot& shot, UIWindow* window) {
    std::lock_guard guard(window->ViewLock());
    const CxBufferWindow* back = window->BackBuffer();
    const CxRect bounds = window->Bounds();
    if (back == nullptr || shot.width != int32(bounds.Width()) || shot.height != int32(bounds.Height()))
        return -1;
    int32 different = 0;
    for (int32 y = 0; y < shot.height; ++y)
        for (int32 x = 0; x < shot.width; ++x)
            if ((back->PixelAt(CxPoint(float(x), float(y))) & 0xFFFFFF) !=
                shot.pixels[size_t(y * shot.width + x)])
                ++different;
    return different;
}

UIView* NestedPanels() {
    auto* root = new UIPanelView(CxRect(0, 0, 1, 1), "root", 0xFF3A3A3A, 0);
    root->SetKind(UIView::kKindRow)->SetSpacing(4)->SetInsets(10, 10, 10, 10);
    auto* left = new UIPanelView(CxRect(0, 0, 1, 1), "left", 0xFF089EFD, 0);
    left->SetSizeLimits(50, 50, 80, 80, UIView::kWeightFixed, 0);
    auto* inner = new UIPanelView(CxRect(0, 0, 1, 1), "inner", 0xFFE7E4D8, 0);
    inner->SetKind(UIView::kKindColumn)->SetInsets(6, 6, 6, 6)->SetSizeLimits(40, 6000, 20, 6000, 1.0f, 0);
    auto* deepest = new UIPanelView(CxRect(0, 0, 1, 1), "deepest", 0xFFB00020, 0);
    deepest->SetSizeLimits(10, 6000, 10, 6000, 1.0f, 0);
    inner->AddChild(deepest);
    root->AddChildren(left, inner);
    return root;
}

class UIWindowX11 : public ::testing::TestWithParam<bool> {};

TEST_P(UIWindowX11, NestedPanelsOnTheServerAreTheBackBufferThroughResizeExposeAndClose) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    OnXDisplay x(server, GetParam());
    ASSERT_EQ(WindowSystemKind::kX11, CurrentWindowSystem());
    TempFolder folder;
    const std::string file = folder.Path() + "/shot.xwd";

    auto* window = new UIWindow(CxRect(40, 30, 240, 130), "panels", "Panels", 1, 0, 0);
    // Ends the window before the server goes, also when an assertion ends the test early.
    struct Ending {
        UIWindow*& window;
        ~Ending() {
            if (window != nullptr)
                window->Quit();
        }
    } ending{window};
    std::atomic<int32> closeRequests{0};
    window->AddHandler(
        kQuitRequested,
        [](void* cookie, CxMessage*) {
            // Refused: the test ends the window itself.
            static_cast<std::atomic<int32>*>(cookie)->fetch_add(1);
            return false;
        },
        &closeRequests);
    window->SetRootView(NestedPanels());
    window->Show();
    window->ResizeTo(200, 100);
    // The native window's report of its new size reaches the window's frame (the native one is its thread's).
    ASSERT_TRUE(WaitFor([&] { return window->Frame().Width() == 200; }));
    ASSERT_TRUE(window->UpdateNow());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(!GetParam(), native->UsesSharedMemory());

    // Opens at its size and shows exactly the back-buffer (polled: the server draws asynchronously).
    Screenshot shot;
    auto matches = [&] {
        return TakeScreenshot(server.Display(), native->WindowId(), file, shot) &&
               Differences(shot, window) == 0;
    };
    ASSERT_TRUE(WaitFor(matches)) << "differences: " << Differences(shot, window);
    EXPECT_EQ(200, shot.width);
    EXPECT_EQ(100, shot.height);
    EXPECT_EQ(0x3A3A3Au, shot.pixels[5 * 200 + 5]);
    EXPECT_EQ(0x089EFDu, shot.pixels[20 * 200 + 20]);
    // Both ways of presenting show one picture.
    EXPECT_EQ("", CompareWithGolden("nested-panels", shot));

    // A resize lays the tree out again: the inner panel takes the new width.
    UIView* inner = window->RootView()->FindChild("inner");
    const float innerRight = inner->Frame().right;
    window->ResizeTo(300, 140);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(window->ViewLock());
        return inner->Frame().right >= innerRight + 60 && inner->Frame().bottom == 130;
    })) << inner->Frame().left
        << " " << inner->Frame().top << " " << inner->Frame().right << " " << inner->Frame().bottom
        << " window " << window->Bounds().Width() << "x" << window->Bounds().Height();
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(WaitFor(matches)) << "after the resize: " << Differences(shot, window);
    EXPECT_EQ(300, shot.width);
    EXPECT_EQ(0xB00020u, shot.pixels[100 * 300 + 200]);

    // Unmapped, the server forgets the pixels; mapped again, the expose brings them back.
    window->Hide();
    window->Show();
    ASSERT_TRUE(WaitFor(matches)) << "after the expose: " << Differences(shot, window);

    // The window manager's close request reaches the window's quit-request handlers.
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    EXPECT_TRUE(WaitFor([&] { return closeRequests.load() == 1; }));
    window->Quit();
    window = nullptr;
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Presenting, UIWindowX11, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PutImage" : "SharedMemory"; });

TEST(UIWindowX11Clients, TwentyWindowsLeaveNoConnectionOrThreadBehind) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    OnXDisplay x(server, false);
    ASSERT_EQ(WindowSystemKind::kX11, CurrentWindowSystem());
    auto openAndClose = [] {
        auto* window = new UIWindow(CxRect(0, 0, 160, 90), "w", "W", 1, UIWindow::kFlagSmallBackBuffer, 0);
        window->SetRootView(NestedPanels());
        window->Show();
        const bool painted = window->UpdateNow();
        CxPoint pointer;
        window->GetMouse(&pointer, nullptr); // opens the process-wide pointer connection once
        window->Quit();
        return painted;
    };
    // The first window also opens what the process keeps for every later one.
    ASSERT_TRUE(openAndClose());
    const int before = server.ClientSockets();
    ASSERT_GT(before, 0);
    for (int32 i = 0; i < 20; ++i)
        ASSERT_TRUE(openAndClose()) << "window " << i;
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
    // The server closes a connection when it notices the client left: wait for it. The count may end
    // below the first one, which can still hold a connection that was already closing (the display
    // probe's, the first window's); a leak would leave up to twenty more.
    EXPECT_TRUE(WaitFor([&] { return server.ClientSockets() <= before; }))
        << server.ClientSockets() << " sockets, " << before << " before";
}

} // namespace

TEST(UIWindowX11Geometry, MovesFollowTheServerAndTheScreenFrameIsTheRootWindow) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    OnXDisplay x(server, false);
    ASSERT_EQ(WindowSystemKind::kX11, CurrentWindowSystem());
    // The private server's screen, not the headless one.
    EXPECT_EQ(CxRect(0, 0, 1280, 1024), GetScreenFrame());
    auto* window =
        new UIWindow(CxRect(10, 20, 170, 110), "moved", "Moved", 1, UIWindow::kFlagSmallBackBuffer, 0);
    window->SetRootView(NestedPanels());
    window->Show();
    ASSERT_TRUE(window->UpdateNow());
    // Without a window manager the server carries the move out and reports it.
    window->MoveTo(CxPoint(300.6f, 200.2f));
    EXPECT_TRUE(WaitFor([&] { return window->Frame().left == 300 && window->Frame().top == 200; }))
        << window->Frame().left << "," << window->Frame().top;
    EXPECT_EQ(CxPoint(305, 207), window->ConvertToScreen(CxPoint(5, 7)));
    window->Quit();
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

// Keys typed through the server's XTEST extension, as fast as a program types them: Ctrl is up again by
// the time the window reads the key, and the key still says Ctrl.
TEST(UIWindowX11Keys, AQuickCtrlKeyKeepsItsCtrl) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    XTestInput input(server.Display());
    if (!input.Available())
        GTEST_SKIP() << "the X server has no XTEST extension";
    OnXDisplay x(server, false);
    auto* window =
        new UIWindow(CxRect(10, 20, 170, 110), "keys", "Keys", 1, UIWindow::kFlagSmallBackBuffer, 0);
    window->SetRootView(NestedPanels());
    struct Seen {
        std::mutex mutex;
        std::vector<std::pair<int32, int32>> keys;
        static bool Record(void* cookie, CxMessage* message) {
            auto* self = static_cast<Seen*>(cookie);
            int32 key = 0, modifiers = 0;
            message->FindInt32("key", &key);
            message->FindInt32("modifiers", &modifiers);
            std::lock_guard guard(self->mutex);
            self->keys.emplace_back(key, modifiers);
            return true;
        }
    } seen;
    window->AddHandler(kKeyDownMessage, &Seen::Record, &seen);
    window->Show();
    ASSERT_TRUE(window->UpdateNow());
    // Keys go where the pointer is while nothing holds the focus.
    input.MoveTo(window, CxPoint(40, 40));
    ASSERT_TRUE(input.Key(XK_z, ControlMask));
    ASSERT_TRUE(input.Key(XK_z));
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(seen.mutex);
        return seen.keys.size() == 2;
    }));
    {
        std::lock_guard guard(seen.mutex);
        EXPECT_EQ('Z', seen.keys[0].first);
        EXPECT_EQ(kModifierControl, uint32(seen.keys[0].second) & kModifierControl);
        EXPECT_EQ(0u, uint32(seen.keys[1].second) & kModifierControl);
    }
    window->Quit();
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}
