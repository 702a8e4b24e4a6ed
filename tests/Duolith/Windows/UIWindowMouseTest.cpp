// Mouse input through injected events on headless windows: the press rules of layers, layer drags,
// leaving the window, the move watchers' margin, the wheel's units, Alt and swapped buttons.
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A view that takes presses and moves and records them.
class Pad : public UIPanelView {
public:
    Pad(const CxRect& frame, const char* name) : UIPanelView(frame, name, 0xFF406080, 0) {
        SetFlags(kFlagMouseHook | kFlagTakesMoves);
    }
    void MouseDown(CxPoint point, uint32, int32 clicks, uint32 modifiers) override {
        std::lock_guard guard(mutex);
        presses.push_back({point, clicks, modifiers});
        pressThread = std::this_thread::get_id();
    }
    bool MouseUp(CxPoint point) override {
        std::lock_guard guard(mutex);
        releases.push_back(point);
        releaseThread = std::this_thread::get_id();
        return true;
    }
    void MouseWheel(CxPoint, float delta, uint32 modifiers) override {
        std::lock_guard guard(mutex);
        wheel.push_back(delta);
        wheelModifiers = modifiers;
    }
    void WindowMouseMoved(CxPoint point) override {
        std::lock_guard guard(mutex);
        watched.push_back(point);
    }
    struct Press {
        CxPoint point;
        int32 clicks;
        uint32 modifiers;
    };
    std::mutex mutex;
    std::vector<Press> presses;
    std::vector<CxPoint> releases;
    std::vector<float> wheel;
    uint32 wheelModifiers = 0;
    std::vector<CxPoint> watched;
    std::thread::id pressThread;
    std::thread::id releaseThread;
};

// A 200 x 100 window whose root is one pad covering it.
struct MouseWindow {
    MouseWindow() {
        NativeWindowHeadless::ResetVirtualKeys();
        window = new UIWindow(CxRect(0, 0, 200, 100), "mouse", "Mouse", 1, UIWindow::kFlagSmallBackBuffer, 0);
        pad = new Pad(CxRect(0, 0, 200, 100), "pad");
        window->SetRootView(pad);
        window->Show();
        window->ResizeTo(200, 100);
        window->UpdateNow();
        native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    }
    ~MouseWindow() {
        window->Quit();
        NativeWindowHeadless::ResetVirtualKeys();
    }
    bool Settle() const {
        return WaitFor([this] { return native->PendingEvents() == 0 && window->MouseWorkerIdle(); });
    }
    void Click(int32 x, int32 y) { native->InjectClicks(x, y, 1, 1, 0); }

    UIWindow* window = nullptr;
    Pad* pad = nullptr;
    NativeWindowHeadless* native = nullptr;
};

// Collects the messages its own looper delivers.
class Recorder : public Context {
public:
    Recorder() : Context("recorder", nullptr, true) {}
    ~Recorder() override { StopDeliveries(); }
    int32 MessageReceived(CxMessage* message) override {
        void* layer = nullptr;
        message->FindPointer("layer", &layer);
        std::lock_guard guard(mutex);
        seen.push_back({message->what, layer});
        return 1;
    }
    std::vector<std::pair<uint32, void*>> Seen() {
        std::lock_guard guard(mutex);
        return seen;
    }
    std::mutex mutex;
    std::vector<std::pair<uint32, void*>> seen;
};

} // namespace

TEST(UIWindowMouse, AltHeldOnTheKeyboardReachesThePress) {
    MouseWindow w;
    // The worker reads Alt from the keyboard while the button is still down.
    w.native->InjectButton(10, 10, 1, true, kNativeAlt | kNativeShift);
    ASSERT_TRUE(w.Settle());
    w.native->InjectButton(10, 10, 1, false, 0);
    ASSERT_TRUE(w.Settle());
    ASSERT_EQ(1u, w.pad->presses.size());
    EXPECT_EQ(0x5u, w.pad->presses[0].modifiers);
}

