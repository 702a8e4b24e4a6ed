#include "Duolith/Windows/WindowAnimator.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A window that is never shown, under a manual clock: its "anim" thread steps only when the test moves
// the time.
struct AnimatedWindow {
    AnimatedWindow() : window(new UIWindow(CxRect(0, 0, 200, 100), "animated", "A", 1, 0, 0)) {
        auto* root = new UIPanelView(CxRect(0, 0, 200, 100), "root", 0xFF000000, 0);
        root->SetFlags(root->Flags() | UIView::kFlagKeepFrameSize);
        window->SetRootView(root);
    }
    ~AnimatedWindow() { window->Quit(); }

    // Moves the clock and waits until the thread has run the passes now due and sleeps again.
    void AdvanceTo(int64 offset) {
        const int64 before = window->Animator().Passes();
        clock.Set(start + offset);
        ASSERT_TRUE(WaitFor([&] {
            const int64 until = window->Animator().SleepingUntil();
            return (until > start + offset || window->Animator().IsIdle()) &&
                   window->Animator().Passes() > before;
        }));
    }
    // Waits until the thread sleeps until the deadline, offset from the start.
    bool SleepsUntil(int64 offset) {
        return WaitFor([&] { return window->Animator().SleepingUntil() == start + offset; });
    }

    CxManualClock clock;
    const int64 start = CxManualClock::kDefaultStart;
    UIWindow* window;
};

struct Calls {
    std::mutex mutex;
    std::vector<uint64> elapsed;
    std::vector<uint64> Get() {
        std::lock_guard guard(mutex);
        return elapsed;
    }
    void Add(uint64 t) {
        std::lock_guard guard(mutex);
        elapsed.push_back(t);
    }
};

TEST(WindowAnimator, StepsRunOnAbsoluteDeadlinesTwentyMillisecondsApartAndEndWithTheFullDuration) {
    Calls calls; // outlives the window, whose thread calls into it
    AnimatedWindow w;
    EXPECT_FALSE(w.window->Animator().HasThread()); // no thread before the first animation
    ASSERT_NE(nullptr, w.window->AddAnimation(60000, [&](uint64 t) {
        calls.Add(t);
        return true;
    }));
    ASSERT_TRUE(w.SleepsUntil(20000));
    w.AdvanceTo(20000);
    ASSERT_TRUE(w.SleepsUntil(40000));
    // A late pass: the next deadline stays on the 20 ms grid of the first pass.
    w.AdvanceTo(45000);
    ASSERT_TRUE(w.SleepsUntil(60000));
    w.AdvanceTo(70000);
    EXPECT_EQ((std::vector<uint64>{0, 20000, 45000, 60000}), calls.Get());
    // The animation has ended: after its last period the thread sleeps on its semaphore, and later
    // times run nothing.
    w.clock.Set(w.start + 80000);
    ASSERT_TRUE(WaitFor([&] { return w.window->Animator().IsIdle(); }));
    const int64 passes = w.window->Animator().Passes();
    w.clock.Set(w.start + 10000000);
    EXPECT_TRUE(w.window->Animator().IsIdle());
    EXPECT_EQ(passes, w.window->Animator().Passes());
    EXPECT_EQ(0, w.window->Animator().SleepingUntil());
}

TEST(WindowAnimator, OpenEndedStepsRunUntilTheyReturnFalseAndALaterStartWaits) {
    Calls open, later;
    AnimatedWindow w;
    w.window->AddAnimation(0, [&](uint64 t) {
        open.Add(t);
        return t < 40000;
    });
    // Starts 30 ms from now and lasts 20 ms.
    w.window->AddAnimationAt(
        [](void* cookie, uint64 t) {
            static_cast<Calls*>(cookie)->Add(t);
            return true;
        },
        uint64(w.start + 30000), 20000, &later);
    ASSERT_TRUE(w.SleepsUntil(20000));
    for (int64 t = 20000; t <= 60000; t += 20000)
        w.AdvanceTo(t);
    EXPECT_EQ((std::vector<uint64>{0, 20000, 40000}), open.Get());
    EXPECT_EQ((std::vector<uint64>{10000, 20000}), later.Get());
    w.clock.Set(w.start + 80000);
    ASSERT_TRUE(WaitFor([&] { return w.window->Animator().IsIdle(); }));
}

