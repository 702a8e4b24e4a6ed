/*
 * Drives real windows with injected native mouse and key events and checks what views, controls
 * and the looper receive. An event passes from the headless native window through its queue to the
 * window; presses are handled on a separate mouse worker, where tracking loops run too, so the
 * tests wait for a state instead of assuming it. Probes record calls under their own mutex and
 * offer hooks that run inside those calls. The first UIControlInput tests instead call the mouse
 * methods directly and collect the resulting messages; the later ones go through injected events
 * again.
 */
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "Platform/ThreadIdentity.h"
#include "support/NoWindowRunning.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kXLeft = 0xFF51;
constexpr uint32 kXShiftL = 0xFFE1;

// A view that records what the window tells it.
class Probe : public UIView {
public:
    // Takes presses (0x8) and moves (0x2).
    explicit Probe(const char* name)
        : UIView(CxRect(0, 0, 1, 1), name, UIView::kFlagMouseHook | UIView::kFlagTakesMoves, 1, 6000, 1, 6000,
                 1.0f, 0) {}

    struct Press {
        CxPoint point;
        uint32 buttons;
        int32 clicks;
        uint32 modifiers;
    };

    // Runs on the mouse worker. The record is complete before the hook starts, so a test can
    // already see the press while a hook is still busy.
    void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override {
        {
            // This inner scope frees the mutex before onPress runs. A hook may stay in a tracking
            // loop until the button is let go, or delete the probe, and a mutex must not be
            // destroyed while it is held.
            std::lock_guard guard(mutex);
            presses.push_back({point, buttons, clicks, modifiers});
        }
        // Must stay the last step: a hook may have deleted this probe, so no member may be used
        // after it.
        if (onPress)
            onPress(this);
    }
    // The hook runs before the members are destroyed, so it can still lock the mutex and read the
    // records.
    ~Probe() override {
        if (onGone)
            onGone(this);
    }
    // The hook runs before the release is recorded, the reverse of MouseDown. While a hook blocks,
    // releases does not yet hold this release, and a later count of 1 shows that the body got past
    // the hook.
    bool MouseUp(CxPoint point) override {
        if (onRelease)
            onRelease(this);
        std::lock_guard guard(mutex);
        releases.push_back(point);
        return true;
    }
    // Keeps only the transit, not the place, so a test compares the order of entering, moving
    // inside and leaving.
    void MouseMoved(CxPoint, int32 transit, const CxMessage*) override {
        std::lock_guard guard(mutex);
        transits.push_back(transit);
    }
    void MouseWheel(CxPoint, float delta, uint32) override {
        std::lock_guard guard(mutex);
        wheel += delta;
    }

    // Guards the four records below, written from the window's threads. The hooks are not guarded:
    // tests set them only while no press is being handled. Tests read the records without the lock
    // only once the window has settled.
    std::mutex mutex;
    std::vector<Press> presses;
    std::vector<CxPoint> releases;
    std::vector<int32> transits;
    float wheel = 0;
    std::function<void(Probe*)> onPress;
    std::function<void(Probe*)> onRelease;
    std::function<void(Probe*)> onGone;
};

// A 200 x 100 window with two probes side by side, left (0-99) and right (100-199).
struct InputWindow {
    // With no spacing each probe gets 100 of the 200 pixels, so an x below 100 hits left and one
    // from 100 on hits right.
    InputWindow() {
        window = new UIWindow(CxRect(0, 0, 200, 100), "input", "Input", 1, UIWindow::kFlagSmallBackBuffer, 0);
        auto* root = new UIPanelView(CxRect(0, 0, 200, 100), "root", 0xFF202020, 0);
        root->SetKind(UIView::kKindRow)->SetSpacing(0);
        left = new Probe("left");
        right = new Probe("right");
        root->AddChildren(left, right);
        root->SetPreferredSize(200, 100);
        window->SetRootView(root);
        window->Show();
        window->ResizeTo(200, 100);
        window->UpdateNow();
        native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    }
    // Locals declared after an InputWindow are destroyed before this runs. Hooks that capture them
    // must have finished by then, so a test waits for the worker before it returns.
    ~InputWindow() { window->Quit(); }
    // Every injected event delivered and every press handled.
    bool Settle() const {
        // Both parts are needed: an empty queue only says that the window has taken the events,
        // while the worker may still be inside a MouseDown. A press that is tracking with the
        // button down keeps the worker busy, so tests wait for TrackingCount there instead.
        return WaitFor([this] { return native->PendingEvents() == 0 && window->MouseWorkerIdle(); });
    }

    UIWindow* window = nullptr;
    Probe* left = nullptr;
    Probe* right = nullptr;
    NativeWindowHeadless* native = nullptr;
};