TEST(UIWindowMouse, TheWorkerKeepsADoubleClickOnlyWithinFivePixelsOfThePressBefore) {
    MouseWindow w;
    // As the window thread reports them: the second and third presses as double clicks.
    w.window->PostMouseButton(40, 50, 0, 1, 1);
    w.window->PostMouseRelease(40, 50);
    w.window->PostMouseButton(44, 50, 0, 2, 1);
    w.window->PostMouseRelease(44, 50);
    w.window->PostMouseButton(50, 50, 0, 2, 1);
    w.window->PostMouseRelease(50, 50);
    ASSERT_TRUE(w.Settle());
    ASSERT_EQ(3u, w.pad->presses.size());
    EXPECT_EQ(1, w.pad->presses[0].clicks);
    EXPECT_EQ(2, w.pad->presses[1].clicks);
    EXPECT_EQ(1, w.pad->presses[2].clicks);
}

TEST(UIWindowMouse, AReleaseAfterThePressedViewLeftTheWindowReachesNobody) {
    MouseWindow w;
    auto* child = new Pad(CxRect(10, 10, 60, 60), "child");
    w.pad->AddChild(child);
    w.native->InjectButton(20, 20, 1, true, 0);
    ASSERT_TRUE(w.Settle());
    ASSERT_EQ(1u, child->presses.size());
    ASSERT_TRUE(w.window->LockViews());
    w.pad->RemoveChild(child);
    w.window->UnlockViews();
    w.native->InjectButton(20, 20, 1, false, 0);
    ASSERT_TRUE(w.Settle());
    EXPECT_TRUE(child->releases.empty());
    EXPECT_TRUE(w.pad->releases.empty());
    delete child;
}

// A list rebuilt on the looper deletes the rows under the lock, while the worker hands a row its press or
// release outside it, or a press watcher the press; or its owner takes it out and deletes it, closes the
// layer it is or replaces the root it is in: the view goes only once that ends.
TEST(UIWindowMouse, AViewDeletedElsewhereWhileItTakesAPressOrReleaseGoesOnlyAfterIt) {
    enum class When { kPress, kRelease, kWatching, kTakenOut, kLayerClosed, kRootReplaced };
    struct Doomed : Pad {
        Doomed(UIWindow* window, When when, std::atomic<int32>* gone, std::atomic<int32>* goneAtDelete)
            : Pad(CxRect(10, 10, 60, 60), "doomed"), window(window), when(when), gone(gone),
              goneAtDelete(goneAtDelete) {}
        ~Doomed() override { gone->fetch_add(1); }
        void DeleteFromAnotherThread() {
            std::thread([this] {
                UIView* parent = Parent();
                if (window->LockViews()) {
                    if (when == When::kRootReplaced) {
                        window->ReplaceRootView(
                            new UIView(CxRect(0, 0, 200, 100), "new", 0, 1, 6000, 1, 6000, 0, 0));
                    } else if (when == When::kLayerClosed) {
                        window->RemoveLayer(window->FindLayer(this), true);
                    } else if (when == When::kTakenOut) {
                        parent->RemoveChild(this);
                        UIWindow::DeleteRemoved(window, this);
                    } else {
                        parent->DeleteChild(this);
                    }
                    goneAtDelete->store(gone->load());
                    window->UnlockViews();
                }
            }).join();
        }
        void MouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override {
            if (when != When::kRelease && when != When::kWatching)
                DeleteFromAnotherThread();
            Pad::MouseDown(point, buttons, clicks, modifiers);
        }
        bool MouseUp(CxPoint point) override {
            if (when == When::kRelease)
                DeleteFromAnotherThread();
            return Pad::MouseUp(point);
        }
        void WindowMouseDown(CxPoint point, uint32 buttons, int32 clicks, uint32 modifiers) override {
            if (when == When::kWatching)
                DeleteFromAnotherThread();
            Pad::MouseDown(point, buttons, clicks, modifiers);
        }
        UIWindow* window;
        When when;
        std::atomic<int32>* gone;
        std::atomic<int32>* goneAtDelete;
    };
    for (const When when : {When::kPress, When::kRelease, When::kWatching, When::kTakenOut,
                            When::kLayerClosed, When::kRootReplaced}) {
        SCOPED_TRACE(int(when));
        MouseWindow w;
        std::atomic<int32> gone{0};
        std::atomic<int32> goneAtDelete{-1};
        auto* doomed = new Doomed(w.window, when, &gone, &goneAtDelete);
        if (when == When::kLayerClosed)
            ASSERT_NE(w.window->AddLayer(doomed, CxPoint(10, 10), 1.0f, 0, 0, false), nullptr);
        else
            w.pad->AddChild(doomed);
        if (when == When::kWatching) {
            // Told of a press elsewhere in the window, which then reaches the view under the pointer.
            w.window->AddPressWatcher(doomed);
            w.Click(150, 50);
        } else {
            w.Click(20, 20);
        }
        ASSERT_TRUE(w.Settle());
        // Deleted once the hand-over ended, not while the view still ran; the release found nobody after.
        EXPECT_EQ(goneAtDelete.load(), 0);
        EXPECT_EQ(gone.load(), 1);
        if (when == When::kRootReplaced)
            continue; // the pad went with the root
        EXPECT_EQ(w.pad->CountChildren(), 0);
        EXPECT_EQ(w.pad->presses.size(), when == When::kWatching ? 1u : 0u);
        EXPECT_EQ(w.pad->releases.size(), when == When::kWatching ? 1u : 0u);
    }
}

