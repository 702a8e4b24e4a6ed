// The tempo row and its number field driven as a user drives them: taps on the button, drags with the
// secondary button, held arrows, wheel notches and typed entries in a headless window.
#include "App/MusicControls/UITempoController.h"
#include "App/MusicControls/NumberDragField.h"

#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Records the controller's messages as its window delivers them.
class Receiver : public Context {
public:
    Receiver() : Context("tempotarget") {}
    int32 MessageReceived(CxMessage* message) override {
        // Messages arrive on the window's side while the test polls Count() and Last(), so each
        // access to the vector in this class takes the same mutex.
        std::lock_guard guard(mutex);
        Heard heard;
        heard.what = message->what;
        float tempo = 0;
        // The result code separates a message without a tempo field from one that carries 0; in
        // both of those cases value would read 0.
        heard.hasTempo = message->FindFloat("tempo", &tempo) == kCxOk;
        void* pointer = nullptr;
        message->FindPointer("tempocontroller", &pointer);
        heard.controller = pointer;
        // The tempo is read from the controller at delivery, not at posting, so the controller
        // must still be alive when the message arrives. Without the pointer field the tempo stays
        // 0.
        heard.tempo = pointer != nullptr ? static_cast<UITempoController*>(pointer)->GetTempo() : 0;
        heard.value = tempo;
        messages.push_back(heard);
        return 1;
    }
    // A copy of what one message said: value is the number carried in the message, tempo is what
    // the controller itself held on arrival.
    struct Heard {
        uint32 what = 0;
        bool hasTempo = false;
        void* controller = nullptr;
        float tempo = 0;
        float value = 0;
    };
    size_t Count() {
        std::lock_guard guard(mutex);
        return messages.size();
    }
    // Needs at least one message, since back() on an empty vector is undefined. The tests wait for
    // Count() to reach 1 before calling it.
    Heard Last() {
        std::lock_guard guard(mutex);
        return messages.back();
    }
    std::mutex mutex;
    std::vector<Heard> messages;
};

constexpr uint32 kCode = FourCC("SSbp");

struct HeadlessPlatform {
    // Set from a base class because bases are constructed before members: the variable is in place
    // before TestWindow opens its window. It is not reset, so it holds for the rest of the
    // process.
    HeadlessPlatform() { ::setenv("VELLATONE_PLATFORM", "headless", 1); }
};

// The receiver is declared before the window and is therefore destroyed after it, so messages
// still on their way while the window closes have a live target.
struct TempoFixture : HeadlessPlatform {
    TempoFixture() : window(360, 60) {
        controller = new UITempoController("SSbpm", "Tempo:", 0, kCode, &receiver);
        // The lambda keeps the fixture's address, so a fixture must stay where it was built. The
        // counter is atomic because reports can come from another thread than the one that reads
        // it.
        controller->changeFunction = [this](UITempoController*) { ++changes; };
        // The tree is built and laid out under the view lock, so the window thread can't see a
        // half-filled root. The lock is released before the update is requested.
        window.window->LockViews();
        window.root->SetKind(UIView::kKindRow);
        window.root->AddChild(controller);
        window.root->LayoutTo(360, 60);
        window.window->UnlockViews();
        window.window->UpdateNow();
    }
    // Gives a point on the field's vertical middle. Small offsets such as 10 or 20 stay clear of
    // the arrows, which sit at the right end of the face.
    CxPoint FieldPoint(float fromLeft) const {
        const CxRect face = controller->Field()->FaceRect();
        return CxPoint(face.left + fromLeft, face.top + face.Height() / 2);
    }
    Receiver receiver;
    TestWindow window;
    UITempoController* controller = nullptr;
    std::atomic<int32> changes{0};
};

} // namespace

