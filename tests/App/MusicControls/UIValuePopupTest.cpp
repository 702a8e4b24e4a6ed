// The value pop-up: items measured again when added, the shown text following the value (the format in
// range mode, clamped), typing that is refused or empty changing nothing; in a window a click opens the
// items as a menu, a choice calls every change callback in order, a double click types a value.
#include "App/MusicControls/UIValuePopup.h"

#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// No window is needed here: the pop-up is driven by direct calls, so each result can be read as
// soon as the call returns.
TEST(UIValuePopup, ShowsTheItemOrTheRangesNumberAndTypesIntoIt) {
    UIValuePopup offsets(ValueSelector::kArrows | ValueSelector::kLeftClickMenu | 0x1);
    EXPECT_EQ(offsets.FaceStyle(), UIControl::kFaceSpin);
    EXPECT_EQ(UIValuePopup(ValueSelector::kLeftClickMenu).FaceStyle(), UIControl::kFacePopup);
    // The values count 1024 to a whole note: 32 / 1024 is the "+1/32" item and 512 / 1024 the
    // "+2/4" one.
    for (const auto& [value, text] : {std::pair{0, "+0"}, {32, "+1/32"}, {512, "+2/4"}})
        offsets.AddItem(value, text);
    std::vector<std::string> heard;
    // Kept in a named variable so that it can be looked at after it is handed over; it must then
    // test false.
    UIValuePopup::ChangeCallback first = [&](UIValuePopup* popup) {
        heard.push_back("first " + std::to_string(popup->Value()));
    };
    offsets.AddChangeCallback(first);
    EXPECT_FALSE(first) << "the callback is taken over";
    offsets.AddChangeCallback([&](UIValuePopup*) { heard.push_back("second"); });
    offsets.SelectValue(32);
    EXPECT_STREQ(offsets.Label(), "+1/32");
    EXPECT_TRUE(heard.empty()) << "selecting is not a change";
    // 100 belongs to none of the three items, so there is no text for it to show.
    offsets.SelectValue(100);
    EXPECT_STREQ(offsets.Label(), "<Invalid>");
    struct Typed {
        const char* text;
        bool accepted;
        int32 value;
        const char* shown;
        // The total heard so far, not the row's own share: a change adds two, one for each
        // callback.
        size_t heard;
    };
    // The rows run in order on one pop-up, each starting from what the last left. "512.9" is cut
    // to 512; the empty text and the refused "0" keep 512 and add no calls. "7" is taken though no
    // item has it, and "-0.5" becomes 0, where rounding down would give -1.
    const Typed typed[] = {
        {"512.9", true, 512, "+2/4", 2}, {"", true, 512, "+2/4", 2}, {"0", false, 512, "+2/4", 2},
        {"7", true, 7, "<Invalid>", 4},  {"-0.5", true, 0, "+0", 6},
    };
    for (const Typed& t : typed) {
        offsets.SetValueFromText(CxString(t.text), t.accepted);
        EXPECT_EQ(offsets.Value(), t.value) << t.text;
        EXPECT_STREQ(offsets.Label(), t.shown) << t.text;
        EXPECT_EQ(heard.size(), t.heard) << t.text;
    }
    // The value is already the new one when the first callback runs, and the callbacks run in the
    // order they were added.
    EXPECT_EQ(heard[0], "first 512");
    EXPECT_EQ(heard[1], "second");

    UIValuePopup beats(ValueSelector::kArrows);
    // With a range there are no items to look up: the text is the number put through the format,
    // and 40 is held to the maximum, 16.
    beats.SetRange(1, 16, "%d Beats");
    beats.SelectValue(40);
    EXPECT_EQ(beats.Value(), 16);
    EXPECT_STREQ(beats.Label(), "16 Beats");
    EXPECT_FALSE(beats.Step(true)) << "the maximum holds";
    EXPECT_TRUE(beats.Step(false));
    EXPECT_STREQ(beats.Label(), "15 Beats");
    // Typing is clamped as selecting is: -3 becomes the minimum, 1. The format has no singular,
    // hence "1 Beats".
    beats.SetValueFromText(CxString("-3"), true);
    EXPECT_EQ(beats.Value(), 1);
    EXPECT_STREQ(beats.Label(), "1 Beats");
}