TEST(WindowAnimator, RemovedEntriesAreNotCalledAgainAndARemovalInsideAStepIsSafe) {
    Calls first, second;
    AnimatedWindow w;
    UIAnimation* other = nullptr;
    // Both are queued before the thread's first pass.
    w.window->Animator().Lock().Lock();
    UIAnimation* self = w.window->AddAnimation(0, [&](uint64 t) {
        first.Add(t);
        w.window->RemoveAnimation(other); // from inside a pass
        return true;
    });
    other = w.window->AddAnimation(0, [&](uint64 t) {
        second.Add(t);
        return true;
    });
    w.window->Animator().Lock().Unlock();
    ASSERT_TRUE(w.SleepsUntil(20000));
    w.window->RemoveAnimation(self);
    w.window->RemoveAnimation(self); // no longer queued: left alone
    w.clock.Set(w.start + 20000);
    ASSERT_TRUE(WaitFor([&] { return w.window->Animator().IsIdle(); }));
    EXPECT_EQ(1u, first.Get().size());
    EXPECT_TRUE(second.Get().empty());
}

TEST(WindowAnimator, AnAnimationLockKeptToAnotherThreadAddsNothing) {
    AnimatedWindow w;
    w.window->Animator().Lock().SetExclusiveThread(0x7FFF0001);
    EXPECT_EQ(nullptr, w.window->AddAnimation(100, [](uint64) { return true; }));
    EXPECT_FALSE(w.window->Animator().HasThread());
    w.window->Animator().Lock().SetExclusiveThread(0);
}

TEST(WindowAnimator, StepAnimationsRunsOnePassOnTheCallersThread) {
    Calls calls;
    std::vector<std::thread::id> threads;
    AnimatedWindow w;
    // Held, so the thread's own passes wait while the test steps.
    w.window->Animator().Lock().Lock();
    w.window->AddAnimation(50000, [&](uint64 t) {
        calls.Add(t);
        std::lock_guard guard(calls.mutex);
        threads.push_back(std::this_thread::get_id());
        return true;
    });
    w.clock.Set(w.start + 30000);
    w.window->StepAnimations();
    w.window->Animator().Lock().Unlock();
    ASSERT_FALSE(calls.Get().empty());
    EXPECT_EQ(30000u, calls.Get().front());
    std::lock_guard guard(calls.mutex);
    EXPECT_EQ(std::this_thread::get_id(), threads.front());
}

// A layer's view that says when it is deleted.
struct Watched : UIPanelView {
    explicit Watched(bool* deleted)
        : UIPanelView(CxRect(0, 0, 10, 10), "watched", 0xFF808080, 0), gone(deleted) {}
    ~Watched() override { *gone = true; }
    bool* gone;
};

TEST(WindowAnimator, LayerMovesEaseOutAndAClosingAnimationDeletesTheView) {
    bool deleted = false;
    AnimatedWindow w;
    UILayer* layer = w.window->AddLayer(new Watched(&deleted), CxPoint(0, 0), 1, 0, 0, false);
    ASSERT_NE(nullptr, layer);
    w.window->AnimateLayer(layer, 200000, false, 0, 0, true, false, CxRect(0, 0, 10, 10),
                           CxRect(100, 0, 110, 10), true, true, true);
    EXPECT_TRUE(w.window->IsLayerAnimating(layer));
    ASSERT_TRUE(w.SleepsUntil(20000));
    for (int64 t = 20000; t <= 100000; t += 20000)
        w.AdvanceTo(t);
    // Half the time, eased out: three quarters of the way.
    EXPECT_EQ(CxRect(75, 0, 85, 10), layer->view->Frame());
    EXPECT_FALSE(deleted);
    w.AdvanceTo(200000);
    EXPECT_EQ(0, w.window->CountLayers());
    EXPECT_TRUE(deleted);
}

TEST(WindowAnimator, ASecondFadeContinuesFromTheCurrentAlphaWithTheNewTimes) {
    AnimatedWindow w;
    UILayer* layer = w.window->AddLayer(new UIPanelView(CxRect(0, 0, 10, 10), "fading", 0xFF808080, 0),
                                        CxPoint(5, 5), 0, 0, 0, false);
    UIAnimation* first = w.window->AnimateLayer(layer, 100000, true, 0, 1, false, false, CxRect(), CxRect(),
                                                false, false, false);
    ASSERT_TRUE(w.SleepsUntil(20000));
    w.AdvanceTo(40000);
    EXPECT_FLOAT_EQ(0.4f, layer->alpha);
    // Merged: the same entry, from 0.4 down to 0 over 100 ms from now.
    UIAnimation* second = w.window->AnimateLayer(layer, 100000, true, 1, 0, false, false, CxRect(), CxRect(),
                                                 false, false, false);
    EXPECT_EQ(first, second);
    w.AdvanceTo(90000);
    EXPECT_NEAR(0.2f, layer->alpha, 1e-5);
    w.AdvanceTo(140000);
    EXPECT_FLOAT_EQ(0, layer->alpha);
    EXPECT_FALSE(w.window->IsLayerAnimating(layer)); // ended without closing
    EXPECT_EQ(1, w.window->CountLayers());
}

