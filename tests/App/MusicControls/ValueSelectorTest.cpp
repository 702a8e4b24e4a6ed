// The value selector: stepping skips separators and headings and never wraps (backwards with its flag),
// an unknown value shows "<Invalid>" and steps nowhere, the menu calls back even for the entry shown,
// typed numbers are cut toward zero; in a window the wheel steps at once and its arrow clears on a
// deadline of the animation thread, and a held arrow repeats.
#include "App/MusicControls/ValueSelector.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

// A selector with three choices and two entries that cannot be chosen, counting its callbacks. The
// callback holds this object's address, so a Counted must stay where it was made: a copy's
// selector would still count into the first.
struct Counted {
    explicit Counted(uint32 flags) : selector(flags) {
        selector.AddEntry(256, "1/4");
        // A name of just "--" is a separator, and text after the dashes, as in "--Triplets" below,
        // makes a heading. Both carry the value 0, which no choice here uses.
        selector.AddEntry(0, "--");
        selector.AddEntry(128, "1/8");
        selector.AddEntry(0, "--Triplets");
        // Two thirds of the quarter's 256 is 170.67, kept as 170.
        selector.AddEntry(170, "1/4T");
        selector.AddCallback([this](ValueSelector*) { ++calls; });
    }
    ValueSelector selector;
    int32 calls = 0;
};

TEST(ValueSelector, StepsSkipSeparatorsAndStopAtTheEnds) {
    struct Case {
        uint32 flags;
        int32 from;
        // Up means towards later entries, from 256 to 128; kBackwards turns that round.
        bool up;
        int32 to;
        bool moved;
    };
    // From 128 (index 2) a step up passes the heading at 3 and lands on 170 at 4; a step down
    // passes the separator at 1 and lands on 256 at 0. At either end, and from the unlisted 5,
    // Step() returns false and the value stays.
    const Case cases[] = {
        {0, 256, true, 128, true},   {0, 128, true, 170, true},
        {0, 170, true, 170, false},  {0, 128, false, 256, true},
        {0, 256, false, 256, false}, {ValueSelector::kBackwards, 128, true, 256, true},
        {0, 5, true, 5, false},
    };
    for (const Case& c : cases) {
        // A new selector for each case, so that neither the value nor the count carries over.
        Counted made(c.flags);
        made.selector.Select(c.from);
        EXPECT_EQ(made.selector.Step(c.up), c.moved) << c.from << " " << c.up;
        EXPECT_EQ(made.selector.Value(), c.to) << c.from << " " << c.up;
        EXPECT_EQ(made.calls, 0) << "stepping alone calls nothing";
    }
    Counted unknown(0);
    unknown.selector.Select(5);
    EXPECT_STREQ(unknown.selector.ShownName(), ValueSelector::kInvalid);
    EXPECT_STREQ(unknown.selector.Label(), ValueSelector::kInvalid);
}

TEST(ValueSelector, TheMenuAndTypingCallBack) {
    Counted made(0);
    made.selector.Select(128);
    // Built after the selection, so that the mark is on 128's row.
    made.selector.BuildMenu();
    UIMenu* menu = made.selector.Menu();
    // Separators and headings take rows too, so a row's index is its entry's index: 2 is "1/8", 3
    // the heading and 4 "1/4T".
    ASSERT_EQ(menu->CountItems(), 5);
    EXPECT_TRUE(menu->ItemAt(2)->IsMarked());
    EXPECT_FALSE(menu->ItemAt(3)->IsEnabled()) << "a heading";
    EXPECT_STREQ(menu->ItemAt(3)->Label(), "Triplets");
    made.selector.ChooseFromMenu(2);
    EXPECT_EQ(made.calls, 1) << "the entry shown, chosen again";
    made.selector.ChooseFromMenu(4);
    EXPECT_EQ(made.selector.Value(), 170);
    EXPECT_EQ(made.calls, 2);
    struct Typed {
        const char* text;
        int32 value;
        int32 calls;
    };
    // The counts go on from the two menu choices. "3" is taken though no entry has it, "-7.9" is
    // cut to -7 where rounding down would give -8, and the empty text changes neither value nor
    // count.
    for (const Typed& t : {Typed{"3", 3, 3}, Typed{"-7.9", -7, 4}, Typed{"", -7, 4}}) {
        made.selector.TypedText(CxString(t.text));
        EXPECT_EQ(made.selector.Value(), t.value) << t.text;
        EXPECT_EQ(made.calls, t.calls) << t.text;
    }
    EXPECT_STREQ(made.selector.Label(), ValueSelector::kInvalid);
    ValueSelector longName(0);
    // A name over the limit is cut to exactly kMaxNameLength characters, not refused.
    longName.AddEntry(1, std::string(300, 'x').c_str());
    longName.Select(1);
    EXPECT_EQ(std::string(longName.ShownName()).size(), size_t(ValueSelector::kMaxNameLength));
}