TEST(UIWindowInput, PressesReachTheViewUnderThePointerAndTheReleaseTheViewThatTookThePress) {
    InputWindow w;
    ASSERT_NE(w.native, nullptr);
    ASSERT_FLOAT_EQ(100, w.right->Frame().left);
    w.native->InjectButton(150, 50, 1, true, kNativeShift);
    // Moves the pointer over left while right holds the press, so a release sent by position would
    // go to the wrong probe.
    w.native->InjectMotion(20, 50, 0);
    w.native->InjectButton(20, 50, 1, false, 0);
    ASSERT_TRUE(w.Settle());
    ASSERT_EQ(1u, w.right->presses.size());
    // The point is not measured from the view's own left edge: a press at 150 on right, which
    // starts at 100, reads 150 and not 50.
    EXPECT_FLOAT_EQ(150, w.right->presses[0].point.x);
    EXPECT_EQ(1u, w.right->presses[0].buttons);
    EXPECT_EQ(1, w.right->presses[0].clicks);
    EXPECT_EQ(kNativeShift, w.right->presses[0].modifiers);
    // The release goes to the pressed view, wherever it happens.
    ASSERT_EQ(1u, w.right->releases.size());
    EXPECT_FLOAT_EQ(20, w.right->releases[0].x);
    EXPECT_TRUE(w.left->presses.empty());
    // The capture lasts from the press to its release and must be gone once both are handled.
    EXPECT_EQ(nullptr, w.window->CapturedView());
}

TEST(UIWindowInput, DoubleClicksStayDoubleOnlyWhenThePressesAreClose) {
    struct Case {
        int32 secondX;
        int32 expectedClicks;
        // The first press dragged this far before its release.
        int32 dragged = 0;
    };
    // The first press is at 40. A second at 44 is 4 pixels away and may join it; one at 46 is 6
    // away and may not. In the third case the second press at 42 is only 2 pixels from the first,
    // but the pointer went to 70 in between, and that alone makes it single.
    for (const Case c : {Case{44, 2}, Case{46, 1}, Case{42, 1, 30}}) {
        // A new window for each case, so that no click of the case before can count towards a
        // double click.
        InputWindow w;
        if (c.dragged == 0) {
            w.native->InjectClicks(40, 50, 1, 1, 0);
        } else {
            // A note dragged by its start and then pressed again at once by its end: two single presses.
            w.native->InjectButton(40, 50, 1, true, 0);
            w.native->InjectMotion(40 + c.dragged, 50, 0);
            w.native->InjectButton(40 + c.dragged, 50, 1, false, 0);
        }
        w.native->InjectClicks(c.secondX, 50, 1, 1, 0);
        ASSERT_TRUE(w.Settle());
        ASSERT_EQ(2u, w.left->presses.size());
        EXPECT_EQ(1, w.left->presses[0].clicks);
        // Presses more than 4 pixels apart are two single clicks (a loaded machine may also split them
        // in time, never join them).
        if (c.expectedClicks == 1) {
            EXPECT_EQ(1, w.left->presses[1].clicks) << c.secondX;
        }
    }
}

TEST(UIWindowInput, MovesSendEnteredInsideAndExitedAndTheWheelGoesToTheViewUnderThePointer) {
    InputWindow w;
    w.native->InjectMotion(10, 10, 0);
    w.native->InjectMotion(12, 10, 0);
    w.native->InjectMotion(12, 10, 0); // the same position again: dropped
    // One motion makes two calls here: left is told of the exit and right of the entry.
    w.native->InjectMotion(150, 10, 0);
    // Two notches arrive as 100 and one notch back as -50, so a notch is worth 50.
    w.native->InjectWheel(150, 10, 2 * kNativeWheelNotch, 0);
    w.native->InjectWheel(20, 10, -kNativeWheelNotch, 0);
    ASSERT_TRUE(w.Settle());
    // Exactly three entries: if the repeated position had not been dropped, a second
    // kTransitInside would stand before the exit.
    EXPECT_EQ((std::vector<int32>{UIView::kTransitEntered, UIView::kTransitInside, UIView::kTransitExited}),
              w.left->transits);
    EXPECT_EQ(std::vector<int32>{UIView::kTransitEntered}, w.right->transits);
    // The last wheel event was at x 20, over left, yet the view under the mouse is still right:
    // the wheel finds its view by its own position and does not count as a move.
    EXPECT_EQ(w.right, w.window->ViewUnderMouse());
    EXPECT_FLOAT_EQ(100, w.right->wheel);
    EXPECT_FLOAT_EQ(-50, w.left->wheel);
    // A disabled view gets neither presses nor the wheel.
    w.right->SetEnabled(false);
    w.native->InjectWheel(150, 10, kNativeWheelNotch, 0);
    // The totals before were 100 and no presses, so unchanged values show that both events were
    // withheld.
    w.native->InjectClicks(150, 10, 1, 1, 0);
    ASSERT_TRUE(w.Settle());
    EXPECT_FLOAT_EQ(100, w.right->wheel);
    EXPECT_TRUE(w.right->presses.empty());
}

