/*
 * Checks a number field on two levels: on bare sliders, where calls to its methods show how a
 * value is snapped, clamped, labelled and reported, and in a headless window, where injected
 * clicks, wheel turns, drags and keys go through the real event path. SetValue itself reports
 * nothing; the callback belongs to typing, the wheel, the arrows and the drag, so the tests count
 * its calls. In the window the input is handled on other threads: a test changes the slider under
 * the view lock, injects, then waits for a condition or for idle before it reads the result.
 */
#include "App/Generation/ValueSlider.h"
#include "App/UIPhraseInspector/StrumPatternEditor.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

TEST(ValueSlider, SetValueSnapsAndClamps) {
    struct Case {
        int32 step, minimum, maximum, input, expected;
    };
    // Snapping comes first and the clamp second. With step 5 the half is 5 >> 1 = 2, so 6
    // (remainder 1) falls back to 5 and 7 (remainder 2) goes on to 10. INT_MAX leaves remainder 1
    // by step 3, which reaches the half of 1, so the next multiple would be 2147483649, beyond
    // int32; the clamp has to act on that result without an overflow.
    const Case cases[] = {
        {5, -100, 100, 2, 5}, // odd step: a remainder of exactly step >> 1 moves away from zero
        {5, -100, 100, 1, 0},
        {5, -100, 100, -2, -5},
        {5, -100, 100, 6, 5},
        {5, -100, 100, 7, 10},
        {5, -100, 100, 13, 15},
        {5, -100, 100, -13, -15},
        {1, 0, 10, 11, 10},
        {4, 0, 100, 6, 8},
        {1, 10, 5, 7, 10}, // the minimum wins over a smaller maximum
        {3, INT_MIN, INT_MAX, INT_MIN, INT_MIN},
        {3, INT_MIN, INT_MAX, INT_MAX, INT_MAX}, // snapping past the limit stays in range
    };
    for (const Case& c : cases) {
        ValueSlider slider(0);
        int32 linked = 0;
        slider.step = c.step;
        slider.minimum = c.minimum;
        slider.maximum = c.maximum;
        // The slider writes through this pointer as well as into its own value, and what arrives
        // is the snapped and clamped number, not the raw input.
        slider.linkedValue = &linked;
        slider.SetValue(c.input);
        EXPECT_EQ(c.expected, slider.value) << c.input << " step " << c.step;
        EXPECT_EQ(c.expected, linked);
    }
}

// The typed number loses its fraction instead of being rounded, so 7.9 gives 7 and -7.9 gives -7.
// A number far outside int32, such as 1e30, still has to end at the maximum of 100.
TEST(ValueSlider, TypedTextIsCutTowardZero) {
    struct Case {
        const char* text;
        bool taken;
        int32 expected;
    };
    const Case cases[] = {
        // Text that does not begin with a number reads as 0 before the clamp.
        {"7.9", true, 7}, {"-7.9", true, -7}, {"12 Beats", true, 12}, {"1e30", true, 100},
        {"nan", true, 0}, {"Beats", true, 0}, {"", false, 3},
    };
    for (const Case& c : cases) {
        ValueSlider slider(0);
        slider.minimum = -100;
        slider.maximum = 100;
        // None of the accepted texts yields 3, so finding 3 afterwards shows that the empty text
        // was refused and the old value kept.
        slider.SetValue(3);
        int32 calls = 0;
        slider.SetCallback([&](ValueSlider*) { ++calls; });
        EXPECT_EQ(slider.SetValueFromText(c.text), c.taken) << c.text;
        EXPECT_EQ(slider.value, c.expected) << c.text;
        // An accepted text calls back once, also when it holds no number and reads as 0; a refused
        // one does not call at all.
        EXPECT_EQ(calls, c.taken ? 1 : 0) << c.text;
    }
}

