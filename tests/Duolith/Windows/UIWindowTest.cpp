#include "Duolith/Windows/UIWindow.h"

#include "Duolith/Views/UIView.h"
#include "Duolith/Views/ViewConstruct.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(UIWindow, RootViewSizesTheWindow) {
    auto* window = new UIWindow(CxRect(100, 100, 200, 200), "win", "Title", 1, 0, 0);
    UIView* root = ViewConstruct(UIView::kKindRow, "root", 0, 0);
    root->SetSpacing(0);
    UIView* leaf = new UIView(CxRect(5, 5, 6, 6), "leaf", 0, 40, 40, 30, 30, 0, 0);
    root->AddChild(leaf);
    root->MoveTo(CxPoint(7, 9), false);
    window->SetRootView(root, 0, 1, 0);

    EXPECT_EQ(root, window->RootView());
    EXPECT_EQ(window, leaf->Window()); // the whole tree is attached
    EXPECT_FLOAT_EQ(0, root->Frame().left);
    EXPECT_FLOAT_EQ(0, root->Frame().top);
    EXPECT_FLOAT_EQ(40, root->Frame().Width());
    EXPECT_FLOAT_EQ(30, root->Frame().Height());
    EXPECT_EQ(CxRect(100, 100, 140, 130), window->Frame());
    window->MoveTo(CxPoint(300, 200));
    EXPECT_EQ(CxRect(300, 200, 340, 230), window->Frame());

    window->SetRootView(ViewConstruct(UIView::kKindRow, "other", 0, 0)); // the old tree is deleted
    window->Quit(); // never shown: deletes the window at once
}

// Moves and size changes reach the looper only in windows that ask for them, and only when something
// changed.
TEST(UIWindow, WindowsThatAskHearOfTheirMovesAndSizeChanges) {
    struct Heard {
        std::mutex mutex;
        std::vector<std::string> notices;
        void Add(std::string notice) {
            std::lock_guard guard(mutex);
            notices.push_back(std::move(notice));
        }
        std::vector<std::string> Get() {
            std::lock_guard guard(mutex);
            return notices;
        }
    };
    struct Case {
        uint32 flags;
        bool moves;
        bool sizes;
    };
    const Case cases[] = {
        {0, false, false},
        {UIWindow::kFlagPostMoves, true, false},
        {UIWindow::kFlagPassMoves, true, false},
        {UIWindow::kFlagPassSizes, false, true},
        {UIWindow::kFlagPostMoves | UIWindow::kFlagPassSizes, true, true},
    };
    for (const Case& c : cases) {
        auto* window = new UIWindow(CxRect(10, 10, 50, 50), "noticed", "T", 1, c.flags, 0);
        window->SetRootView(new UIView(CxRect(0, 0, 40, 40), "root", 0, 10, 10, 2000, 2000, 0, 0));
        Heard heard;
        window->AddHandler(
            kWindowMovedMessage,
            [](void* cookie, CxMessage* message) {
                CxPoint p;
                message->FindPoint("position", &p);
                static_cast<Heard*>(cookie)->Add("moved " + std::to_string(int(p.x)) + "," +
                                                 std::to_string(int(p.y)));
                return true;
            },
            &heard);
        window->AddHandler(
            kWindowResizedMessage,
            [](void* cookie, CxMessage* message) {
                int32 width = 0, height = 0;
                message->FindInt32("width", &width);
                message->FindInt32("height", &height);
                static_cast<Heard*>(cookie)->Add("resized " + std::to_string(width) + "x" +
                                                 std::to_string(height));
                return true;
            },
            &heard);
        window->Show();
        window->MoveTo(CxPoint(30, 40));
        window->MoveTo(CxPoint(30, 40));
        window->ResizeTo(70, 60);
        window->ResizeTo(70, 60);
        // A marker posted last arrives after every notice the window posted before it.
        std::atomic<bool> marked{false};
        constexpr uint32 kMarker = 0x6D61726B;
        window->AddHandler(
            kMarker,
            [](void* cookie, CxMessage*) {
                static_cast<std::atomic<bool>*>(cookie)->store(true);
                return true;
            },
            &marked);
        ASSERT_TRUE(WaitFor([&] { return window->Frame() == CxRect(30, 40, 100, 100); }));
        std::vector<std::string> expected;
        if (c.moves)
            expected.push_back("moved 30,40");
        if (c.sizes)
            expected.push_back("resized 70x60");
        // The frame changes before its notice is posted: wait for the notices, then let the marker show
        // that no second one follows.
        EXPECT_TRUE(WaitFor([&] { return heard.Get().size() >= expected.size(); })) << std::hex << c.flags;
        window->PostWhat(kMarker);
        ASSERT_TRUE(WaitFor([&] { return marked.load(); }));
        EXPECT_EQ(expected, heard.Get()) << std::hex << c.flags;
        window->Quit();
    }
}