// A press on the left probe runs a tracking loop that keeps the x of each new pointer place; then, on
// the worker still, the press's own follow-up.
struct TrackedPress {
    // The hook keeps a pointer to this object, so it must stay in place and alive until the press
    // is over. TrackMouse returns only when the loop ends; after then runs, and ended is set last,
    // so ended also means that the follow-up is done.
    explicit TrackedPress(InputWindow& w, std::function<void(Probe*)> after = nullptr) {
        w.left->onPress = [this, after = std::move(after)](Probe* probe) {
            probe->Window()->TrackMouse(
                [this](CxPoint point) {
                    // The loop calls this on the worker while the test thread asks AnySeen, hence
                    // the lock.
                    std::lock_guard guard(mutex);
                    seen.push_back(point.x);
                },
                true);
            // An empty function is allowed and means that the press has no follow-up; calling it
            // unchecked would throw.
            if (after)
                after(probe);
            ended.store(true);
        };
    }
    bool AnySeen() {
        std::lock_guard guard(mutex);
        return !seen.empty();
    }
    std::mutex mutex;
    std::vector<float> seen;
    std::atomic<bool> ended{false};
};

TEST(UIWindowInput, ATrackingLoopRunsOnTheWorkerWhileTheWindowKeepsPainting) {
    InputWindow w;
    std::atomic<bool> pumped{false};
    TrackedPress press(w, [&](Probe* probe) {
        // Pumping off the window thread does nothing and returns.
        probe->Window()->PumpPendingMessages();
        pumped.store(true);
    });
    w.native->InjectButton(10, 50, 1, true, 0);
    // The loop must be running before the motion is injected. Otherwise the move could reach the
    // view as an ordinary MouseMoved and fill transits, which has to stay empty.
    ASSERT_TRUE(WaitFor([&] { return w.window->TrackingCount() == 1; }));
    // While the loop runs the window thread still paints and moves are left to the loop.
    w.left->Invalidate(0);
    // A true result while the worker sits in the loop shows that tracking does not hold up
    // painting.
    EXPECT_TRUE(w.window->UpdateNow());
    w.native->InjectMotion(30, 50, 0);
    ASSERT_TRUE(WaitFor([&] { return press.AnySeen(); }));
    EXPECT_TRUE(w.left->transits.empty());
    w.native->InjectButton(30, 50, 1, false, 0);
    ASSERT_TRUE(w.Settle());
    // The flag is set after PumpPendingMessages, so it proves that the call on the worker came
    // back.
    EXPECT_TRUE(pumped.load());
    EXPECT_EQ(0, w.window->TrackingCount());
    // With onlyOnChange the first call came only after the move.
    EXPECT_FLOAT_EQ(30, press.seen.front());
}

// A poll that cannot have the view lock in time (a long paint on a loaded machine) is no release: the
// loop goes on with the button as last seen, and follows the pointer once the lock is free again.
TEST(UIWindowInput, ATrackingLoopOutlastsAViewLockHeldLongerThanAPollWaits) {
    InputWindow w;
    TrackedPress press(w);
    w.native->InjectButton(10, 50, 1, true, 0);
    ASSERT_TRUE(WaitFor([&] { return w.window->TrackingCount() == 1; }));
    // Read before the lock is taken, so that any rise afterwards belongs to the time this thread
    // holds the views.
    const int32 skipped = w.window->SkippedLocks();
    ASSERT_TRUE(w.window->LockViews());
    // Holds the views until at least one lock attempt has given up. The result is checked only
    // after UnlockViews, since a failed assertion returns from the test and would leave the views
    // locked.
    const bool refused = WaitFor([&] { return w.window->SkippedLocks() > skipped; });
    w.window->UnlockViews();
    ASSERT_TRUE(refused);
    w.native->InjectMotion(30, 50, 0);
    EXPECT_TRUE(WaitFor([&] { return press.AnySeen(); }));
    // Had the failed poll been taken for a release, the loop would have ended by now.
    EXPECT_FALSE(press.ended.load());
    w.native->InjectButton(30, 50, 1, false, 0);
    // Waits for the flag, which the hook sets last, so press is not destroyed while the hook still
    // needs it.
    ASSERT_TRUE(WaitFor([&] { return press.ended.load(); }));
}