TEST(ValueSlider, TextFromFormatAndSuffix) {
    ValueSlider slider(0);
    slider.minimum = 1;
    slider.maximum = 128;
    slider.SetValue(4);
    EXPECT_STREQ("4", slider.Label()); // the default "%.0f" receives the value as a double
    slider.format.SetTo("%d");
    slider.suffix.SetTo("Beats");
    // The format and the suffix are written straight into the slider's members, so the value is
    // set again, though unchanged, before the label is read. The space between number and suffix
    // comes from the slider, not from either string.
    slider.SetValue(4);
    EXPECT_STREQ("4 Beats", slider.Label());
}

TEST(ValueSlider, SetCallbackMovesAndWheelCallsIt) {
    ValueSlider slider(0);
    slider.minimum = 0;
    slider.maximum = 10;
    slider.arrowStep = 2;
    slider.SetValue(3);
    int32 calls = 0;
    ValueSlider::ChangeCallback callback = [&](ValueSlider*) { ++calls; };
    slider.SetCallback(std::move(callback));
    // An empty function here shows that SetCallback took the target over from the caller's
    // variable instead of copying it.
    EXPECT_FALSE(callback);
    slider.Wheel(CxPoint(0, 0), 50, 0); // 3 snaps to 4 on the arrow step, then +2
    EXPECT_EQ(6, slider.value);
    EXPECT_EQ(1, calls);
}