TEST(UIWindowMouse, LeavingTheWindowWithTheButtonHeldEndsThePressOnceOnTheWorker) {
    MouseWindow w;
    w.native->InjectButton(10, 50, 1, true, 0);
    ASSERT_TRUE(w.Settle());
    w.native->InjectMotion(250, 50, 0);
    w.native->InjectMotion(260, 50, 0);
    ASSERT_TRUE(w.Settle());
    ASSERT_EQ(1u, w.pad->releases.size());
    EXPECT_EQ(CxPoint(250, 50), w.pad->releases[0]);
    // The press's own thread, the mouse worker, ends it: never the window thread beside a running press.
    EXPECT_EQ(w.pad->pressThread, w.pad->releaseThread);
    EXPECT_EQ(nullptr, w.window->CapturedView());
    w.native->InjectButton(260, 50, 1, false, 0);
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(1u, w.pad->releases.size());
}

TEST(UIWindowMouse, MoveWatchersHearMovesUpToFiftyPixelsOutside) {
    MouseWindow w;
    w.window->AddMoveWatcher(w.pad);
    w.native->InjectMotion(240, 50, 0);
    w.native->InjectMotion(260, 50, 0);
    w.native->InjectMotion(100, 140, 0);
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ((std::vector<CxPoint>{CxPoint(240, 50), CxPoint(100, 140)}), w.pad->watched);
}

TEST(UIWindowMouse, APressOutsideAModalPopUpClosesItAndGoesOnOnlyWhenTheLayerSaysSo) {
    struct Case {
        uint32 flags;
        bool wheel;
        size_t pressesBelow;
    };
    const Case cases[] = {
        {UILayer::kFlagModal | UILayer::kFlagCloseOnPressOutside, false, 0},
        {UILayer::kFlagModal | UILayer::kFlagCloseOnPressOutside | UILayer::kFlagPressGoesOn, false, 1},
        {UILayer::kFlagModal | UILayer::kFlagCloseOnPressOutside, true, 0},
    };
    for (const Case& c : cases) {
        MouseWindow w;
        UILayer* layer = w.window->AddLayer(new Pad(CxRect(0, 0, 50, 40), "popup"), CxPoint(20, 20), 1.0f,
                                            c.flags, 0, false);
        ASSERT_NE(nullptr, layer);
        if (c.wheel)
            w.native->InjectWheel(150, 80, kNativeWheelNotch, 0);
        else
            w.Click(150, 80);
        ASSERT_TRUE(w.Settle());
        EXPECT_EQ(0, w.window->CountLayers()) << c.flags;
        EXPECT_EQ(c.pressesBelow, w.pad->presses.size()) << c.flags;
        EXPECT_TRUE(w.pad->wheel.empty());
    }
}