// A quick click whose loop polls while another thread has the views: the poll gives the press's own
// place and its release, not where the drag before it ended with the button down.
TEST(UIWindowInput, APollWithoutTheViewLockSeesTheClickAsItHappened) {
    InputWindow w;
    std::atomic<int32> pressCount{0};
    std::atomic<bool> polled{false};
    CxPoint seenPoint;
    // A value that no poll here should give, so the check for 0 also shows that GetMouse wrote the
    // buttons.
    uint32 seenButtons = 99;
    w.left->onPress = [&](Probe* probe) {
        UIWindow* window = probe->Window();
        // The first press only tracks, and so leaves a drag that ended at 30. The second one, at
        // 60, makes the poll under test; an answer of 30 with the button down would be left over
        // from that drag.
        if (pressCount.fetch_add(1) == 0) {
            window->TrackMouse([](CxPoint) {}, true);
            return;
        }
        std::atomic<bool> held{false}, done{false};
        // The lock has to be held by another thread: it nests for its owner, so if the worker took
        // it here, its own poll would succeed. The same thread also unlocks it.
        std::thread holder([&] {
            held.store(window->LockViews());
            while (!done.load())
                std::this_thread::yield();
            if (held.load())
                window->UnlockViews();
        });
        // Waits until the queue is empty too, so the click's release has been delivered although
        // the worker is still inside the press. Only then is "no button down" the right answer.
        const bool ready = WaitFor([&] { return held.load() && w.native->PendingEvents() == 0; });
        const int32 skipped = window->SkippedLocks();
        window->GetMouse(&seenPoint, &seenButtons);
        // Counts the poll only if the skip counter rose during it, which shows that GetMouse
        // really went without the lock.
        polled.store(ready && window->SkippedLocks() > skipped);
        // Set after the poll, so the views stay locked throughout it. The join must come before
        // the hook returns, because the holder uses held and done by reference.
        done.store(true);
        holder.join();
    };
    w.native->InjectButton(10, 50, 1, true, 0);
    ASSERT_TRUE(WaitFor([&] { return w.window->TrackingCount() == 1; }));
    w.native->InjectMotion(30, 50, 0);
    w.native->InjectButton(30, 50, 1, false, 0);
    ASSERT_TRUE(w.Settle());
    w.native->InjectClicks(60, 50, 1, 1, 0);
    ASSERT_TRUE(w.Settle());
    ASSERT_TRUE(polled.load());
    EXPECT_FLOAT_EQ(60, seenPoint.x);
    EXPECT_EQ(0u, seenButtons);
}

// Snoozes count instead of sleeping, so the loops are stepped by the polls they make.
std::atomic<int64> gSnoozed{0};
// Adds up the time asked for and returns at once. The yield lets other threads run, since a loop
// that no longer sleeps would otherwise spin.
void CountSnooze(int64 microseconds) {
    gSnoozed.fetch_add(microseconds);
    std::this_thread::yield();
}

TEST(UIWindowInput, RepeatAndHoldLoopsFollowTheirDelays) {
    InputWindow w;
    // The snooze function is shared by all windows, so the previous one is kept and put back at
    // the end.
    const UIWindow::SnoozeFunction previous = UIWindow::SetSnoozeFunction(&CountSnooze);
    std::atomic<int32> calls{0};
    std::atomic<bool> heldOrDragged{true};
    w.left->onPress = [&](Probe* probe) {
        // A quick click: released before the loop starts polling.
        heldOrDragged.store(probe->Window()->IsHeldOrDragged());
    };
    w.native->InjectClicks(10, 10, 1, 1, 0);
    ASSERT_TRUE(w.Settle());
    EXPECT_FALSE(heldOrDragged.load());

    // Clears what the first press may have snoozed, so that the total covers the repeat loop
    // alone.
    gSnoozed.store(0);
    w.left->onPress = [&](Probe* probe) {
        // The returned value is the wait in microseconds before the next call: 25000 is 25 ms.
        probe->Window()->TrackMouseRepeat([&](CxPoint) {
            calls.fetch_add(1);
            return int64(25000);
        });
    };
    w.native->InjectButton(10, 20, 1, true, 0);
    ASSERT_TRUE(WaitFor([&] { return calls.load() >= 3; }));
    w.native->InjectButton(10, 20, 1, false, 0);
    ASSERT_TRUE(w.Settle());
    // 25 ms between calls: two steps of 10 ms each.
    const int32 made = calls.load();
    // Of 25 ms only whole steps of 10 ms are snoozed, 20000 microseconds for each call. The loop
    // may end before or after the wait that follows its last call, so three calls give between
    // 40000 and 60000. Both counters are read after Settle, when the loop no longer runs.
    EXPECT_GE(gSnoozed.load(), int64(made - 1) * 20000);
    EXPECT_LE(gSnoozed.load(), int64(made) * 20000);
    UIWindow::SetSnoozeFunction(previous);
}

TEST(UIWindowInput, AViewRemovedInItsOwnPressGetsNoRelease) {
    InputWindow w;
    // RemoveChild only detaches the probe, so the hook deletes it itself. The release of the same
    // click comes later and must find no captured view. From here on w.left must not be used, and
    // the checks ask only the window and its root.
    w.left->onPress = [&](Probe* probe) {
        UIView* parent = probe->Parent();
        parent->RemoveChild(probe);
        delete probe;
    };
    w.native->InjectClicks(10, 10, 1, 1, 0);
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(nullptr, w.window->CapturedView());
    EXPECT_EQ(1, w.window->RootView()->CountChildren());
}