TEST(ValueSlider, CreateValueSliderFormsTheLabelAndHelp) {
    struct Case {
        int32 value, minimum, maximum, step;
        const char* suffix;
        const char* help;
        int32 expected;
        const char* label;
    };
    // The start value passes through the same snap and clamp as SetValue: 6 with step 4 leaves
    // remainder 2, which reaches the half of 2, and becomes 8, while 5 leaves 1 and becomes 4. A
    // null suffix and an empty one both give the bare number, with no space after it.
    const Case cases[] = {
        {4, 1, 128, 1, "Beats", nullptr, 4, "4 Beats"},
        {1, 1, 1000, 1, "Quarter Notes", "Set the length.", 1, "1 Quarter Notes"},
        {7, 1, 128, 1, nullptr, nullptr, 7, "7"},
        {7, 1, 128, 1, "", nullptr, 7, "7"},
        {500, 1, 128, 1, "Beats", nullptr, 128, "128 Beats"},
        {-3, 1, 128, 1, "Beats", nullptr, 1, "1 Beats"},
        {6, -100, 100, 4, nullptr, nullptr, 8, "8"},
        {5, -100, 100, 4, nullptr, nullptr, 4, "4"},
        {-6, -100, 100, 4, nullptr, nullptr, -8, "-8"},
        {4, -100, 100, 3, nullptr, nullptr, 6, "6"},
        {3, 10, 5, 1, nullptr, nullptr, 10, "10"}, // an inverted range yields the minimum
    };
    for (const Case& c : cases) {
        // The factory hands out a plain pointer that the caller owns until a window takes the
        // slider.
        std::unique_ptr<ValueSlider> slider(
            CreateValueSlider(c.value, c.minimum, c.maximum, c.step, 1, "%d", c.suffix, c.help));
        EXPECT_EQ(slider->value, c.expected) << c.value;
        EXPECT_STREQ(slider->Label(), c.label) << c.value;
        if (c.help != nullptr)
            EXPECT_STREQ(slider->HelpText(), c.help);
        else
            EXPECT_EQ(slider->HelpText(), nullptr) << c.value;
    }
    // One slider lives through two wheel events: the first moves 2 to 3 and must reach the second
    // callback alone, the other moves 3 to 4 with no callback set, so an empty function must never
    // be called.
    std::unique_ptr<ValueSlider> slider(CreateValueSlider(2, 0, 10, 1, 1, "%d", nullptr, nullptr));
    int32 first = 0, second = 0;
    slider->SetCallback([&](ValueSlider*) { ++first; });
    ValueSlider::ChangeCallback replacement = [&](ValueSlider*) { ++second; };
    slider->SetCallback(std::move(replacement));
    EXPECT_FALSE(replacement);
    slider->Wheel(slider->FaceRect().Center(), 50, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    ValueSlider::ChangeCallback none;
    slider->SetCallback(std::move(none));
    slider->Wheel(slider->FaceRect().Center(), 50, 0);
    EXPECT_EQ(slider->value, 4) << "a slider without a callback still moves";
}

// Puts one slider with the range 1 to 128 and the value 4 into a live window. The slider pointer
// does not own; the view belongs to the window's tree.
struct SliderWindow : ::testing::Test {
    void SetUp() override {
        auto* made = CreateValueSlider(4, 1, 128, 1, 1, "%d", "Beats", nullptr);
        made->SetSizeLimits(140, 140, 24, 24, 0, 0);
        made->SetCallback([this](ValueSlider*) { ++calls; });
        slider = window.Add(made);
        ASSERT_TRUE(window.window->LockViews());
        slider->MoveTo(CxPoint(10, 10), false);
        slider->ResizeTo(140, 24, true);
        window.window->UnlockViews();
        ASSERT_TRUE(window.window->UpdateNow());
        ASSERT_TRUE(window.Settle());
        // The face is read only after the update and the settling, when the layout is final. The
        // tests aim their clicks from this copy, so they need no lock to find a point.
        ASSERT_TRUE(window.window->LockViews());
        face = slider->FaceRect();
        window.window->UnlockViews();
    }
    // Declared before the window, so the clock exists when the window is made and is still there
    // while it is torn down.
    CxManualClock clock;
    TestWindow window{300, 80};
    ValueSlider* slider = nullptr;
    CxRect face;
    // Atomic because the callback raises it on the window's side while the test thread polls it.
    std::atomic<int32> calls{0};
};

TEST_F(SliderWindow, TheArrowsRepeatWhileHeldAndCallBackOnceAChange) {
    const CxPoint upper(face.right - 3, face.top + 2);
    ASSERT_EQ(slider->ArrowAt(upper), ValueSlider::kUpperArrow);
    NativeWindowHeadless* native = UIDriver::Headless(window.window);
    native->InjectMotion(int32(upper.x), int32(upper.y), 0);
    native->InjectButton(int32(upper.x), int32(upper.y), UIDriver::kPrimary, true, 0);
    // A single step from 4 ends at 5, so reaching 6 takes at least one repeat. The value is read
    // under the view lock because the repeat is changing it meanwhile.
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window.window, [&] { return slider->value >= 6; }))
        << "the held arrow repeats";
    EXPECT_EQ(calls.load(), 0) << "never during the repeat";
    native->InjectButton(int32(upper.x), int32(upper.y), UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(slider->ArrowState(), ValueSlider::kNoArrow);
    EXPECT_EQ(calls.load(), 1);

    // At the minimum the lower arrow changes nothing and calls nothing.
    ASSERT_TRUE(window.window->LockViews());
    // This takes the slider from 6 or more down to 1 without a callback, so the count must still
    // be 1 after the click below.
    slider->SetValue(1);
    window.window->UnlockViews();
    const CxPoint lower(face.right - 3, face.bottom - 2);
    ASSERT_TRUE(UIDriver::Click(window.window, lower));
    EXPECT_EQ(slider->value, 1);
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(SliderWindow, TheWheelStepsAndItsArrowClearsOnADeadline) {
    ASSERT_TRUE(window.window->LockViews());
    slider->SetValue(128);
    window.window->UnlockViews();
    const CxPoint middle(face.left + 20, (face.top + face.bottom) / 2);
    ASSERT_TRUE(UIDriver::Wheel(window.window, middle, kNativeWheelNotch));
    EXPECT_EQ(slider->value, 128) << "the maximum holds";
    EXPECT_EQ(calls.load(), 1) << "a wheel event at the limit still calls back";
    EXPECT_EQ(slider->ArrowState(), ValueSlider::kUpperArrow);
    // The deadline is measured on the manual clock, so the arrow's time passes at once and without
    // a real pause. The wait after it gives the window time to notice.
    clock.Advance(ValueSlider::kWheelArrowTime);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return slider->ArrowState() == ValueSlider::kNoArrow; }));
    ASSERT_TRUE(UIDriver::Wheel(window.window, middle, -kNativeWheelNotch));
    EXPECT_EQ(slider->value, 127);
    EXPECT_EQ(calls.load(), 2);
}