TEST(WindowAnimator, AMoveFoldedIntoAFadeGoesOnFromTheCurrentAlphaAndAFadeIntoAMoveFromTheCurrentFrame) {
    // A panel fading in whose page changes: the slide to the new page's frame joins the fade.
    AnimatedWindow w;
    UILayer* layer = w.window->AddLayer(new UIPanelView(CxRect(0, 0, 10, 10), "fading", 0xFF808080, 0),
                                        CxPoint(0, 0), 0, 0, 0, false);
    UIAnimation* fade = w.window->AnimateLayer(layer, 100000, true, 0, 1, false, false, CxRect(), CxRect(),
                                               false, false, false);
    ASSERT_TRUE(w.SleepsUntil(20000));
    w.AdvanceTo(40000);
    EXPECT_FLOAT_EQ(0.4f, layer->alpha);
    EXPECT_EQ(fade, w.window->AnimateLayer(layer, 100000, false, 1, 1, true, false, CxRect(0, 0, 10, 10),
                                           CxRect(100, 0, 110, 10), false, false, false));
    // Never clearer than it was: from 0.4 to 1 over the move's 100 ms.
    w.AdvanceTo(60000);
    EXPECT_NEAR(0.52f, layer->alpha, 1e-5);
    EXPECT_EQ(CxRect(20, 0, 30, 10), layer->view->Frame());
    w.AdvanceTo(140000);
    EXPECT_FLOAT_EQ(1, layer->alpha);
    EXPECT_EQ(CxRect(100, 0, 110, 10), layer->view->Frame());

    // A slide under way that a fade joins goes on from where it stands, not back to its start.
    UIAnimation* move =
        w.window->AnimateLayer(layer, 100000, false, 1, 1, true, false, CxRect(100, 0, 110, 10),
                               CxRect(0, 0, 10, 10), false, false, false);
    w.AdvanceTo(200000);
    EXPECT_EQ(CxRect(40, 0, 50, 10), layer->view->Frame());
    EXPECT_EQ(move, w.window->AnimateLayer(layer, 100000, true, 1, 0.5f, false, false, CxRect(), CxRect(),
                                           false, false, false));
    w.AdvanceTo(260000);
    EXPECT_EQ(CxRect(16, 0, 26, 10), layer->view->Frame());
    EXPECT_NEAR(0.7f, layer->alpha, 1e-5);
}

TEST(WindowAnimator, AFlashShowsGreenAtHalfOpacityThenGoes) {
    AnimatedWindow w;
    w.window->FlashRect(CxRect(20, 30, 60, 50), 0);
    ASSERT_EQ(1, w.window->CountLayers());
    UILayer* layer = w.window->LayerAt(0);
    ASSERT_TRUE(w.SleepsUntil(20000));
    EXPECT_FLOAT_EQ(0.5f, layer->alpha);
    EXPECT_EQ(CxRect(20, 30, 60, 50), layer->view->Frame());
    EXPECT_EQ(0xFF00FF00, static_cast<UIPanelView*>(layer->view)->Color());
    w.AdvanceTo(1000000);
    EXPECT_FLOAT_EQ(0.25f, layer->alpha);
    w.AdvanceTo(2000000);
    EXPECT_EQ(0, w.window->CountLayers());
}

TEST(WindowAnimator, ClosingALayerCancelsItsAnimations) {
    AnimatedWindow w;
    UILayer* layer = w.window->AddLayer(new UIPanelView(CxRect(0, 0, 10, 10), "closed", 0xFF808080, 0),
                                        CxPoint(0, 0), 0, 0, 0, false);
    const uint64 now = uint64(w.start);
    w.window->AnimateView(layer, now, 300000, true, 0, 1, false, false, CxRect(), CxRect(), false, false,
                          false);
    w.window->AnimateView(layer, now + 300000, 300000, true, 1, 0, false, false, CxRect(), CxRect(), true,
                          true, false);
    w.window->StopLayerAnimation(layer); // the first only
    {
        CxAutoLock guard(w.window->Animator().Lock());
        EXPECT_EQ(1u, w.window->Animator().Entries().size());
    }
    w.window->RemoveLayer(layer, true);
    CxAutoLock guard(w.window->Animator().Lock());
    EXPECT_TRUE(w.window->Animator().Entries().empty());
}

