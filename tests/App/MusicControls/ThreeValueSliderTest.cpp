// The three-part bar over a shown headless window: the third value, dragging the first handle into the
// second, what the callback and the posted message carry for each handle, and range mode's fields.
#include "App/MusicControls/ThreeValueSlider.h"

#include "App/MusicControls/SliderControl.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/ViewSearch.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// The messages the slider posted: their "event" and whether each value field was there.
struct Receiver : Context {
    Receiver() : Context("receiver") {}
    int32 MessageReceived(CxMessage* message) override {
        if (message->what != FourCC("3val"))
            return Context::MessageReceived(message);
        std::lock_guard guard(mutex);
        int32 event = -1;
        message->FindInt32("event", &event, 0);
        events.push_back(event);
        float value = 0;
        hadValue3 = message->FindFloat("value3", &value, 0) == kCxOk;
        hadMax = message->FindFloat("value1max", &value, 0) == kCxOk;
        return 1;
    }
    std::vector<int32> Events() {
        std::lock_guard guard(mutex);
        return events;
    }
    std::mutex mutex;
    std::vector<int32> events;
    bool hadValue3 = false;
    bool hadMax = false;
};

// A slider 262 wide, so that its track is 260 long: x = 1 + 260 t; maximum 100.
struct ThreeWindow {
    ThreeWindow() {
        window = new UIWindow(CxRect(0, 0, 262, 22), "three", "Three", 1, UIWindow::kFlagSmallBackBuffer, 0);
        CxMessage message(FourCC("3val"));
        slider = new ThreeValueSlider(CxRect(0, 0, 262, 22), "three", "Left %.0f", "unused", "Right %.0f", 0,
                                      100, &message);
        slider->SetTarget(&receiver);
        slider->SetCallback([this](ThreeValueSlider*, int32 event) {
            std::lock_guard guard(mutex);
            heard.push_back(event);
        });
        slider->SetValue1(30);
        slider->SetValue2(20);
        window->SetRootView(slider);
        window->Show();
        window->UpdateNow();
        native = dynamic_cast<NativeWindowHeadless*>(window->Native());
    }
    ~ThreeWindow() { window->Quit(); }
    std::vector<int32> Heard() {
        std::lock_guard guard(mutex);
        return heard;
    }
    // A press at t, a move to u and the release there; true once the release was heard.
    bool Drag(float t, float u) {
        const size_t before = Heard().size();
        native->InjectButton(int32(1 + 260 * t), 10, 1, true, 0);
        if (!WaitFor([this] { return window->TrackingCount() == 1; }))
            return false;
        native->InjectMotion(int32(1 + 260 * u), 10, 0);
        if (!WaitFor([&] { return Heard().size() >= before + 2; }))
            return false;
        native->InjectButton(int32(1 + 260 * u), 10, 1, false, 0);
        return viewsearch::WaitUnderViewLock(
            window, [&] { return Heard().size() >= before + 3 && !slider->Slider()->IsTracking(); });
    }

    Receiver receiver;
    UIWindow* window;
    ThreeValueSlider* slider;
    NativeWindowHeadless* native = nullptr;
    std::mutex mutex;
    std::vector<int32> heard;
};

TEST(ThreeValueSlider, TheMiddleIsWhatRemainsAndTheFirstHandlePushesTheSecondBack) {
    ThreeWindow w;
    ASSERT_NE(w.native, nullptr);
    EXPECT_FLOAT_EQ(w.slider->GetValue3(), 50);
    ASSERT_TRUE(w.Drag(0.3f, 0.9f));
    EXPECT_FLOAT_EQ(w.slider->GetValue1(), 90);
    EXPECT_FLOAT_EQ(w.slider->GetValue2(), 10);
    EXPECT_FLOAT_EQ(w.slider->GetValue3(), 0);
    EXPECT_EQ(w.Heard(), (std::vector<int32>{1, 0, 2}));
    ASSERT_TRUE(WaitFor([&] { return w.receiver.Events().size() == 3; }));
    EXPECT_EQ(w.receiver.Events(), (std::vector<int32>{1, 0, 2}));
    EXPECT_TRUE(w.receiver.hadValue3);
}

TEST(ThreeValueSlider, TheSecondHandleMarksOnlyTheMessageAndRangeModeReportsBounds) {
    ThreeWindow w;
    ASSERT_NE(w.native, nullptr);
    // Position 0.8 from the left is the second handle (20 from the right end).
    ASSERT_TRUE(w.Drag(0.8f, 0.7f));
    EXPECT_FLOAT_EQ(w.slider->GetValue2(), 30);
    EXPECT_EQ(w.Heard(), (std::vector<int32>{1, 0, 2}));
    ASSERT_TRUE(WaitFor([&] { return w.receiver.Events().size() == 3; }));
    EXPECT_EQ(w.receiver.Events(), (std::vector<int32>{0x81, 0x80, 0x82}));

    ASSERT_TRUE(w.window->LockViews());
    w.slider->SetAltLayout(true);
    w.slider->SetBothValues(10, 60);
    w.window->UnlockViews();
    ASSERT_TRUE(w.Drag(0.1f, 0.2f));
    ASSERT_TRUE(WaitFor([&] { return w.receiver.Events().size() == 6; }));
    EXPECT_TRUE(w.receiver.hadMax);
    EXPECT_FALSE(w.receiver.hadValue3);

    // Disabled, the inner slider is dimmed and the view's own state stays.
    ASSERT_TRUE(w.window->LockViews());
    w.slider->SetEnabled(false);
    EXPECT_FALSE(w.slider->Slider()->IsEnabled());
    EXPECT_TRUE(w.slider->IsEnabled());
    w.window->UnlockViews();
}

} // namespace