TEST_F(SliderWindow, AClickTypesTheNumberWithoutItsSuffix) {
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(face.left + 20, (face.top + face.bottom) / 2)));
    ASSERT_EQ(window.window->TextEditState(), UIWindow::kTextEditOpen);
    EXPECT_STREQ(window.window->GetEditText().Text(), "4");
    ASSERT_TRUE(window.window->LockViews());
    // False discards the box's text, where Return accepts it. Ending the edit by a direct call
    // needs the view lock.
    window.window->EndTextEdit(false);
    window.window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(calls.load(), 0) << "a cancelled box changes nothing";

    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(face.left + 20, (face.top + face.bottom) / 2)));
    ASSERT_EQ(window.window->TextEditState(), UIWindow::kTextEditOpen);
    for (int32 i = 0; i < 3; ++i)
        ASSERT_TRUE(UIDriver::Key(window.window, 0xFF08)); // BackSpace
    ASSERT_TRUE(UIDriver::TypeText(window.window, "7.9"));
    ASSERT_TRUE(UIDriver::Key(window.window, 0xFF0D)); // Return
    // The accept is finished outside the test thread, so the callback's count is the signal that
    // the new value can be read.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(slider->value, 7);
    EXPECT_STREQ(slider->Label(), "7 Beats");
}

// A callback that waits for another thread's view lock (a panel's rebuild handed to a worker) must not
// find the typed edit still holding it.
TEST_F(SliderWindow, ATypedValueCallsBackAfterTheViewLockIsReleased) {
    std::atomic<bool> freeForOthers{false};
    ASSERT_TRUE(window.window->LockViews());
    slider->SetCallback([this, &freeForOthers](ValueSlider*) {
        // The window's own paint may hold the lock a moment: free means another thread gets it soon.
        std::thread other([this, &freeForOthers] {
            // The try runs on a thread of its own, since the question is whether somebody else can
            // get in. The wait is bounded: if the callback's thread still held the lock, the flag
            // would stay false and the join would return, instead of both threads waiting for each
            // other.
            freeForOthers = UIDriver::WaitUntil([this] {
                const bool locked = window.window->TryLockViews();
                if (locked)
                    window.window->UnlockViews();
                return locked;
            });
        });
        other.join();
        // Raised after the join, so once the test sees the count the flag has its final value.
        ++calls;
    });
    window.window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(face.left + 20, (face.top + face.bottom) / 2)));
    ASSERT_EQ(window.window->TextEditState(), UIWindow::kTextEditOpen);
    ASSERT_TRUE(UIDriver::Key(window.window, 0xFF08)); // BackSpace
    ASSERT_TRUE(UIDriver::TypeText(window.window, "9"));
    ASSERT_TRUE(UIDriver::Key(window.window, 0xFF0D)); // Return
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(slider->value, 9);
    EXPECT_TRUE(freeForOthers.load());
}