// A pop-up still fading in is not yet found by the hit test; a press on it must not count as outside it.
TEST(UIWindowMouse, APressOnAModalPopUpStillFadingInNeitherClosesItNorReachesBelow) {
    MouseWindow w;
    auto* inner = new Pad(CxRect(0, 0, 50, 40), "popup");
    UILayer* layer = w.window->AddLayer(
        inner, CxPoint(20, 20), 0.1f,
        UILayer::kFlagModal | UILayer::kFlagCloseOnPressOutside | UILayer::kFlagPressGoesOn, 0, false);
    ASSERT_NE(nullptr, layer);
    {
        std::lock_guard lock(w.window->ViewLock());
        layer->alphaChange = 0.9f;
    }
    w.Click(30, 30);
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(1, w.window->CountLayers());
    EXPECT_TRUE(inner->presses.empty());
    EXPECT_TRUE(w.pad->presses.empty());
    w.Click(150, 80);
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(0, w.window->CountLayers());
    EXPECT_EQ(1u, w.pad->presses.size());
}

TEST(UIWindowMouse, APressOnAModalLayerStaysInItAndAPressInsideClosesAClosingLayer) {
    MouseWindow w;
    auto* inner = new Pad(CxRect(0, 0, 50, 40), "inner");
    UILayer* modal = w.window->AddLayer(inner, CxPoint(20, 20), 1.0f, UILayer::kFlagModal, 0, false);
    ASSERT_NE(nullptr, modal);
    w.Click(30, 30);
    w.Click(150, 80); // swallowed by the modal layer
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(1u, inner->presses.size());
    EXPECT_TRUE(w.pad->presses.empty());
    w.window->RemoveLayer(modal, true);

    w.window->AddLayer(new Pad(CxRect(0, 0, 50, 40), "closing"), CxPoint(20, 20), 1.0f,
                       UILayer::kFlagCloseOnPressInside, 0, false);
    w.Click(30, 30);
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ(0, w.window->CountLayers());
    EXPECT_TRUE(w.pad->presses.empty());
}

// A modal layer opened under another part of the layer mask (a pop-up left on another main tab) is not
// shown: presses reach what the window shows, and the layer waits, open, for its part to come back.
TEST(UIWindowMouse, AModalLayerTheMaskHidesNeitherSwallowsNorClosesOnPresses) {
    const uint32 kinds[] = {UILayer::kFlagModal, UILayer::kFlagModal | UILayer::kFlagCloseOnPressOutside};
    for (const uint32 flags : kinds) {
        MouseWindow w;
        w.window->SetLayerMask(1);
        auto* inner = new Pad(CxRect(0, 0, 50, 40), "popup");
        ASSERT_NE(nullptr, w.window->AddLayer(inner, CxPoint(20, 20), 1.0f, flags, 0, false, 1));
        w.window->SetLayerMask(2);
        // Help and drops find the window's own view there, as presses do.
        w.pad->SetHelpText("pad");
        w.pad->AddAcceptedCode(FourCC("drop"));
        bool blocked = true;
        EXPECT_EQ(w.pad, w.window->FindDropTarget(CxPoint(30, 30), FourCC("drop"), &blocked)) << flags;
        EXPECT_FALSE(blocked) << flags;
        {
            std::lock_guard lock(w.window->ViewLock());
            EXPECT_EQ(w.pad, w.window->HelpViewAt(CxPoint(150, 80))) << flags;
        }
        w.Click(150, 80);
        w.Click(30, 30);
        w.native->InjectWheel(150, 80, kNativeWheelNotch, 0);
        ASSERT_TRUE(w.Settle());
        ASSERT_EQ(1, w.window->CountLayers()) << flags;
        EXPECT_TRUE(inner->presses.empty()) << flags;
        EXPECT_EQ(2u, w.pad->presses.size()) << flags;
        EXPECT_EQ(1u, w.pad->wheel.size()) << flags;

        // Shown again, it keeps its rules.
        w.window->SetLayerMask(1);
        w.Click(150, 80);
        ASSERT_TRUE(w.Settle());
        EXPECT_EQ((flags & UILayer::kFlagCloseOnPressOutside) ? 0 : 1, w.window->CountLayers()) << flags;
        EXPECT_EQ(2u, w.pad->presses.size()) << flags;
    }
}