// Tempo is 60,000,000 divided by the mean of the last four intervals in whole microseconds. For
// 500000, 500000, 500000 and 501000 the mean is 500,250, which gives 119.94; for a last interval
// of 500003 integer division drops the remainder and the result is exactly 120.
TEST(UITempoController, TapsAverageTheLastFourIntervals) {
    struct Case {
        std::vector<int64> intervals; // microseconds between taps
        float tempo;                  // after the last tap; 0: unchanged (120)
        const char* label;
    };
    // In the restart case 3,000,001 is one microsecond past the longest accepted gap. The tap
    // after it counts as a first tap, and the three that follow make four, one short of setting a
    // tempo. In the last case the fifth tap averages 550,000 and the sixth pushes out the
    // 1,000,000 interval, leaving 400,000 and 150 BPM.
    const Case cases[] = {
        {{500000, 500000, 500000}, 0, "120.00 BPM"},              // four taps change nothing
        {{500000, 500000, 500000, 500000}, 120.0f, "120.00 BPM"}, // the fifth sets the tempo
        {{400000, 400000, 400000, 400000}, 150.0f, "150.00 BPM"},
        {{500000, 500000, 500000, 501000}, 119.94f, "119.94 BPM"},         // mean 500,250 us
        {{500000, 500000, 500000, 500003}, 120.0f, "120.00 BPM"},          // mean rounded down to 500,000
        {{40000, 40000, 40000, 40000}, 1200.0f, "1200.00 BPM"},            // 1500 clamped
        {{3000000, 3000000, 3000000, 3000000}, 20.0f, "20.00 BPM"},        // a 3 s gap still continues
        {{400000, 3000001, 400000, 400000, 400000}, 0, "120.00 BPM"},      // the long gap restarts the count
        {{1000000, 400000, 400000, 400000, 400000}, 150.0f, "150.00 BPM"}, // taps 2 to 6 only
    };
    for (const Case& c : cases) {
        // A fresh controller for each case keeps tap history from leaking into the next one. It
        // has no receiver and no window; Tap() takes the time as an argument, so no clock is
        // involved.
        UITempoController controller("tap", nullptr, 0, kCode, nullptr);
        int64 now = CxManualClock::kDefaultStart;
        controller.Tap(now);
        for (int64 interval : c.intervals)
            controller.Tap(now += interval);
        // A tempo of 0 in the table stands for the untouched starting value of 120, since 0 lies
        // outside the range and can't be a real result.
        EXPECT_NEAR(c.tempo > 0 ? c.tempo : 120.0f, controller.GetTempo(), 0.001f) << c.label;
        EXPECT_STREQ(c.label, controller.Field()->Label());
    }
}

// The limits depend on the constructor: 5 becomes 20 with the five-argument form but 10 with the
// two-argument one, whose upper limit is 600 instead of 1200. Rounding is to hundredths, so
// 119.996 becomes 120.
TEST(UITempoController, SetTempoRoundsClampsAndReportsNothing) {
    struct Case {
        bool thirdLayout;
        float input, expected;
        const char* label;
    };
    const Case cases[] = {
        {false, 119.996f, 120.0f, "120.00 BPM"},
        {false, 5.0f, 20.0f, "20.00 BPM"},
        {true, 5.0f, 10.0f, "10.00 BPM"},
        {true, 700.0f, 600.0f, "600.00 BPM"},
    };
    for (const Case& c : cases) {
        UITempoController first("a", nullptr, 0, kCode, nullptr);
        UITempoController third(nullptr, UITempoController::kNoTapButton);
        UITempoController& controller = c.thirdLayout ? third : first;
        int32 calls = 0;
        // Counts reports to show that SetTempo is silent even when it changes or clamps the value.
        // Code that sets the tempo itself gets no callback for it.
        controller.changeFunction = [&](UITempoController*) { ++calls; };
        controller.SetTempo(c.input);
        EXPECT_FLOAT_EQ(c.expected, controller.GetTempo());
        EXPECT_STREQ(c.label, controller.Field()->Label());
        EXPECT_EQ(0, calls);
    }
    UITempoController bare(nullptr, UITempoController::kNoTapButton);
    EXPECT_EQ(nullptr, bare.TapButton());
    EXPECT_EQ(1, bare.CountChildren());
    bare.SetEnabled(false); // no label, no button: only the field
    EXPECT_FALSE(bare.Field()->IsEnabled());
    // The three children are the label, the tap button and the field, against the single field of
    // the bare controller above.
    UITempoController shortLabel("Tempo:", UITempoController::kShortTapLabel);
    EXPECT_STREQ("Tap", shortLabel.TapButton()->Label());
    EXPECT_EQ(3, shortLabel.CountChildren());
}