TEST(UIValuePopup, AClickOffersTheItemsAndADoubleClickTypesAValue) {
    TestWindow window(300, 120);
    // The menu on another button's click: a left click starts the double click that types.
    auto* made = new UIValuePopup(ValueSelector::kArrows | ValueSelector::kOtherClickMenu |
                                  ValueSelector::kDoubleClickTypes);
    for (const auto& [value, text] : {std::pair{0, "+0"}, {64, "+1/16"}, {128, "+1/8"}})
        made->AddItem(value, text);
    made->SelectValue(0);
    std::atomic<int32> calls{0};
    std::atomic<int32> last{-1};
    made->AddChangeCallback([&](UIValuePopup* popup) {
        // The value is stored before the count goes up, so a test that has seen the new count also
        // reads that call's value.
        last = popup->Value();
        ++calls;
    });
    made->SetSizeLimits(140, 140, 24, 24, 0, 0);
    UIValuePopup* popup = window.Add(made);
    ASSERT_TRUE(window.window->LockViews());
    popup->MoveTo(CxPoint(10, 10), false);
    popup->ResizeTo(140, 24, true);
    window.window->UnlockViews();
    ASSERT_TRUE(window.window->UpdateNow());
    ASSERT_TRUE(window.Settle());
    ASSERT_TRUE(window.window->LockViews());
    // The face is copied out under the view lock, after the layout has settled; the points below
    // are worked out from the copy.
    const CxRect face = popup->FaceRect();
    window.window->UnlockViews();
    const CxPoint text(face.left + 12, (face.top + face.bottom) / 2);

    // The arrows step through the items, once for a short press each.
    const CxPoint upper(face.right - 3, face.top + 2);
    const CxPoint lower(face.right - 3, face.bottom - 2);
    // Checked before any click, so that a changed face layout fails here and not as a callback
    // that never comes.
    ASSERT_EQ(popup->ArrowAt(upper), ValueSelector::kUpperArrow);
    ASSERT_EQ(popup->ArrowAt(lower), ValueSelector::kLowerArrow);
    ASSERT_TRUE(UIDriver::Click(window.window, upper));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return calls.load() == 1; })) << popup->Value();
    EXPECT_EQ(last.load(), 64);
    ASSERT_TRUE(UIDriver::Click(window.window, lower));
    // The first of the two clicks goes from 64 back to 0 and makes call 2; this one finds the
    // first item and must do nothing.
    ASSERT_TRUE(UIDriver::Click(window.window, lower));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return calls.load() == 2; })) << popup->Value();
    // The count reaches 2 before the second click need have been handled; without this wait an
    // extra call could come after the check.
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    EXPECT_EQ(calls.load(), 2) << "the first item: no step, no call";
    EXPECT_EQ(popup->Value(), 0);

    // Another button opens the items; the choice calls back.
    NativeWindowHeadless* native = UIDriver::Headless(window.window);
    native->InjectClicks(int32(text.x), int32(text.y), UIDriver::kSecondary, 1, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("+1/8"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return calls.load() == 3; }));
    EXPECT_EQ(last.load(), 128);
    EXPECT_STREQ(popup->Label(), "+1/8");

    ASSERT_TRUE(UIDriver::DoubleClick(window.window, text));
    // The keys are sent only once the edit is open, since before that there is no field to take
    // them.
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return window.window->TextEditState() == UIWindow::kTextEditOpen; }));
    ASSERT_TRUE(UIDriver::TypeText(window.window, "64.5"));
    ASSERT_TRUE(UIDriver::Key(window.window, 0xFF0D)); // Return
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return calls.load() == 4; }));
    // "64.5" is cut to 64, which is an item again, so its text is shown and not the typed one.
    EXPECT_EQ(popup->Value(), 64);
    EXPECT_STREQ(popup->Label(), "+1/16");
}

} // namespace