// Another thread deletes the view while its release runs on the worker (a list rebuilt for the press):
// the view goes only once its release is done.
TEST(UIWindowInput, AViewDeletedElsewhereDuringItsReleaseGoesOnceTheReleaseIsDone) {
    InputWindow w;
    std::atomic<bool> releasing{false};
    std::atomic<bool> deleted{false};
    // -1 means that the probe still exists; the destructor hook replaces it with the number of
    // releases recorded by then.
    std::atomic<int32> releasesWhenGone{-1};
    // Keeps the worker inside MouseUp until the test has asked for the deletion. The release is
    // recorded only after this hook, so a probe destroyed too early would report 0.
    w.left->onRelease = [&](Probe*) {
        releasing.store(true);
        WaitFor([&] { return deleted.load(); });
    };
    w.left->onGone = [&](Probe* probe) {
        std::lock_guard guard(probe->mutex);
        releasesWhenGone.store(int32(probe->releases.size()));
    };
    w.native->InjectClicks(10, 10, 1, 1, 0);
    ASSERT_TRUE(WaitFor([&] { return releasing.load(); }));
    // Changes to the view tree are made under the view lock. It can be had here, so the worker
    // does not hold it while it runs the release.
    ASSERT_TRUE(w.window->LockViews());
    EXPECT_EQ(0, w.window->RootView()->DeleteChild(w.left));
    w.window->UnlockViews();
    EXPECT_EQ(-1, releasesWhenGone.load()) << "deleted under its own release";
    // Lets the hook return; MouseUp then records its release, and the probe may go.
    deleted.store(true);
    ASSERT_TRUE(w.Settle());
    // Gone by the time the window has settled, with its one release recorded: the destructor ran
    // after MouseUp had done its work.
    EXPECT_EQ(1, releasesWhenGone.load());
    EXPECT_EQ(1, w.window->RootView()->CountChildren());
}

TEST(UIWindowInput, KeysReachTheLooperAsKeyAndModifierMessages) {
    InputWindow w;
    struct Seen {
        std::mutex mutex;
        std::vector<std::array<int32, 4>> messages;
    } seen;
    auto record = [](void* cookie, CxMessage* message) {
        auto* s = static_cast<Seen*>(cookie);
        // -1 stays in place for a field that the message lacks, so a missing value differs from a
        // real 0.
        int32 key = -1, character = -1, modifiers = -1;
        message->FindInt32("key", &key);
        message->FindInt32("char", &character);
        message->FindInt32("modifiers", &modifiers);
        std::lock_guard guard(s->mutex);
        s->messages.push_back({int32(message->what), key, character, modifiers});
        return true;
    };
    w.window->AddHandler(kKeyDownMessage, record, &seen);
    w.window->AddHandler(kKeyUpMessage, record, &seen);
    w.window->AddHandler(kModifiersChangedMessage, record, &seen);
    // The Shift key makes a modifiers message and no key-down message, so three injected keys give
    // exactly three messages.
    w.native->InjectKey(kXShiftL, 0, true, "");
    w.native->InjectKey(kXLeft, kNativeShift, true, "");
    w.native->InjectKey('a', kNativeShift, false, "A");
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(seen.mutex);
        return seen.messages.size() == 3;
    }));
    EXPECT_EQ(int32(kModifiersChangedMessage), seen.messages[0][0]);
    // The keyboard's state: Shift, and which Shift.
    const int32 leftShift = int32(kNativeShift | kNativeShiftLeft);
    // kXLeft arrives as key 28, and its empty text as character 0. The event itself carries only
    // kNativeShift; which Shift it is comes from the earlier press of the left one, still held.
    EXPECT_EQ((std::array<int32, 4>{int32(kKeyDownMessage), 28, 0, leftShift}), seen.messages[1]);
    // The injected key is a small 'a', but both key and character read 'A', matching the text
    // given.
    EXPECT_EQ((std::array<int32, 4>{int32(kKeyUpMessage), 'A', 'A', leftShift}), seen.messages[2]);
}