// A pop-up whose closing fade has been asked for is on its way out from that moment, stepped or not: the
// next press, on it or beside it, reaches the window below and is not taken as the one that closes it.
TEST(UIWindowMouse, APressWhileAModalPopUpFadesOutToCloseReachesTheViewBelow) {
    MouseWindow w;
    UILayer* layer = w.window->AddLayer(new Pad(CxRect(0, 0, 50, 40), "popup"), CxPoint(20, 20), 1.0f,
                                        UILayer::kFlagModal | UILayer::kFlagCloseOnPressOutside, 0, false);
    ASSERT_NE(nullptr, layer);
    {
        std::lock_guard lock(w.window->ViewLock());
        layer->alphaChange = 1.0f;
        ASSERT_NE(nullptr, w.window->AnimateLayer(layer, 60000000, true, 1.0f, 0.0f, false, false, CxRect(),
                                                  CxRect(), true, true, false));
    }
    w.Click(150, 80);
    w.Click(30, 30);
    ASSERT_TRUE(w.Settle());
    std::lock_guard guard(w.pad->mutex);
    ASSERT_EQ(2u, w.pad->presses.size());
    EXPECT_EQ(CxPoint(150, 80), w.pad->presses[0].point);
    EXPECT_EQ(CxPoint(30, 30), w.pad->presses[1].point);
    EXPECT_EQ(1, w.window->CountLayers());
}

TEST(UIWindowMouse, ALayerDraggedByItsBackgroundMovesAndTellsItsTargetOnlyAfterAMove) {
    Recorder recorder;
    for (const bool move : {false, true}) {
        MouseWindow w;
        // A plain view takes no presses: the whole layer is background.
        auto* panel = new UIPanelView(CxRect(0, 0, 50, 40), "panel", 0xFFC08020, 0);
        panel->SetTarget(&recorder);
        UILayer* layer =
            w.window->AddLayer(panel, CxPoint(20, 20), 1.0f, UILayer::kFlagDraggedByBackground, 0, false);
        ASSERT_NE(nullptr, layer);
        w.native->InjectButton(30, 30, 1, true, 0);
        ASSERT_TRUE(WaitFor([&] { return w.window->TrackingCount() == 1; }));
        if (move) {
            w.native->InjectMotion(45, 40, 0);
            // The drag holds the view lock: its progress shows in what it presents at once.
            ASSERT_TRUE(WaitFor([&] { return (w.native->PresentedPixel(80, 65) & 0xFFFFFF) != 0x406080; }));
        }
        w.native->InjectButton(45, 40, 1, false, 0);
        ASSERT_TRUE(w.Settle());
        EXPECT_EQ(0, w.window->TrackingCount());
        if (move) {
            ASSERT_TRUE(WaitFor([&] { return !recorder.Seen().empty(); }));
            EXPECT_EQ(kLayerMovedMessage, recorder.Seen()[0].first);
            EXPECT_EQ(static_cast<void*>(layer), recorder.Seen()[0].second);
            EXPECT_EQ(CxPoint(35, 30), panel->Frame().LeftTop());
        } else {
            EXPECT_TRUE(recorder.Seen().empty());
            EXPECT_EQ(CxPoint(20, 20), panel->Frame().LeftTop());
        }
        EXPECT_TRUE(w.pad->presses.empty());
    }
}