TEST(UITempoController, FiveClicksOnTheButtonPostOneMessageWithoutTempo) {
    // Created before the fixture so that the clicks are timed by hand. The exact 150 below depends
    // on it; with real time the intervals would vary.
    CxManualClock clock;
    TempoFixture fixture;
    UIWindow* window = fixture.window.window;
    UIControl* tap = fixture.controller->TapButton();
    ASSERT_NE(tap, nullptr);
    const CxRect frame = tap->Frame();
    const CxPoint at(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
    // Five clicks make four intervals of 400,000 microseconds, hence 150 BPM. The advance after
    // the last click has no tap to measure and changes nothing.
    for (int32 i = 0; i < 5; ++i) {
        ASSERT_TRUE(UIDriver::Click(window, at));
        clock.Advance(400000);
    }
    // Delivery is asynchronous, so the test waits for the message before reading it.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return fixture.receiver.Count() == 1; }));
    const Receiver::Heard heard = fixture.receiver.Last();
    EXPECT_EQ(kCode, heard.what);
    // A tap report carries no tempo field, unlike the report of a drag. A receiver has to ask the
    // controller through the pointer it is given.
    EXPECT_FALSE(heard.hasTempo);
    EXPECT_EQ(fixture.controller, heard.controller);
    EXPECT_FLOAT_EQ(150.0f, heard.tempo);
    EXPECT_EQ(1, fixture.changes.load());
}

TEST(UITempoController, SecondaryDragsMoveAlongTheRangeAndPostAtTheEnd) {
    struct Case {
        float dx, dy, added;
    };
    // Horizontal: the range per 200 pixels; vertical (ties included): per 2,000 pixels.
    const Case cases[] = {{10, 0, 59.0f}, {0, -10, 5.9f}, {10, -10, 5.9f}, {0, 0, 0.0f}};
    for (const Case& c : cases) {
        // A new fixture for each case puts the tempo back to 120 and the message count back to 0,
        // on which the checks below rely.
        TempoFixture fixture;
        UIWindow* window = fixture.window.window;
        NativeWindowHeadless* native = UIDriver::Headless(window);
        const CxPoint from = fixture.FieldPoint(20);
        native->InjectMotion(int32(from.x), int32(from.y), 0);
        native->InjectButton(int32(from.x), int32(from.y), UIDriver::kSecondary, true, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->TrackingCount() > 0; }));
        // The tracking has read the pressed point before the pointer moves.
        const int32 started = native->PointerPolls();
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return native->PointerPolls() > started; }));
        const int32 polls = native->PointerPolls();
        native->InjectMotion(int32(from.x + c.dx), int32(from.y + c.dy), 0);
        // Two further polls are awaited because one may already have been under way when the
        // motion was injected and could have returned the old position.
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return native->PointerPolls() > polls + 1; }));
        native->InjectButton(int32(from.x + c.dx), int32(from.y + c.dy), UIDriver::kSecondary, false, 0);
        // The drag must have ended before the tempo is read, as the tracking may still be applying
        // the last position when the release is injected.
        ASSERT_TRUE(UIDriver::WaitIdle(window));
        EXPECT_NEAR(120.0f + c.added, fixture.controller->GetTempo(), 0.001f) << c.dx << "," << c.dy;
        // One message is expected per drag, including the drag of zero pixels: the end of the
        // gesture is what posts, not a change of value.
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return fixture.receiver.Count() == 1; }));
        EXPECT_TRUE(fixture.receiver.Last().hasTempo);
    }
}

TEST(UITempoController, TypedTextIsReadForItsLeadingNumberAndClamped) {
    struct Case {
        const char* typed;
        float tempo;
        const char* label;
    };
    // Text without a leading number reads as 0 and is clamped to 20, so "abc" is accepted as an
    // entry and not refused. "99.5 fast" stops at the space and gives 99.5.
    const Case cases[] = {{"130", 130.0f, "130.00 BPM"},
                          {"abc", 20.0f, "20.00 BPM"},
                          {"5000", 1200.0f, "1200.00 BPM"},
                          {"99.5 fast", 99.5f, "99.50 BPM"}};
    for (const Case& c : cases) {
        TempoFixture fixture;
        UIWindow* window = fixture.window.window;
        ASSERT_TRUE(UIDriver::Click(window, fixture.FieldPoint(10)));
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }));
        // The editor opens with the bare number; the unit belongs to the label and comes back once
        // the entry is taken.
        EXPECT_STREQ("120.00", window->GetEditText().Text());
        // The whole text is selected: typing replaces it.
        ASSERT_TRUE(UIDriver::TypeText(window, c.typed));
        ASSERT_TRUE(UIDriver::Key(window, 0xFF0D)); // Return
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return fixture.receiver.Count() == 1; }));
        EXPECT_FLOAT_EQ(c.tempo, fixture.controller->GetTempo()) << c.typed;
        EXPECT_STREQ(c.label, fixture.controller->Field()->Label());
        EXPECT_EQ(1, fixture.changes.load());
    }
    // Escape drops the typed 90: the tempo stays 120 and no change is reported, although the text
    // in the editor had already been replaced.
    TempoFixture cancelled;
    UIWindow* window = cancelled.window.window;
    ASSERT_TRUE(UIDriver::Click(window, cancelled.FieldPoint(10)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window->TextEditState() == UIWindow::kTextEditOpen; }));
    ASSERT_TRUE(UIDriver::TypeText(window, "90"));
    ASSERT_TRUE(UIDriver::Key(window, 0xFF1B)); // Escape
    EXPECT_FLOAT_EQ(120.0f, cancelled.controller->GetTempo());
    EXPECT_EQ(0, cancelled.changes.load());
}