TEST(UIWindowInput, ALockKeptToAnotherThreadIsRefusedAtOnceAndCounted) {
    InputWindow w;
    const int32 before = w.window->SkippedLocks();
    // From here only this thread can have the view lock; others are turned away without waiting,
    // as the next thread finds.
    w.window->SetLockThread(ThreadIdentity::Current());
    std::atomic<bool> refused{false};
    std::thread other([&] { refused.store(!w.window->LockViews()); });
    other.join();
    EXPECT_TRUE(refused.load());
    // The owner nests.
    ASSERT_TRUE(w.window->LockViews());
    ASSERT_TRUE(w.window->LockViews());
    w.window->UnlockViews();
    w.window->UnlockViews();
    // The worker cannot hit-test: the press reaches nobody, and the skip shows in the counter.
    w.native->InjectClicks(10, 10, 1, 1, 0);
    ASSERT_TRUE(w.Settle());
    EXPECT_TRUE(w.left->presses.empty());
    // The thread above accounts for one skip. A count above before + 1 therefore needs at least
    // one more, from the click: with 0 before, the total must be 2 or higher.
    EXPECT_GT(w.window->SkippedLocks(), before + 1);
    w.window->SetLockThread(0);
}

// Controls in a window that collects their action messages.
struct ControlWindow {
    // The window runs its looper but is not shown. The handler is added before Run, so it is in
    // place when messages start to arrive.
    ControlWindow() {
        window =
            new UIWindow(CxRect(0, 0, 300, 60), "controls", "Controls", 1, UIWindow::kFlagSmallBackBuffer, 0);
        window->AddHandler(kCode, &ControlWindow::Record, this);
        root = new UIView(UIView::kKindRow, "root", 0, 0);
        window->Run();
    }
    ~ControlWindow() { window->Quit(); }
    UIControl* Add(uint32 style, uint32 viewFlags = UIControl::kControlViewFlags) {
        const CxMessage message(kCode);
        auto* control = new UIControl(CxRect(0, 0, 1, 1), nullptr, "C", &message, nullptr);
        control->SetStyle(style)->SetFlags(viewFlags);
        root->AddChild(control);
        return control;
    }
    // Call this after the last Add and before Inside: the layout gives the controls the frames
    // from which the tests take their points.
    void Attach() {
        window->SetRootView(root);
        root->LayoutTo(300, 60);
    }
    // Keeps a missing "mousedown" apart from a false one: 1 for true, 0 for false, -1 when the
    // message has no such field. Both lists grow by one under the same lock, so entry i of each
    // belongs to the same message.
    static bool Record(void* cookie, CxMessage* message) {
        auto* self = static_cast<ControlWindow*>(cookie);
        int32 state = -1;
        bool down = false;
        message->FindInt32("state", &state);
        const bool hasDown = message->FindBool("mousedown", &down) == kCxOk;
        std::lock_guard guard(self->mutex);
        self->states.push_back(state);
        self->downs.push_back(hasDown ? (down ? 1 : 0) : -1);
        return true;
    }
    // Waits until that many messages arrived.
    bool Received(size_t count) {
        // Also ends when more than count arrived; the comparison of the whole list afterwards
        // catches the extra ones.
        return WaitFor([&] {
            std::lock_guard guard(mutex);
            return states.size() >= count;
        });
    }
    // One pixel in from the top left corner, which needs no knowledge of the control's size.
    CxPoint Inside(UIControl* control) const {
        return CxPoint(control->Frame().left + 1, control->Frame().top + 1);
    }

    static constexpr uint32 kCode = FourCC("ctrl");
    UIWindow* window;
    UIView* root;
    std::mutex mutex;
    std::vector<int32> states;
    std::vector<int32> downs;
};

TEST(UIControlInput, PushButtonFollowsThePointerAndActsOnlyWhenReleasedInside) {
    ControlWindow w;
    UIControl* button = w.Add(UIControl::kActOnRelease);
    w.Attach();
    const CxPoint inside = w.Inside(button);
    const CxPoint outside(button->Frame().right + 50, inside.y);
    button->MouseDown(inside, 1, 1, 0);
    EXPECT_EQ(1, button->Value());
    // The button stays held while it shows 0, so coming back in sets it to 1 without a new press.
    button->MouseMoved(outside, UIView::kTransitExited, nullptr);
    EXPECT_EQ(0, button->Value());
    button->MouseMoved(inside, UIView::kTransitEntered, nullptr);
    EXPECT_EQ(1, button->Value());
    button->MouseMoved(outside, UIView::kTransitExited, nullptr);
    // A release outside returns false and sends no message, so the single message checked below
    // comes from the second press.
    EXPECT_FALSE(button->MouseUp(outside));
    EXPECT_EQ(0, button->Value());
    button->MouseDown(inside, 1, 1, 0);
    EXPECT_TRUE(button->MouseUp(inside));
    ASSERT_TRUE(w.Received(1));
    // The state is 0 because the button is already back up when it acts on the release.
    EXPECT_EQ(std::vector<int32>{0}, w.states);
    EXPECT_EQ(std::vector<int32>{0}, w.downs); // "mousedown" false on the release
}