TEST(WindowAnimator, HidingALayerCancelsItsFadesSoNoneBringsItBack) {
    AnimatedWindow w;
    UILayer* layer = w.window->AddLayer(new UIPanelView(CxRect(0, 0, 10, 10), "hidden", 0xFF808080, 0),
                                        CxPoint(0, 0), 0, 0, 0, false);
    const uint64 now = uint64(w.start);
    w.window->AnimateView(layer, now, 100000, true, 0, 1, false, false, CxRect(), CxRect(), false, false,
                          false);
    w.window->AnimateView(layer, now + 200000, 100000, true, 0, 1, false, false, CxRect(), CxRect(), false,
                          false, false);
    ASSERT_TRUE(w.SleepsUntil(20000));
    w.AdvanceTo(40000);
    EXPECT_FLOAT_EQ(0.4f, layer->alpha);
    w.window->HideLayer(layer);
    EXPECT_FALSE(w.window->IsLayerAnimating(layer));
    {
        CxAutoLock guard(w.window->Animator().Lock());
        EXPECT_TRUE(w.window->Animator().Entries().empty());
    }
    w.clock.Set(w.start + 300000);
    w.window->Animator().Step();
    EXPECT_FLOAT_EQ(0, layer->alpha);
    EXPECT_EQ(1, w.window->CountLayers());
}

TEST(WindowAnimator, AnotherThreadAsksForTheLayerWhileItFadesAndSeesEachStepWhole) {
    AnimatedWindow w;
    UILayer* layer = w.window->AddLayer(new UIPanelView(CxRect(0, 0, 10, 10), "watched", 0xFF808080, 0),
                                        CxPoint(5, 5), 0, 0, 0, false);
    w.window->AnimateLayer(layer, 100000, true, 0, 1, true, false, CxRect(5, 5, 15, 15),
                           CxRect(45, 5, 55, 15), false, false, false);
    // As the interface asks whether a pop-up is still on its way, on a thread of its own.
    std::atomic<bool> done{false};
    std::atomic<int32> asked{0};
    std::vector<float> alphas;
    std::vector<float> lefts;
    std::thread asking([&] {
        while (!done.load()) {
            asked.fetch_add(1);
            CxPoint position;
            float alpha = -1;
            w.window->GetLayerInfo(layer, &position, &alpha, nullptr, nullptr);
            w.window->IsLayerAnimating(layer);
            if (alphas.empty() || alphas.back() != alpha || lefts.back() != position.x) {
                alphas.push_back(alpha);
                lefts.push_back(position.x);
            }
        }
    });
    ASSERT_TRUE(w.SleepsUntil(20000));
    // The asking thread has started before the fade moves on, and asks once more after its end.
    EXPECT_TRUE(PollUntil([&] { return asked.load() > 0; }));
    for (int64 t = 20000; t <= 100000; t += 20000)
        w.AdvanceTo(t);
    const int32 atEnd = asked.load();
    EXPECT_TRUE(PollUntil([&] { return asked.load() > atEnd + 1; }));
    done.store(true);
    asking.join();
    EXPECT_FALSE(w.window->IsLayerAnimating(layer));
    ASSERT_FALSE(alphas.empty());
    EXPECT_TRUE(std::is_sorted(alphas.begin(), alphas.end()));
    EXPECT_TRUE(std::is_sorted(lefts.begin(), lefts.end()));
    EXPECT_GE(alphas.front(), 0.0f);
    EXPECT_LE(alphas.back(), 1.0f);
    CxPoint position;
    float alpha = -1;
    EXPECT_EQ(layer->view, w.window->GetLayerInfo(layer, &position, &alpha, nullptr, nullptr));
    EXPECT_EQ(CxPoint(45, 5), position);
    EXPECT_FLOAT_EQ(1, alpha);
}

} // namespace

// An owner keeping its panel fades it out with the layer left to close at the end (an inspector's close
// mark), then goes at once and deletes the panel (the musician quitting): the layer and its fade go with
// the panel, and no later step touches it.
TEST(WindowAnimator, APanelDeletedWhileItsLayerFadesOutTakesTheLayerAndItsFadeWithIt) {
    AnimatedWindow w;
    auto* panel = new UIPanelView(CxRect(0, 0, 10, 10), "kept", 0xFF808080, 0);
    UILayer* layer = w.window->AddLayer(panel, CxPoint(0, 0), 1, 0, 0, false);
    ASSERT_NE(nullptr, layer);
    ASSERT_NE(nullptr, w.window->AnimateLayer(layer, 200000, true, 1, 0, false, false, CxRect(), CxRect(),
                                              true, false, false));
    ASSERT_TRUE(w.SleepsUntil(20000));
    w.AdvanceTo(20000);
    delete panel;
    EXPECT_EQ(0, w.window->CountLayers());
    // With nothing left to step the thread goes idle, and the fade's later deadlines run nothing.
    w.clock.Set(w.start + 200000);
    EXPECT_TRUE(WaitFor([&] { return w.window->Animator().IsIdle(); }));
    EXPECT_EQ(0, w.window->CountLayers());
}