// A typed value that rebuilds the slider's page (the page takes it out and hands its deletion to the
// window's presses) leaves the slider until its own accept is over: it is read and redrawn after.
TEST_F(SliderWindow, ATypedValueThatRebuildsThePageKeepsTheSliderUntilItsAcceptIsOver) {
    std::mutex mutex;
    std::condition_variable deleted;
    bool gone = false;
    std::atomic<bool> goneDuringChange{false};
    slider->SetCallback([&](ValueSlider* changed) {
        // The callback runs without the view lock, so it takes the lock itself before it changes
        // the tree.
        if (!window.window->LockViews())
            return;
        changed->Parent()->RemoveChild(changed);
        window.window->UnlockViews();
        // The slider's pointer is captured by value because this runs after the callback has
        // returned. The flag is set after the delete, so gone means that the destructor has
        // finished.
        window.window->AfterPresses([&, changed] {
            delete changed;
            std::lock_guard guard(mutex);
            gone = true;
            deleted.notify_all();
        });
        ++calls;
        // Bounded: deleted at once, it went while its accept still ran.
        std::unique_lock guard(mutex);
        // Waiting releases the mutex, so a deletion that came too early could set the flag and be
        // caught here. In the expected order the 200 milliseconds run out and the result is false.
        goneDuringChange = deleted.wait_for(guard, std::chrono::milliseconds(200), [&] { return gone; });
    });
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(face.left + 20, (face.top + face.bottom) / 2)));
    ASSERT_EQ(window.window->TextEditState(), UIWindow::kTextEditOpen);
    ASSERT_TRUE(UIDriver::Key(window.window, 0xFF08)); // BackSpace
    ASSERT_TRUE(UIDriver::TypeText(window.window, "9"));
    ASSERT_TRUE(UIDriver::Key(window.window, 0xFF0D)); // Return
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        std::lock_guard guard(mutex);
        return gone;
    }));
    // The slider no longer exists here, so only the test's own variables are read.
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(goneDuringChange.load());
}

// A keyswitch field shows "D1 (26)": its box opens on the note name alone and reads a typed name back.
TEST_F(SliderWindow, AFieldWithNoteNamesTypesTheName) {
    ASSERT_TRUE(window.window->LockViews());
    slider->minimum = 0;
    slider->maximum = 127;
    // The converter's name comes first and the format adds the number behind it. Here 26 is 2 * 12
    // + 2, the D of octave 1, and the typed e2 comes back as 3 * 12 + 4 = 40, with the small
    // letter accepted.
    slider->format = " (%d)";
    slider->suffix = "";
    slider->SetTextConverters(strum_editor::KeyswitchName, strum_editor::ParseKeyswitch);
    slider->SetValue(26);
    window.window->UnlockViews();
    EXPECT_STREQ(slider->Label(), "D1 (26)");
    ASSERT_TRUE(UIDriver::Click(window.window, CxPoint(face.left + 20, (face.top + face.bottom) / 2)));
    ASSERT_EQ(window.window->TextEditState(), UIWindow::kTextEditOpen);
    EXPECT_STREQ(window.window->GetEditText().Text(), "D1");
    for (int32 i = 0; i < 2; ++i)
        ASSERT_TRUE(UIDriver::Key(window.window, 0xFF08)); // BackSpace
    ASSERT_TRUE(UIDriver::TypeText(window.window, "e2"));
    ASSERT_TRUE(UIDriver::Key(window.window, 0xFF0D)); // Return
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(slider->value, 40);
    EXPECT_STREQ(slider->Label(), "E2 (40)");
}

TEST_F(SliderWindow, ARightDragSweepsTheRange) {
    ASSERT_TRUE(window.window->LockViews());
    slider->minimum = 0;
    slider->maximum = 200;
    slider->SetValue(50);
    window.window->UnlockViews();
    EXPECT_EQ(slider->DragValue(50, 100, 0), 150) << "100 pixels to the right over 0..200 add 100";
    EXPECT_EQ(slider->DragValue(50, 0, -100), 60) << "vertically ten times finer, upward increases";
    NativeWindowHeadless* native = UIDriver::Headless(window.window);
    const CxPoint from(face.left + 10, (face.top + face.bottom) / 2);
    native->InjectMotion(int32(from.x), int32(from.y), 0);
    native->InjectButton(int32(from.x), int32(from.y), UIDriver::kSecondary, true, 0);
    // Motion sent before the drag is being tracked could be missed, so the moves begin once the
    // tracking is seen.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return window.window->TrackingCount() > 0; }));
    for (int32 x = 20; x <= 100; x += 20) {
        const int32 polls = native->PointerPolls();
        native->InjectMotion(int32(from.x) + x, int32(from.y), 0);
        // The count must rise by two: one poll may already have been under way when the pointer
        // moved, the next one sees the new position.
        ASSERT_TRUE(UIDriver::WaitUntil([&] { return native->PointerPolls() > polls + 1; }));
    }
    EXPECT_EQ(calls.load(), 0) << "never during the drag";
    native->InjectButton(int32(from.x) + 100, int32(from.y), UIDriver::kSecondary, false, 0);
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(slider->value, 150);
    EXPECT_EQ(calls.load(), 1);
}