TEST(NumberDragField, HeldArrowRepeatsOnAShorteningScheduleAndReportsOnce) {
    // The delays after each step: 200 ms, then 10 ms less each time down to 50 ms.
    int32 counter = 40;
    // The schedule's position lives in the counter, so the same variable has to be passed on each
    // call. Index 15 is 200 - 15 * 10 = 50 ms, the floor, and index 17 shows that it stays there.
    std::vector<int64> delays;
    for (int32 i = 0; i < 18; ++i)
        delays.push_back(NumberDragField::NextRepeatDelay(counter));
    EXPECT_EQ(200000, delays[0]);
    EXPECT_EQ(190000, delays[1]);
    EXPECT_EQ(180000, delays[2]);
    EXPECT_EQ(50000, delays[15]);
    EXPECT_EQ(50000, delays[17]);

    TempoFixture fixture;
    UIWindow* window = fixture.window.window;
    NumberDragField* field = fixture.controller->Field();
    const CxRect face = field->FaceRect();
    // The arrow zone is the rightmost (height - 4) pixels; the upper arrow the top half.
    const CxPoint upper(face.right - 3, face.top + 2);
    EXPECT_EQ(NumberDragField::kUpperArrow, field->ArrowAt(upper));
    EXPECT_EQ(NumberDragField::kLowerArrow, field->ArrowAt(CxPoint(face.right - 3, face.bottom - 2)));
    // This point lies one pixel left of the arrow zone, which begins at right - height + 4, so it
    // pins the boundary.
    EXPECT_EQ(NumberDragField::kNoArrow,
              field->ArrowAt(CxPoint(face.right - face.Height() + 3, face.top + 2)));
    // An uneven start makes the rounding visible: 120.37 rounds to 120 and steps to 121, then 122.
    // Without it the steps would keep the .37 and fail the whole-number check at the end.
    field->SetValue(120.37f);
    NativeWindowHeadless* native = UIDriver::Headless(window);
    native->InjectMotion(int32(upper.x), int32(upper.y), 0);
    native->InjectButton(int32(upper.x), int32(upper.y), UIDriver::kPrimary, true, 0);
    // The first step rounds to the increment and adds it at once; the next ones follow while held.
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return field->value >= 122.0f; }));
    EXPECT_EQ(NumberDragField::kUpperArrow, field->ArrowState());
    // Nothing has been reported yet, although at least two steps were made: reports are held back
    // until the button is released.
    EXPECT_EQ(0, fixture.changes.load());
    native->InjectButton(int32(upper.x), int32(upper.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(NumberDragField::kNoArrow, field->ArrowState());
    // How many repeats happened depends on timing, so only a whole value can be expected, not a
    // particular one.
    EXPECT_FLOAT_EQ(std::floor(field->value), field->value);
    EXPECT_EQ(1, fixture.changes.load());
}

TEST(NumberDragField, WheelNotchesStepAndTheArrowClearsOnItsDeadline) {
    CxManualClock clock;
    TempoFixture fixture;
    UIWindow* window = fixture.window.window;
    NumberDragField* field = fixture.controller->Field();
    for (int32 i = 0; i < 3; ++i)
        ASSERT_TRUE(UIDriver::Wheel(window, fixture.FieldPoint(20), -kNativeWheelNotch));
    // Each notch is a step of 1, so three take 120 to 117. Unlike a held arrow, each notch is
    // reported on its own.
    EXPECT_FLOAT_EQ(117.0f, field->value);
    EXPECT_EQ(3, fixture.changes.load());
    // The window thread went on at once; the pressed arrow shows until its time is up.
    EXPECT_EQ(NumberDragField::kLowerArrow, field->ArrowState());
    // The arrow's deadline runs on the manual clock, so the check above can't be overtaken by real
    // time and this advance is what lets the arrow clear.
    clock.Advance(NumberDragField::kWheelArrowTime);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return field->ArrowState() == NumberDragField::kNoArrow; }));
    // Outside the face nothing happens at all.
    ASSERT_TRUE(UIDriver::Wheel(window, CxPoint(field->FaceRect().right + 40, 5), kNativeWheelNotch));
    EXPECT_FLOAT_EQ(117.0f, field->value);
    EXPECT_EQ(3, fixture.changes.load());
}