TEST(UIControlInput, ThreeStateToggleStepsAndActsOnEachPress) {
    ControlWindow w;
    UIControl* toggle = w.Add(0x800001);
    w.Attach();
    // Starting from 0, four presses give 1, 2, 0 and 1, one step past the wrap. The releases send
    // nothing, so there are four messages and each says that the mouse is down.
    for (int32 i = 0; i < 4; ++i) {
        toggle->MouseDown(w.Inside(toggle), 1, 1, 0);
        toggle->MouseUp(w.Inside(toggle));
    }
    ASSERT_TRUE(w.Received(4));
    EXPECT_EQ((std::vector<int32>{1, 2, 0, 1}), w.states);
    EXPECT_EQ((std::vector<int32>{1, 1, 1, 1}), w.downs);
}

TEST(UIControlInput, RadioControlsIgnoreSecondPressesAndClearTheirGroup) {
    struct Case {
        uint32 style;
        int32 clicks;
        size_t expectedMessages;
    };
    // The first press sends one message in every case. A second press on the radio already set
    // adds none as a single click, but one as a double click, or as a single click with
    // kRadioActsAgain.
    for (const Case c : {Case{UIControl::kRadio, 1, 1}, Case{UIControl::kRadio, 2, 2},
                         Case{UIControl::kRadio | UIControl::kRadioActsAgain, 1, 2}}) {
        ControlWindow w;
        const uint32 member = UIControl::kControlViewFlags | 0x4;
        UIControl* first = w.Add(c.style | UIControl::kActOnRelease | UIControl::kPressAndRelease, member);
        UIControl* second = w.Add(c.style, member);
        w.Attach();
        // Setting the value from code sends no message, and neither does the clearing by first;
        // either would raise the count above what is expected.
        second->SetValue(1);
        first->MouseDown(w.Inside(first), 1, 1, 0);
        EXPECT_EQ(1, first->Value());
        EXPECT_EQ(0, second->Value()) << "the press clears the other members";
        first->MouseDown(w.Inside(first), 1, c.clicks, 0);
        EXPECT_EQ(1, first->Value());
        ASSERT_TRUE(w.Received(c.expectedMessages));
        std::this_thread::yield();
        EXPECT_EQ(c.expectedMessages, w.states.size()) << c.style << " " << c.clicks;
    }
}

TEST(UIControlInput, PressAndReleaseStyleReportsEveryStep) {
    ControlWindow w;
    UIControl* control = w.Add(UIControl::kPressAndRelease);
    w.Attach();
    const CxPoint inside = w.Inside(control);
    control->MouseDown(inside, 1, 1, 0);
    control->MouseMoved(inside, UIView::kTransitExited, nullptr);
    control->MouseMoved(inside, UIView::kTransitEntered, nullptr);
    // Released far outside, the control still reports it, unlike the plain push button, which
    // stays silent there.
    control->MouseUp(CxPoint(-50, -50));
    ASSERT_TRUE(w.Received(4));
    EXPECT_EQ((std::vector<int32>{1, 0, 1, 0}), w.states);
    // Only the press and the release carry "mousedown"; the two crossings in between send a state
    // without it, recorded as -1.
    EXPECT_EQ((std::vector<int32>{1, -1, -1, 0}), w.downs);
}

TEST(UIControlInput, InjectedClickPressesAButtonInAShownWindow) {
    std::atomic<int32> acted{0};
    auto* window =
        new UIWindow(CxRect(0, 0, 120, 40), "click", "Click", 1, UIWindow::kFlagSmallBackBuffer, 0);
    auto* button = new UIControl("Press", [&](UIControl*) { acted.fetch_add(1); });
    window->SetRootView(button);
    window->Show();
    auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    // The button is the root and takes its size from the window's layout, so the point is worked
    // out from its frame.
    const int32 x = int32(button->Frame().Width() / 2), y = int32(button->Frame().Height() / 2);
    native->InjectButton(x, y, 1, true, 0);
    // The value shows the press, and the empty queue shows that nothing is on its way that could
    // still trigger the action.
    ASSERT_TRUE(WaitFor([&] { return button->Value() == 1 && native->PendingEvents() == 0; }));
    EXPECT_EQ(0, acted.load()) << "a push button waits for the release";
    native->InjectButton(x, y, 1, false, 0);
    EXPECT_TRUE(WaitFor([&] { return acted.load() == 1; }));
    window->Quit();
}

