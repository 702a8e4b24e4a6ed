#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "Platform/PngImage.h"
#include "support/NoWindowRunning.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kOuter = 0xFF3A3A3A;
constexpr uint32 kLeft = 0xFF089EFD;
constexpr uint32 kRight = 0xFFE7E4D8;

// A row of two panels inside a panel with 10-pixel insets; the right one takes all spare width.
UIView* NestedPanels() {
    auto* root = new UIPanelView(CxRect(0, 0, 1, 1), "root", kOuter, 0);
    root->SetKind(UIView::kKindRow)->SetSpacing(4)->SetInsets(10, 10, 10, 10);
    auto* left = new UIPanelView(CxRect(0, 0, 1, 1), "left", kLeft, 0);
    left->SetSizeLimits(50, 50, 80, 80, UIView::kWeightFixed, 0);
    auto* right = new UIPanelView(CxRect(0, 0, 1, 1), "right", kRight, 0);
    right->SetSizeLimits(40, 6000, 20, 6000, 1.0f, 0);
    root->AddChildren(left, right);
    return root;
}

// Waits (with a time-out) for a condition that another thread makes true.
NativeWindowHeadless* Headless(UIWindow* window) {
    return dynamic_cast<NativeWindowHeadless*>(window->Native());
}

TEST(UIWindowPaint, NestedPanelsArePresentedAtTheWindowsSizeAndRelaidOutOnResize) {
    ASSERT_TRUE(NoWindowRunning());
    ASSERT_EQ(CurrentWindowSystem(), WindowSystemKind::kHeadless);
    auto* window = new UIWindow(CxRect(40, 30, 240, 130), "panels", "Panels", 1, 0, 0);
    window->SetRootView(NestedPanels());
    window->ResizeTo(200, 100);
    window->Show();
    NativeWindowHeadless* native = Headless(window);
    ASSERT_NE(native, nullptr);
    EXPECT_TRUE(WaitFor([&] { return native->IsVisible(); }));
    EXPECT_EQ(native->Title(), "Panels");
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(
        WaitFor([&] { return native->ClientFrame().width == 200 && native->ClientFrame().height == 100; }));
    ASSERT_TRUE(window->UpdateNow());

    // Back-buffer: at least 1920 x 1408, plus the margin.
    EXPECT_EQ(window->AllocatedWidth(), 2048);
    EXPECT_EQ(window->AllocatedHeight(), 1536);
    EXPECT_EQ(native->PresentedPixel(5, 5), kOuter);
    EXPECT_EQ(native->PresentedPixel(10, 10), kLeft);
    EXPECT_EQ(native->PresentedPixel(59, 89), kLeft);
    EXPECT_EQ(native->PresentedPixel(61, 50), kOuter) << "the spacing between the panels";
    EXPECT_EQ(native->PresentedPixel(64, 50), kRight);
    EXPECT_EQ(native->PresentedPixel(189, 89), kRight);
    EXPECT_EQ(native->PresentedPixel(190, 50), kOuter);

    // The presented image is the back-buffer's client area, pixel for pixel.
    int32 width = 0, height = 0;
    const std::vector<uint32_t> image = native->PresentedImage(&width, &height);
    const CxBufferWindow* back = window->BackBuffer();
    ASSERT_NE(back, nullptr);
    int32 mismatches = 0;
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x)
            mismatches += image[static_cast<size_t>(y * width + x)] != back->PixelAt(CxPoint(x, y));
    EXPECT_EQ(mismatches, 0);

    // The snapshot matches the golden image (VELLATONE_WRITE_GOLDEN=1 writes it anew after a deliberate
    // change of the picture).
    const std::vector<uint8_t> png = native->Snapshot();
    const std::string golden = std::string(VELLATONE_TEST_DATA) + "/windows/NestedPanels.png";
    if (std::getenv("VELLATONE_WRITE_GOLDEN") != nullptr)
        std::ofstream(golden, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::ifstream stored(golden, std::ios::binary);
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(stored)),
                                        std::istreambuf_iterator<char>());
    // The pixels, not the file's bytes: goldens written before the encoder compressed still count.
    std::vector<uint32_t> presented, kept;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), &presented, nullptr, nullptr));
    EXPECT_TRUE(DecodePng(expected.data(), expected.size(), &kept, nullptr, nullptr) && presented == kept)
        << "the presented image differs from " << golden;

    // The user drags the window larger: the right panel takes the new width.
    native->InjectResize(300, 120);
    ASSERT_TRUE(WaitFor([&] { return window->Frame().Width() == 300; }));
    ASSERT_TRUE(window->UpdateNow());
    EXPECT_EQ(native->PresentedPixel(289, 109), kRight);
    EXPECT_EQ(native->PresentedPixel(295, 115), kOuter);
    EXPECT_EQ(window->AllocatedWidth(), 2048) << "a back-buffer that is large enough is kept";

    // The window manager's close request reaches '_QRQ', which ends the window and its threads.
    std::mutex mutex;
    std::condition_variable closed;
    bool asked = false;
    std::pair<std::mutex*, bool*> closeFlag(&mutex, &asked);
    window->AddHandler(
        kQuitRequested,
        [](void* cookie, CxMessage*) {
            auto* flag = static_cast<std::pair<std::mutex*, bool*>*>(cookie);
            std::lock_guard guard(*flag->first);
            *flag->second = true;
            return false; // the test ends the window itself
        },
        &closeFlag);
    native->InjectCloseRequest();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(mutex);
        return asked;
    }));
    window->Quit();
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
    EXPECT_TRUE(NativeWindowHeadless::OpenWindows().empty());
}