TEST(ValueSelector, TheWheelStepsAtOnceAndItsArrowClearsOnADeadline) {
    // Declared before the window, so it is destroyed after it and outlasts whatever the window
    // still has running on it.
    CxManualClock clock;
    TestWindow window(300, 80);
    auto* made = new ValueSelector(ValueSelector::kArrows | ValueSelector::kLeftClickMenu);
    std::atomic<int32> calls{0};
    for (const auto& [value, name] : {std::pair{256, "1/4"}, {128, "1/8"}, {64, "1/16"}})
        made->AddEntry(value, name);
    made->Select(256);
    made->AddCallback([&](ValueSelector*) { ++calls; });
    made->SetSizeLimits(120, 120, 24, 24, 0, 0);
    ValueSelector* selector = window.Add(made);
    ASSERT_TRUE(window.window->LockViews());
    selector->MoveTo(CxPoint(10, 10), false);
    selector->ResizeTo(120, 24, true);
    window.window->UnlockViews();
    ASSERT_TRUE(window.window->UpdateNow());
    ASSERT_TRUE(window.Settle());
    ASSERT_TRUE(window.window->LockViews());
    const CxRect face = selector->FaceRect();
    window.window->UnlockViews();
    // The centre moved left by the face's height, to keep off the arrows at the right end: with a
    // face 20 high, 20 to the left.
    const CxPoint middle((face.left + face.right) / 2 - face.Height(), (face.top + face.bottom) / 2);
    ASSERT_TRUE(UIDriver::Wheel(window.window, middle, kNativeWheelNotch));
    // Read without waiting: the step and its callback must be done by the time Wheel() returns.
    EXPECT_EQ(selector->Value(), 128);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(selector->ArrowState(), ValueSelector::kUpperArrow);
    // Time is moved on by exactly the arrow's time, so the deadline is reached without a real
    // delay. The clearing happens on another thread, which is why the next line waits for it.
    clock.Advance(ValueSelector::kWheelArrowTime);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return selector->ArrowState() == ValueSelector::kNoArrow; }));

    // The lower arrow held: it steps at once and repeats while held, down to the list's end.
    const CxPoint lower(face.right - 3, face.bottom - 2);
    ASSERT_EQ(selector->ArrowAt(lower), ValueSelector::kLowerArrow);
    NativeWindowHeadless* native = UIDriver::Headless(window.window);
    native->InjectMotion(int32(lower.x), int32(lower.y), 0);
    // Only the press is sent; the release follows once the value has arrived, so the button counts
    // as held in between.
    native->InjectButton(int32(lower.x), int32(lower.y), UIDriver::kPrimary, true, 0);
    // From 128 the lower arrow goes back to 256, the first entry, where further repeats have
    // nowhere to go.
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window.window, [&] { return selector->Value() == 256; }));
    native->InjectButton(int32(lower.x), int32(lower.y), UIDriver::kPrimary, false, 0);
    // The release has to be handled before the arrow and the count are read. The wheel made call
    // 1, so the press may add just one, however often it repeated.
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(selector->ArrowState(), ValueSelector::kNoArrow);
    EXPECT_EQ(calls.load(), 2) << "one call for the whole press";
}

// A left click on the face (off the arrows) opens the list; the entry chosen calls back once and opens
// over the selector the next time.
TEST(ValueSelector, AClickOpensTheListAndTheChosenEntryOpensOverTheSelector) {
    TestWindow window(300, 120);
    auto* made = new ValueSelector(ValueSelector::kArrows | ValueSelector::kLeftClickMenu | 0x1);
    std::atomic<int32> calls{0};
    for (const auto& [value, name] : {std::pair{256, "1/4"}, {128, "1/8"}, {64, "1/16"}})
        made->AddEntry(value, name);
    made->Select(256);
    made->AddCallback([&](ValueSelector*) { ++calls; });
    made->SetSizeLimits(120, 120, 24, 24, 0, 0);
    ValueSelector* selector = window.Add(made);
    ASSERT_TRUE(window.window->LockViews());
    selector->MoveTo(CxPoint(10, 40), false);
    selector->ResizeTo(120, 24, true);
    window.window->UnlockViews();
    ASSERT_TRUE(window.window->UpdateNow());
    ASSERT_TRUE(window.Settle());
    ASSERT_TRUE(window.window->LockViews());
    const CxRect face = selector->FaceRect();
    // The face's top left corner on the screen, to compare with the menu window's frame, which is
    // no part of this window's coordinates.
    const CxPoint screen = window.window->ConvertToScreen(CxPoint(face.left, face.top));
    window.window->UnlockViews();
    // Each click lies apart from the last, so that none counts as a double click.
    const auto open = [&](float x) {
        // The click lands x to the right of the face's left edge, at half its height; the result
        // tells whether exactly one menu window came up.
        window.native->InjectClicks(int32(face.left + x), int32((face.top + face.bottom) / 2),
                                    UIDriver::kPrimary, 1, 0);
        return UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; });
    };
    ASSERT_TRUE(open(12));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("1/16"));
    // Waiting until the window is idle lets a second, unwanted callback show in the count.
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(selector->Value(), 64);
    EXPECT_STREQ(selector->Label(), "1/16");
    EXPECT_EQ(calls.load(), 1);

    ASSERT_TRUE(open(60));
    int32 top = 0;
    float row = 0;
    // Read once the menu's window has been placed and shown.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        // Set anew on each try; top and row keep the values of the last one, the try that found
        // the menu shown.
        bool shown = false;
        UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
            // The list may be empty on an early try, so the first window is taken only when there
            // is one.
            NativeWindowHeadless* native = windows.empty() ? nullptr : UIDriver::Headless(windows[0]);
            shown = native != nullptr && native->PresentCount() > 0;
            top = shown ? native->ClientFrame().y : 0;
            // Where the third row, "1/16", starts below the menu's top. With the selector at 140
            // on the screen and the row at 40, the menu has to open at 100.
            row = selector->Menu()->RowTop(2);
        });
        return shown;
    }));
    // The window's top is a whole pixel while the row's place may be a fraction, hence the
    // tolerance of one.
    EXPECT_NEAR(float(top), screen.y - row, 1.0f) << "the 1/16 row lies over the selector";
    ASSERT_TRUE(UIDriver::ChooseMenuItem("1/16"));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(calls.load(), 2) << "the entry shown, chosen again";
}

} // namespace