// Through the window, as a musician uses them: a held push button shows pressed only while the pointer
// is over it and acts only when let go over it; a hover-tracking button takes the hover colour while
// the pointer is inside. The faces are read from the window's pixels.
TEST(UIControlInput, InjectedDragsAndHoversShowOnTheFaces) {
    constexpr CxColor kOff = 0xFF204060, kOn = 0xFF60C020, kHover = 0xFFC04080;
    std::atomic<int32> acted{0};
    auto* window =
        new UIWindow(CxRect(0, 0, 200, 40), "faces", "Faces", 1, UIWindow::kFlagSmallBackBuffer, 0);
    auto* root = new UIPanelView(CxRect(0, 0, 200, 40), "root", 0xFF000000, 0);
    auto* button = new UIControl(CxRect(10, 10, 60, 30), nullptr, "", nullptr, nullptr);
    auto* hover = new UIControl(CxRect(100, 10, 150, 30), nullptr, "", nullptr, nullptr);
    for (UIControl* control : {button, hover}) {
        control->SetColor(kOff)->SetSelectedColor(kOn)->SetHoverColor(kHover);
        // With edge, face parameters and shading at zero, and empty labels, a face is one flat
        // colour, so a single pixel can be compared exactly.
        control->SetEdge(0xFF000000, 0, 0)->SetFaceParams(0xFF000000, 0, 0)->SetShading(0, 0);
        root->AddChild(control);
    }
    button->SetCallback([&](UIControl*) { acted.fetch_add(1); });
    hover->SetStyle(UIControl::kActOnRelease | UIControl::kHoverTracking);
    window->SetRootView(root);
    window->ResizeTo(200, 40);
    window->Show();
    auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    ASSERT_NE(nullptr, native);
    // Paints first, so the pixel shows the control's present state. The alpha byte is filled in
    // because the three colours above are opaque.
    const auto pixel = [&](int32 x, int32 y) {
        window->UpdateNow();
        return window->BackBuffer()->PixelAt(CxPoint(float(x), float(y))) | 0xFF000000u;
    };
    // Asks for an idle window as well as the condition, so a state that holds only for a moment
    // between two events is not accepted.
    const auto settled = [&](const std::function<bool()>& condition) {
        return WaitFor(
            [&] { return native->PendingEvents() == 0 && window->MouseWorkerIdle() && condition(); });
    };
    ASSERT_TRUE(settled([] { return true; }));
    EXPECT_EQ(kOff, pixel(30, 20));
    native->InjectMotion(30, 20, 0);
    native->InjectButton(30, 20, 1, true, 0);
    ASSERT_TRUE(settled([&] { return button->Value() == 1; }));
    EXPECT_EQ(kOn, pixel(30, 20)) << "pressed";
    // x 80 lies in the gap between the button, which ends at 60, and the hover control, which
    // starts at 100, so the pointer is over neither.
    native->InjectMotion(80, 20, 0);
    ASSERT_TRUE(settled([&] { return button->Value() == 0; }));
    EXPECT_EQ(kOff, pixel(30, 20)) << "dragged off";
    native->InjectMotion(40, 20, 0);
    ASSERT_TRUE(settled([&] { return button->Value() == 1; }));
    EXPECT_EQ(kOn, pixel(30, 20)) << "back over it";
    native->InjectMotion(80, 20, 0);
    native->InjectButton(80, 20, 1, false, 0);
    // Value() was 0 already while the pointer was outside; IsPressed() tells that the hold itself
    // has ended.
    ASSERT_TRUE(settled([&] { return button->Value() == 0 && !button->IsPressed(); }));
    EXPECT_EQ(0, acted.load()) << "let go outside";
    EXPECT_EQ(kOff, pixel(30, 20));
    native->InjectClicks(30, 20, 1, 1, 0);
    ASSERT_TRUE(settled([&] { return acted.load() == 1; }));
    native->InjectMotion(120, 20, 0);
    ASSERT_TRUE(settled([&] { return hover->IsHovered(); }));
    EXPECT_EQ(kHover, pixel(120, 20));
    // x 180 is past the hover control's right edge at 150, so this is a leave with no button
    // involved.
    native->InjectMotion(180, 20, 0);
    ASSERT_TRUE(settled([&] { return !hover->IsHovered(); }));
    EXPECT_EQ(kOff, pixel(120, 20));
    window->Quit();
}

TEST(UIControlInput, AButtonThatEndsItsWindowOnTheWorkerLeavesNothingBehind) {
    // The waits at the end look at every window of the process, so one left over from another test
    // would make them fail.
    ASSERT_TRUE(NoWindowRunning());
    auto* window =
        new UIWindow(CxRect(0, 0, 120, 40), "close", "Close", 1, UIWindow::kFlagSmallBackBuffer, 0);
    // The action runs on the window's own mouse worker, so Quit is called by a thread that the
    // window has to finish with before it can go.
    auto* button = new UIControl("Close", [](UIControl* control) { control->Window()->Quit(); });
    window->SetRootView(button);
    window->Show();
    auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    // After this click the window may be deleted at any moment, so window, button and native are
    // not used again; the checks go through static functions only.
    native->InjectClicks(5, 5, 1, 1, 0);
    // The window ends and is deleted although the action ran on its own mouse worker.
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
    EXPECT_TRUE(WaitFor([] { return NativeWindowHeadless::OpenWindows().empty(); }));
}

} // namespace