TEST(UIWindowPaint, SmallBackBufferOnlyCoversTheClientAreaAndTheMargin) {
    auto* window = new UIWindow(CxRect(0, 0, 800, 600), "menu", "Menu", 1, UIWindow::kFlagSmallBackBuffer, 0);
    window->Show();
    EXPECT_EQ(window->AllocatedWidth(), 928);
    EXPECT_EQ(window->AllocatedHeight(), 728);
    window->Quit();
    auto* large = new UIWindow(CxRect(0, 0, 800, 600), "main", "Main", 1, 0, 0);
    large->Show();
    EXPECT_EQ(large->AllocatedWidth(), 2048);
    EXPECT_EQ(large->AllocatedHeight(), 1536);
    large->Quit();
}

TEST(UIWindowPaint, TwentyWindowsInARowLeaveNoThreadBehind) {
    ASSERT_TRUE(NoWindowRunning());
    for (int32 i = 0; i < 20; ++i) {
        auto* window = new UIWindow(CxRect(0, 0, 120, 80), "w", "W", 1, UIWindow::kFlagSmallBackBuffer, 0);
        window->SetRootView(NestedPanels());
        window->Show();
        ASSERT_TRUE(window->UpdateNow());
        EXPECT_EQ(UIWindow::RunningWindowThreads(), 1);
        window->Quit();
    }
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
    EXPECT_TRUE(NativeWindowHeadless::OpenWindows().empty());
}

// A small window, not shown yet, filled by a panel of the colour role 0xF00000.
UIWindow* RoleWindow(const char* name) {
    auto* window = new UIWindow(CxRect(0, 0, 50, 40), name, name, 1, UIWindow::kFlagSmallBackBuffer, 0);
    auto* root = new UIPanelView(CxRect(0, 0, 50, 40), "root", 0xF00000, 0);
    root->SetSizeLimits(50, 50, 40, 40, 0, 0);
    window->SetRootView(root);
    return window;
}