TEST(UIWindow, ARebuiltRootTakesTheWindowsSizeWithinItsLimits) {
    auto* window = new UIWindow(CxRect(100, 100, 400, 300), "win", "Title", 1, 0, 0);
    // Content that would prefer 40 x 30 fills the window; one that needs more height than the window has
    // keeps its minimum, its top at the window's top.
    UIView* root = ViewConstruct(UIView::kKindRow, "root", 0, 0);
    root->AddChild(new UIView(CxRect(0, 0, 1, 1), "leaf", 0, 40, 6000, 30, 6000, 1.0f, 0));
    window->ReplaceRootView(root);
    EXPECT_EQ(CxRect(100, 100, 400, 300), window->Frame());
    EXPECT_EQ(CxRect(0, 0, 300, 200), root->Frame());
    UIView* tall = ViewConstruct(UIView::kKindColumn, "tall", 0, 0);
    tall->AddChild(new UIView(CxRect(0, 0, 1, 1), "leaf", 0, 40, 6000, 260, 6000, 1.0f, 0));
    window->ReplaceRootView(tall);
    EXPECT_EQ(CxRect(100, 100, 400, 300), window->Frame());
    EXPECT_EQ(CxRect(0, 0, 300, 260), tall->Frame());
    window->Quit();
}

TEST(UIWindow, ShowRunsTheLooperAndQuitFromAnotherThreadEndsIt) {
    UIWindow* seen = nullptr;
    UIWindow::ShowHook previous = UIWindow::SetShowHook([&](UIWindow* w) { seen = w; });
    auto* window = new UIWindow(CxRect(0, 0, 10, 10), "shown", "T", 1, 0, 0);
    EXPECT_TRUE(window->IsHidden());
    window->Show();
    EXPECT_EQ(window, seen);
    EXPECT_FALSE(window->IsHidden());
    EXPECT_TRUE(window->IsStarted());
    window->Activate();
    EXPECT_EQ(1, window->ActivationCount());
    UIWindow::SetShowHook(std::move(previous));
    std::thread closer([window] { window->Quit(); });
    closer.join(); // Quit waited for the window's thread and deleted the window
}

