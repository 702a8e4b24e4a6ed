// The headless input driver: finding a window by name, clicks, double clicks, drags, the wheel, keys and
// typed text, each returning once the window is idle.
#include "support/UIDriver.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

class Target : public UIPanelView {
public:
    Target() : UIPanelView(CxRect(0, 0, 200, 100), "target", 0xFF406080, 0) {
        SetFlags(kFlagMouseHook | kFlagTakesMoves);
    }
    void MouseDown(CxPoint, uint32, int32 clicks, uint32) override {
        std::lock_guard guard(mutex);
        this->clicks.push_back(clicks);
    }
    void MouseWheel(CxPoint, float delta, uint32) override {
        std::lock_guard guard(mutex);
        wheel += delta;
    }
    std::mutex mutex;
    std::vector<int32> clicks;
    float wheel = 0;
};

struct DrivenWindow {
    DrivenWindow() {
        window =
            new UIWindow(CxRect(0, 0, 200, 100), "driven", "Driven", 1, UIWindow::kFlagSmallBackBuffer, 0);
        target = new Target;
        window->SetRootView(target);
        window->AddHandler(kKeyDownMessage, &DrivenWindow::CountKey, this);
        window->Show();
        window->ResizeTo(200, 100);
        UIDriver::WaitIdle(window);
    }
    ~DrivenWindow() { window->Quit(); }
    static bool CountKey(void* cookie, CxMessage* message) {
        int32 key = 0;
        message->FindInt32("key", &key);
        auto* self = static_cast<DrivenWindow*>(cookie);
        std::lock_guard guard(self->mutex);
        self->keys.push_back(key);
        return true;
    }
    UIWindow* window = nullptr;
    Target* target = nullptr;
    std::mutex mutex;
    std::vector<int32> keys;
};

} // namespace

TEST(UIDriver, FindsTheWindowAndEveryGestureHasBeenHandledWhenItReturns) {
    DrivenWindow d;
    UIWindow* window = UIDriver::FindWindow("driven");
    ASSERT_EQ(d.window, window);
    EXPECT_EQ(nullptr, UIDriver::FindWindow("no such window", 0));

    ASSERT_TRUE(UIDriver::Click(window, CxPoint(10, 10)));
    ASSERT_TRUE(UIDriver::DoubleClick(window, CxPoint(50, 50)));
    EXPECT_EQ((std::vector<int32>{1, 1, 2}), d.target->clicks);
    ASSERT_TRUE(UIDriver::Wheel(window, CxPoint(10, 10), 240));
    EXPECT_FLOAT_EQ(100, d.target->wheel);

    // The looper has handled the keys by the time the driver returns.
    ASSERT_TRUE(UIDriver::Key(window, 0xFF56)); // Page Down
    ASSERT_TRUE(UIDriver::TypeText(window, "ab"));
    EXPECT_EQ((std::vector<int32>{12, 'A', 'B'}), d.keys);
    EXPECT_FALSE(window->HasPendingPaint());
}

TEST(UIDriver, ADragStepsALoopThatPollsThePointer) {
    DrivenWindow d;
    auto* panel = new UIPanelView(CxRect(0, 0, 40, 30), "panel", 0xFFC08020, 0);
    ASSERT_NE(nullptr,
              d.window->AddLayer(panel, CxPoint(10, 10), 1.0f, UILayer::kFlagDraggedByBackground, 0, false));
    ASSERT_TRUE(UIDriver::Drag(d.window, CxPoint(20, 20), CxPoint(80, 50), 3));
    EXPECT_EQ(CxPoint(70, 40), panel->Frame().LeftTop());
    EXPECT_EQ(0, d.window->TrackingCount());
}

// A double click that ends its window, as choosing a file in a panel does: the driver gives the release
// after the closing press to no freed window and touches the window no more once it has gone.
TEST(UIDriver, ADoubleClickThatEndsItsWindowReturnsOnceTheWindowWent) {
    class EndsOnDoubleClick : public Target {
    public:
        void MouseDown(CxPoint at, uint32 buttons, int32 count, uint32 modifiers) override {
            Target::MouseDown(at, buttons, count, modifiers);
            if (count == 2)
                Window()->Quit();
        }
    };
    for (int round = 0; round < 20; ++round) {
        auto* window =
            new UIWindow(CxRect(0, 0, 200, 100), "ending", "Ending", 1, UIWindow::kFlagSmallBackBuffer, 0);
        auto* root = new EndsOnDoubleClick;
        window->SetRootView(root);
        window->Show();
        window->ResizeTo(200, 100);
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        ASSERT_TRUE(UIDriver::DoubleClick(window, CxPoint(50, 50)));
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIWindow::FindByName("ending") == nullptr; }));
    }
}