// The option flags: kDoubleClickTypes opens the box only on a double click, kNoDrag leaves a right drag
// without effect, kCallWhileMoving calls back during the drag as well as after it.
TEST_F(SliderWindow, OptionFlagsChangeClickingAndDragging) {
    const CxPoint number(face.left + 20, (face.top + face.bottom) / 2);
    // Gives each case the same start, 50 within 0 to 200. The count is cleared last, so calls from
    // the case before do not carry over.
    auto setFlags = [&](uint32 flags) {
        ASSERT_TRUE(window.window->LockViews());
        slider->flags = flags;
        slider->minimum = 0;
        slider->maximum = 200;
        slider->SetValue(50);
        window.window->UnlockViews();
        calls = 0;
    };
    setFlags(ValueSlider::kDoubleClickTypes);
    ASSERT_TRUE(UIDriver::Click(window.window, number));
    EXPECT_NE(window.window->TextEditState(), UIWindow::kTextEditOpen) << "a single click opens nothing";
    ASSERT_TRUE(UIDriver::DoubleClick(window.window, number));
    ASSERT_EQ(window.window->TextEditState(), UIWindow::kTextEditOpen);
    ASSERT_TRUE(window.window->LockViews());
    window.window->EndTextEdit(false);
    window.window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));

    NativeWindowHeadless* native = UIDriver::Headless(window.window);
    const CxPoint from(face.left + 10, (face.top + face.bottom) / 2);
    struct Case {
        uint32 flags;
        bool moves, callsWhileMoving;
    };
    for (const Case& c :
         {Case{ValueSlider::kNoDrag, false, false}, Case{ValueSlider::kCallWhileMoving, true, true}}) {
        setFlags(c.flags);
        native->InjectMotion(int32(from.x), int32(from.y), 0);
        native->InjectButton(int32(from.x), int32(from.y), UIDriver::kSecondary, true, 0);
        // With kNoDrag no tracking begins, so waiting for it would run into the time limit; idle
        // is the sign that the press was handled.
        if (c.moves) {
            ASSERT_TRUE(UIDriver::WaitUntil([&] { return window.window->TrackingCount() > 0; }));
        } else {
            ASSERT_TRUE(UIDriver::WaitIdle(window.window));
        }
        for (int32 x = 20; x <= 100; x += 20) {
            const int32 polls = native->PointerPolls();
            native->InjectMotion(int32(from.x) + x, int32(from.y), 0);
            if (c.moves) {
                ASSERT_TRUE(UIDriver::WaitUntil([&] { return native->PointerPolls() > polls + 1; }));
            }
        }
        // Read while the button is still down, which separates calls made during the drag from the
        // one after the release.
        EXPECT_EQ(calls.load() > 0, c.callsWhileMoving) << c.flags;
        native->InjectButton(int32(from.x) + 100, int32(from.y), UIDriver::kSecondary, false, 0);
        ASSERT_TRUE(UIDriver::WaitIdle(window.window));
        // The pointer has moved 100 pixels to the right, so a working drag ends at 50 + 100 = 150
        // and a disabled one leaves 50.
        EXPECT_EQ(slider->value, c.moves ? 150 : 50) << c.flags;
        EXPECT_EQ(calls.load() > 0, c.moves) << c.flags;
    }
}

} // namespace