// A handler on the window's looper changing the tree under the view lock while another thread quits the
// window: its nested locks (each AddChild takes one) are kept, so the views it builds are adopted and go
// with the window instead of being refused and lost.
TEST(UIWindow, TheViewLockHoldersNestedLocksHoldWhileTheWindowQuits) {
    struct Change {
        UIWindow* window = nullptr;
        std::atomic<bool> holding{false};
        std::atomic<int> adopted{-1};
    };
    auto* window = new UIWindow(CxRect(0, 0, 40, 40), "quitting", "T", 1, 0, 0);
    auto* root = new UIView(CxRect(0, 0, 40, 40), "root", 0, 40, 40, 40, 40, 0, 0);
    window->SetRootView(root);
    window->Show();
    Change change;
    change.window = window;
    constexpr uint32 kChange = 0x63686E67;
    window->AddHandler(
        kChange,
        [](void* cookie, CxMessage*) {
            auto* c = static_cast<Change*>(cookie);
            if (!c->window->LockViews())
                return true;
            c->holding.store(true);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (c->window->IsValid() && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            auto* child = new UIView(CxRect(0, 0, 5, 5), "late", 0, 5, 5, 5, 5, 0, 0);
            const bool added = c->window->RootView()->AddChild(child) != nullptr;
            if (!added)
                delete child;
            c->adopted.store(added ? 1 : 0);
            c->window->UnlockViews();
            return true;
        },
        &change);
    window->PostWhat(kChange);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!change.holding.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    ASSERT_TRUE(change.holding.load());
    // Quit marks the window invalid at once, then waits for the handler before deleting the window.
    std::thread closer([window] { window->Quit(); });
    closer.join();
    EXPECT_EQ(change.adopted.load(), 1);
}

// The window's looper runs from Show on, beside the window thread opening the native window, and until
// Quit has ended that thread: a Hide it makes meanwhile reaches the native window on the window thread, never
// on the looper while the window thread sets the native window up or tears it down. A thread holding the
// view lock keeps the window thread at that point until the looper has hidden the window a few times more;
// the count is relaxed, so that it orders nothing the sanitizer would otherwise see unordered.
TEST(UIWindow, HidesFromTheLooperWhileTheWindowOpensOrClosesLeaveTheNativeWindowToItsThread) {
    struct Hider {
        UIWindow* window = nullptr;
        bool untilOpen = true;
        std::atomic<bool> running{false};
        std::atomic<int32> hides{0};
    };
    constexpr uint32 kHide = 0x68696465;
    auto hidesMore = [](Hider& hider, int32 more) {
        const int32 from = hider.hides.load(std::memory_order_relaxed);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (hider.hides.load(std::memory_order_relaxed) < from + more &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    };
    for (const bool opening : {true, false}) {
        SCOPED_TRACE(opening ? "opening" : "closing");
        auto* window =
            new UIWindow(CxRect(0, 0, 40, 30), "hiding", "T", 1, UIWindow::kFlagSmallBackBuffer, 0);
        Hider hider;
        hider.window = window;
        hider.untilOpen = opening;
        window->AddHandler(
            kHide,
            [](void* cookie, CxMessage*) {
                auto* h = static_cast<Hider*>(cookie);
                h->running.store(true);
                // Until the window thread has opened the native window, or has closed it.
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                do {
                    h->window->Hide();
                    h->hides.fetch_add(1, std::memory_order_relaxed);
                } while ((h->window->Native() != nullptr) != h->untilOpen &&
                         std::chrono::steady_clock::now() < end);
                return true;
            },
            &hider);
        std::atomic<bool> locked{false};
        if (opening) {
            // Delivered as soon as Show starts the looper; the window thread waits for the view lock before
            // it takes its native window on.
            std::thread holder([&] {
                std::lock_guard guard(window->ViewLock());
                locked.store(true);
                hidesMore(hider, 3);
            });
            ASSERT_TRUE(WaitFor([&] { return locked.load(); }));
            window->PostWhat(kHide);
            window->Show();
            holder.join();
            ASSERT_TRUE(window->UpdateNow());
            auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
            ASSERT_NE(nullptr, native);
            EXPECT_TRUE(window->IsHidden());
            EXPECT_FALSE(native->IsVisible());
            window->Quit();
            continue;
        }
        window->Show();
        window->PostWhat(kHide);
        ASSERT_TRUE(WaitFor([&] { return hider.running.load(); }));
        // The window thread, having let go of its queue, waits for the view lock before it closes the
        // native window: a task asked for after the next present then runs on its caller at once.
        const std::thread::id holderId = std::this_thread::get_id();
        std::atomic<bool> queueGone{false};
        std::unique_lock guard(window->ViewLock());
        std::thread closer([window] { window->Quit(); });
        EXPECT_TRUE(WaitFor([&] {
            window->AfterNextPresent([&queueGone, holderId] {
                if (std::this_thread::get_id() == holderId)
                    queueGone.store(true);
            });
            return queueGone.load();
        }));
        hidesMore(hider, 3);
        guard.unlock();
        // Quit waits for the handler before deleting the window.
        closer.join();
        EXPECT_GT(hider.hides.load(), 3);
    }
}

// The icon set before the window opens reaches its native window when it opens; a later one replaces it,
// and a null one removes it.
TEST(UIWindow, IconReachesTheNativeWindowBeforeAndAfterItOpens) {
    const std::vector<uint32> first(4 * 2, 0xFF112233u);
    const std::vector<uint32> second(3 * 3, 0xFF445566u);
    auto* window = new UIWindow(CxRect(0, 0, 40, 30), "icon", "T", 1, UIWindow::kFlagSmallBackBuffer, 0);
    window->SetIcon(first.data(), 4, 2);
    window->Show();
    auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    ASSERT_NE(nullptr, native);
    int32_t width = 0, height = 0;
    EXPECT_EQ(first, native->Icon(&width, &height));
    EXPECT_EQ(4, width);
    EXPECT_EQ(2, height);
    window->SetIcon(second.data(), 3, 3);
    ASSERT_TRUE(window->UpdateNow()); // the window thread has run the request
    EXPECT_EQ(second, native->Icon(&width, &height));
    window->SetIcon(nullptr, 0, 0);
    ASSERT_TRUE(window->UpdateNow());
    EXPECT_TRUE(native->Icon(&width, &height).empty());
    EXPECT_EQ(0, width);
    window->Quit();
}

} // namespace