TEST(UIWindowMouse, TheWheelGivesFiftyUnitsANotchAndPartsOfANotchInProportion) {
    struct Case {
        int32 delta;
        float units;
    };
    MouseWindow w;
    for (const Case c : {Case{120, 50.0f}, Case{30, 12.5f}, Case{-240, -100.0f}})
        w.native->InjectWheel(10, 10, c.delta, 0);
    w.native->InjectWheel(10, 10, 120, kNativeAlt | kNativeControl);
    ASSERT_TRUE(w.Settle());
    EXPECT_EQ((std::vector<float>{50.0f, 12.5f, -100.0f, 50.0f}), w.pad->wheel);
    EXPECT_EQ(0x6u, w.pad->wheelModifiers);
}

TEST(UIWindowMouse, WithSwappedButtonsThePhysicalLeftButtonReadsAsSecondary) {
    MouseWindow w;
    NativeWindowHeadless::SetButtonsSwapped(true);
    w.native->InjectButton(10, 10, 1, true, 0);
    CxPoint point;
    uint32 buttons = 0;
    w.window->GetMouse(&point, &buttons);
    EXPECT_EQ(0x2u, buttons);
    EXPECT_EQ(CxPoint(10, 10), point);
    NativeWindowHeadless::SetButtonsSwapped(false);
    w.window->GetMouse(&point, &buttons);
    EXPECT_EQ(0x1u, buttons);
    w.native->InjectButton(10, 10, 1, false, 0);
    ASSERT_TRUE(w.Settle());
}

// A layer closing while the button is held on a view outside it. A notice fading out on its own, or a
// layer that takes no input closed outright (a loading indicator its loader closes), never had the press:
// the release still reaches the pressed view, so the click is not lost. Closing a layer that takes input
// outright forgets the press.
TEST(UIWindowMouse, ALayerClosingKeepsAPressHeldOutsideItUnlessItTakesInput) {
    struct Case {
        const char* name;
        bool onItsOwn;
        uint32 flags;
        size_t releases;
    };
    const Case cases[] = {
        {"notice fading out", true, UILayer::kFlagMouseTransparent, 1},
        {"indicator closed outright", false, UILayer::kFlagMouseTransparent | UILayer::kFlagPressGoesOn, 1},
        {"pop-up closed outright", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MouseWindow w;
        UILayer* layer = w.window->AddLayer(new UIPanelView(CxRect(0, 0, 40, 20), "layer", 0xFF00FF00, 0),
                                            CxPoint(150, 70), 1.0f, c.flags, 0, false);
        ASSERT_NE(nullptr, layer);
        w.native->InjectButton(10, 10, 1, true, 0);
        ASSERT_TRUE(w.Settle());
        if (c.onItsOwn)
            ASSERT_NE(nullptr, w.window->AnimateLayer(layer, 1000, true, 1, 0, false, false, CxRect(),
                                                      CxRect(), true, true, false));
        else
            std::thread([&] { w.window->RemoveLayer(layer, true); }).join();
        ASSERT_TRUE(WaitFor([&] { return w.window->CountLayers() == 0; }));
        w.native->InjectButton(10, 10, 1, false, 0);
        ASSERT_TRUE(w.Settle());
        std::lock_guard guard(w.pad->mutex);
        EXPECT_EQ(1u, w.pad->presses.size());
        EXPECT_EQ(c.releases, w.pad->releases.size());
    }
}