// A pass that waited in vain for the view lock (another thread kept it past the wait) paints again once
// the lock is free, without a further event to ask for it.
TEST(UIWindowPaint, APaintSkippedForAHeldLockIsDoneOnceTheLockIsFree) {
    ASSERT_TRUE(NoWindowRunning());
    auto* window =
        new UIWindow(CxRect(0, 0, 200, 100), "skipped", "Skipped", 1, UIWindow::kFlagSmallBackBuffer, 0);
    window->SetRootView(NestedPanels());
    window->ResizeTo(200, 100);
    window->Show();
    NativeWindowHeadless* native = Headless(window);
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(WaitFor([&] { return !window->HasPendingPaint(); }));
    const int32 presents = native->PresentCount();
    ASSERT_TRUE(window->LockViews());
    const int32 skipped = window->SkippedDrawings();
    window->InvalidateAll();
    const bool gaveUp = WaitFor([&] { return window->SkippedDrawings() > skipped; });
    window->UnlockViews();
    ASSERT_TRUE(gaveUp);
    EXPECT_TRUE(WaitFor([&] { return native->PresentCount() > presents && !window->HasPendingPaint(); }));
    window->Quit();
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

// UpdateNow says the window is painted: while another thread keeps the view lock past the paint's wait,
// it waits on until the paint that follows the lock's release has been presented.
TEST(UIWindowPaint, UpdateNowReturnsOnlyOnceAPaintSkippedForAHeldLockIsDone) {
    ASSERT_TRUE(NoWindowRunning());
    auto* window =
        new UIWindow(CxRect(0, 0, 200, 100), "update", "Update", 1, UIWindow::kFlagSmallBackBuffer, 0);
    window->SetRootView(NestedPanels());
    window->ResizeTo(200, 100);
    window->Show();
    NativeWindowHeadless* native = Headless(window);
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(WaitFor([&] { return !window->HasPendingPaint(); }));
    const int32 presents = native->PresentCount();
    ASSERT_TRUE(window->LockViews());
    const int32 skipped = window->SkippedDrawings();
    window->InvalidateAll();
    std::atomic<bool> returned{false};
    bool updated = false;
    int32 presentsOnReturn = 0;
    std::thread updater([&] {
        updated = window->UpdateNow();
        presentsOnReturn = native->PresentCount();
        returned.store(true);
    });
    // Two passes gave up on the lock: the request's own and the retry after it.
    const bool gaveUp = WaitFor([&] { return window->SkippedDrawings() >= skipped + 2; });
    const bool returnedWhileHeld = returned.load();
    window->UnlockViews();
    updater.join();
    ASSERT_TRUE(gaveUp);
    EXPECT_FALSE(returnedWhileHeld);
    EXPECT_TRUE(updated);
    EXPECT_GT(presentsOnReturn, presents);
    window->Quit();
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

// A panel whose drawing, once armed, keeps the window thread until it is freed: a window busy painting.
class BusyPanel : public UIPanelView {
public:
    BusyPanel() : UIPanelView(CxRect(0, 0, 200, 100), "busy", kOuter, 0) {}
    void Draw(CxBufferWindow& target, CxRect area) override {
        std::unique_lock lock(mutex);
        if (armed) {
            busy = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return free; });
            armed = false;
        }
        lock.unlock();
        UIPanelView::Draw(target, area);
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false, busy = false, free = false;
};

// A caller waiting for a paint that a busy window thread has not got to is let go as soon as the window
// closes, instead of hanging on until the thread is free (or the wait's end).
TEST(UIWindowPaint, UpdateNowReturnsOnceTheWindowClosesWhileItsThreadIsBusy) {
    ASSERT_TRUE(NoWindowRunning());
    auto* window = new UIWindow(CxRect(0, 0, 200, 100), "busy", "Busy", 1, 0, 0);
    auto* panel = new BusyPanel;
    window->SetRootView(panel);
    window->Show();
    ASSERT_TRUE(window->UpdateNow());
    {
        std::lock_guard lock(panel->mutex);
        panel->armed = true;
    }
    window->InvalidateAll();
    {
        std::unique_lock lock(panel->mutex);
        ASSERT_TRUE(panel->changed.wait_for(lock, std::chrono::seconds(10), [&] { return panel->busy; }));
    }
    std::packaged_task<bool()> update([window] { return window->UpdateNow(); });
    std::future<bool> updated = update.get_future();
    std::thread updater(std::move(update));
    // Quitting waits for the window thread, which is still busy.
    std::thread closer([window] { window->Quit(); });
    const bool returned = updated.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    {
        // Notified under the lock: once free, the closing window may free the panel at once.
        std::lock_guard lock(panel->mutex);
        panel->free = true;
        panel->changed.notify_all();
    }
    updater.join();
    closer.join();
    EXPECT_TRUE(returned) << "the close ends the wait";
    EXPECT_FALSE(updated.get()) << "a closing window painted nothing for its caller";
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

// A caller that holds the view lock itself is not kept waiting for a paint that cannot happen before it
// lets go: the paint follows the release.
TEST(UIWindowPaint, UpdateNowUnderTheCallersOwnViewLockDoesNotWaitAndThePaintFollows) {
    ASSERT_TRUE(NoWindowRunning());
    auto* window = new UIWindow(CxRect(0, 0, 200, 100), "held", "Held", 1, 0, 0);
    window->SetRootView(NestedPanels());
    window->Show();
    NativeWindowHeadless* native = Headless(window);
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(window->UpdateNow());
    const int32 presents = native->PresentCount();
    std::packaged_task<bool()> update([window] {
        if (!window->LockViews())
            return true;
        window->InvalidateAll();
        const bool painted = window->UpdateNow();
        window->UnlockViews();
        return painted;
    });
    std::future<bool> updated = update.get_future();
    std::thread updater(std::move(update));
    const bool returned = updated.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    updater.join();
    EXPECT_TRUE(returned) << "no wait for a paint the caller's own lock holds back";
    EXPECT_FALSE(updated.get());
    EXPECT_TRUE(WaitFor([&] { return native->PresentCount() > presents && !window->HasPendingPaint(); }));
    window->Quit();
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

TEST(UIWindowPaint, PanelRolesFollowTheColourManagerAtTheNextRepaint) {
    ColorManager manager;
    manager.BuildScheme();
    ColorManager::Install(&manager);
    UIWindow* window = RoleWindow("roles");
    window->Show();
    ASSERT_TRUE(window->UpdateNow());
    NativeWindowHeadless* native = Headless(window);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->PresentedPixel(10, 10), 0xFF3A3A3Au) << "the dark scheme's window background";
    manager.SetRoleValue(0xF00000, 0xFF102030);
    window->InvalidateAll();
    ASSERT_TRUE(window->UpdateNow());
    EXPECT_EQ(native->PresentedPixel(10, 10), 0xFF102030u);
    window->Quit();
    ColorManager::Install(nullptr);
}

TEST(UIWindowPaint, WorkAfterTheNextPresentSeesTheChangePresentedAndRunsOnce) {
    ColorManager manager;
    manager.BuildScheme();
    ColorManager::Install(&manager);
    UIWindow* window = RoleWindow("after");
    // Not shown yet, so no window thread: the task runs at once, on the caller.
    std::thread::id ranOn;
    window->AfterNextPresent([&] { ranOn = std::this_thread::get_id(); });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    window->Show();
    ASSERT_TRUE(window->UpdateNow());
    NativeWindowHeadless* native = Headless(window);
    ASSERT_NE(native, nullptr);
    manager.SetRoleValue(0xF00000, 0xFF405060);
    window->InvalidateAll();
    std::mutex mutex;
    std::vector<uint32> seen;
    std::vector<std::thread::id> threads;
    for (int32 i = 0; i < 2; ++i)
        window->AfterNextPresent([&, i] {
            std::lock_guard guard(mutex);
            seen.push_back(uint32(i) << 28 | (native->PresentedPixel(10, 10) & 0xFFFFFFu));
            threads.push_back(std::this_thread::get_id());
        });
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(mutex);
        return seen.size() == 2;
    }));
    ASSERT_TRUE(window->UpdateNow());
    {
        std::lock_guard guard(mutex);
        // In order, each once, both after the new colour was on the screen, on the window thread.
        EXPECT_EQ(seen, (std::vector<uint32>{0x405060u, 0x10405060u}));
        EXPECT_NE(threads[0], std::this_thread::get_id());
    }
    window->Quit();
    ColorManager::Install(nullptr);
}

} // namespace
