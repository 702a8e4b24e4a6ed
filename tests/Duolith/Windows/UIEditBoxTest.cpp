// The edit box on its own: what keys, presses and pastes do to its text, caret and selection.
#include "Duolith/Windows/UIEditBox.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Duolith/Windows/UIClipboard.h"
#include "Platform/ClipboardHeadless.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kHome = 1, kEnd = 4, kBackspace = 8, kTab = 9, kReturn = 13, kEscape = 27, kLeft = 28,
                 kRight = 29, kDelete = 127;
constexpr uint32 kShift = 0x1, kControl = 0x2;
using Selection = Clipboard::Selection;

// Types the text one character at a time, as key presses with their UTF-8 text.
void Type(UIEditBox& box, const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        box.HandleKey(0, 0, text.substr(i, length));
        i += length;
    }
}

ClipboardHeadless& HeadlessClipboard() {
    ClipboardHeadless* clipboard = ClipboardHeadless::Instance();
    EXPECT_NE(nullptr, clipboard) << "the tests run with VELLATONE_PLATFORM=headless";
    return *clipboard;
}

TEST(UIEditBox, StartsWithItsTextSelectedAndTypingReplacesIt) {
    UIEditBox box(CxRect(0, 0, 100, 20), "old", 4095, UIEditBox::kStyleSelectAll);
    EXPECT_EQ(0, box.Anchor());
    EXPECT_EQ(3, box.Caret());
    const UIEditBox::KeyResult typed = box.HandleKey('N', 0, "n");
    EXPECT_EQ(UIEditBox::KeyAction::kCharacter, typed.action);
    EXPECT_EQ('n', typed.character);
    Type(box, "\xC3\xA9w"); // é as one character, the way the input method gives it
    EXPECT_EQ("n\xC3\xA9w", box.TextBytes());
}

TEST(UIEditBox, KeysMoveSelectAndDeleteWholeCharacters) {
    struct Step {
        uint32 key;
        uint32 modifiers;
        std::string text; // after the key
        int32 anchor;
        int32 caret;
        uint8 reported; // 255: no report
    };
    // "a€b": € takes bytes 1 to 3.
    const Step steps[] = {
        {kLeft, 0,
         "a\xE2\x82\xAC"
         "b",
         4, 4, 255},
        {kLeft, kShift,
         "a\xE2\x82\xAC"
         "b",
         4, 1, 255},
        {kBackspace, 0, "ab", 1, 1, 8},
        {kHome, 0, "ab", 0, 0, 255},
        {kDelete, 0, "b", 0, 0, 127},
        {kEnd, kShift, "b", 0, 1, 255},
        {kTab, 0, "b", 0, 1, 9},
        {kRight, 0, "b", 1, 1, 255},
        {'A', kControl, "b", 0, 1, 1},
    };
    UIEditBox box(CxRect(0, 0, 100, 20),
                  "a\xE2\x82\xAC"
                  "b",
                  4095, 0);
    box.HandleKey(kRight, 0, ""); // the caret starts at the end already
    for (const Step& step : steps) {
        const UIEditBox::KeyResult result = box.HandleKey(step.key, step.modifiers, "");
        EXPECT_EQ(step.text, box.TextBytes()) << step.key;
        EXPECT_EQ(step.anchor, box.Anchor()) << step.key;
        EXPECT_EQ(step.caret, box.Caret()) << step.key;
        if (step.reported == 255) {
            EXPECT_EQ(UIEditBox::KeyAction::kNone, result.action) << step.key;
        } else {
            EXPECT_EQ(UIEditBox::KeyAction::kCharacter, result.action) << step.key;
            EXPECT_EQ(step.reported, result.character) << step.key;
        }
    }
    EXPECT_EQ(UIEditBox::KeyAction::kEnter, box.HandleKey(kReturn, 0, "\r").action);
    EXPECT_EQ(UIEditBox::KeyAction::kEscape, box.HandleKey(kEscape, 0, "\x1B").action);
    EXPECT_EQ("b", box.TextBytes());
}

TEST(UIEditBox, ControlKeysCopyCutAndPasteThroughTheClipboards) {
    ClipboardHeadless& clipboard = HeadlessClipboard();
    UIEditBox box(CxRect(0, 0, 100, 20), "Bass line", 4095, UIEditBox::kStyleSelectAll);
    EXPECT_EQ(3, box.HandleKey('C', kControl, "\x03").character);
    EXPECT_EQ("Bass line", clipboard.Text(Selection::kClipboard));
    EXPECT_EQ("Bass line", clipboard.Text(Selection::kPrimary));
    box.HandleKey(kHome, 0, "");
    box.HandleKey(kRight, kShift, "");
    EXPECT_EQ(24, box.HandleKey('X', kControl, "\x18").character);
    EXPECT_EQ("ass line", box.TextBytes());
    EXPECT_EQ("B", clipboard.Text(Selection::kClipboard));
    clipboard.SetText(Selection::kClipboard, "Tre\nble");
    const UIEditBox::KeyResult pasted = box.HandleKey('V', kControl, "\x16");
    EXPECT_EQ(UIEditBox::KeyAction::kCharacter, pasted.action);
    EXPECT_EQ(0, pasted.character);
    // A one-line box keeps the first line of what is pasted.
    EXPECT_EQ("Treass line", box.TextBytes());
}

TEST(UIEditBox, APasteOverTheCapacityKeepsWholeCharacters) {
    // 4095 bytes do not end on a whole é (two bytes each): 2047 of them fit, 4094 bytes.
    std::string pasted;
    for (int32 i = 0; i < 3000; ++i)
        pasted += "\xC3\xA9";
    UIEditBox box(CxRect(0, 0, 100, 20), "", UIEditBox::kWindowCapacity, 0);
    ASSERT_TRUE(box.InsertText(pasted.data(), pasted.size()));
    EXPECT_EQ(4094u, box.TextBytes().size());
    EXPECT_EQ(pasted.substr(0, 4094), box.TextBytes());
    // Full: a typed character is dropped, not half-written.
    box.HandleKey(0, 0, "x");
    box.HandleKey(0, 0, "\xC3\xA9");
    EXPECT_EQ(4095u, box.TextBytes().size());
    EXPECT_EQ('x', box.TextBytes().back());
    // An initial text over the capacity is cut the same way.
    UIEditBox small(CxRect(0, 0, 100, 20), "ab\xE2\x82\xAC", 4, 0);
    EXPECT_EQ("ab", small.TextBytes());
}

TEST(UIEditBox, PressesPlaceTheCaretDragsSelectAndTheViewScrollsToTheCaret) {
    // Without fonts every character is 6 units wide; the text starts 2 units in.
    UIEditBox box(CxRect(10, 0, 70, 20), "0123456789", 4095, 0);
    // The caret starts at the end, a little scrolled; Home brings the start back.
    EXPECT_GT(box.ScrollOffset(), 0.0f);
    box.HandleKey(kHome, 0, "");
    box.Press(CxPoint(12 + 6 * 3 + 1, 10), 1, false);
    EXPECT_EQ(3, box.Caret());
    box.Press(CxPoint(12 + 6 * 6 + 4, 10), 1, true); // past the middle of "6"
    EXPECT_EQ(3, box.Anchor());
    EXPECT_EQ(7, box.Caret());
    EXPECT_EQ("3456", box.SelectedText());
    box.Press(CxPoint(20, 10), 2, false);
    EXPECT_EQ("0123456789", box.SelectedText());
    // Typing past the right edge scrolls so the caret stays inside.
    box.HandleKey(kEnd, 0, "");
    Type(box, "abcdef");
    EXPECT_GT(box.ScrollOffset(), 0.0f);
    EXPECT_LE(6.0f * 16 - box.ScrollOffset(), 60.0f - 2 * UIEditBox::kTextPadding);
    box.HandleKey(kHome, 0, "");
    EXPECT_EQ(0.0f, box.ScrollOffset());
    // Dragging beyond the left edge walks the caret back one character at a time.
    box.HandleKey(kEnd, 0, "");
    box.Press(CxPoint(69, 10), 1, false);
    const int32 before = box.Caret();
    box.DragTo(CxPoint(0, 10));
    EXPECT_EQ(before - 1, box.Caret());
}

TEST(UIEditBox, DrawsItsBackgroundSelectionCaretAndBorderInsideItsRectangle) {
    std::vector<uint32> pixels(80 * 30, 0xFF202020);
    CxBufferWindow target(CxRect(0, 0, 80, 30), 4, pixels.data());
    target.clip = CxRect(0, 0, 80, 30);
    UIEditBox box(CxRect(10, 5, 70, 25), "abcd", 4095, UIEditBox::kStyleBorder);
    box.HandleKey(kLeft, kShift, "");
    box.Draw(target, CxRect(0, 0, 80, 30));
    auto at = [&](int x, int y) { return pixels[size_t(y) * 80 + size_t(x)]; };
    EXPECT_EQ(0xFF202020u, at(5, 15));                          // outside
    EXPECT_EQ(UIEditBox::kBorderColor, at(10, 15));             // border
    EXPECT_EQ(UIEditBox::kBackgroundColor, at(40, 15));         // background after the text
    EXPECT_EQ(UIEditBox::kSelectionColor, at(12 + 18 + 3, 15)); // "d" is selected
    // Without a selection the caret stands after the text.
    box.HandleKey(kEnd, 0, "");
    box.Draw(target, CxRect(0, 0, 80, 30));
    EXPECT_EQ(UIEditBox::kCaretColor, at(12 + 24, 15));
    box.SetCaretShown(false);
    box.Draw(target, CxRect(0, 0, 80, 30));
    EXPECT_EQ(UIEditBox::kBackgroundColor, at(12 + 24, 15));
}

TEST(UIEditBox, TheCaretBlinksInHalfPeriodsFromItsLastRestart) {
    UIEditBox box(CxRect(0, 0, 100, 20), "", 4095, 0);
    const int64 start = 1000000;
    box.RestartBlink(start);
    struct Step {
        int64 at;
        bool changed;
        bool shown;
    };
    const int64 half = UIEditBox::kBlinkHalfPeriod;
    const Step steps[] = {{start + half - 1, false, true},
                          {start + half, true, false},
                          {start + 2 * half - 1, false, false},
                          {start + 2 * half, true, true}};
    for (const Step& step : steps) {
        EXPECT_EQ(step.changed, box.StepBlink(step.at)) << step.at;
        EXPECT_EQ(step.shown, box.CaretShown()) << step.at;
    }
    // A key restarts the period: shown at once and for a whole half period.
    box.StepBlink(start + 3 * half);
    ASSERT_FALSE(box.CaretShown());
    box.RestartBlink(start + 3 * half + 10);
    EXPECT_TRUE(box.CaretShown());
    EXPECT_FALSE(box.StepBlink(start + 4 * half));
}

TEST(UIClipboard, APasteGivesUpAfterOneSecondOfTheClockWhenNoAnswerComes) {
    ClipboardHeadless& clipboard = HeadlessClipboard();
    clipboard.SetText(Selection::kClipboard, "late");
    CxManualClock clock;
    clipboard.HoldReplies(true);
    std::atomic<int> result{-1};
    std::string text;
    std::thread paste([&] { result = UIClipboard::PasteText(Selection::kClipboard, &text) ? 1 : 0; });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (clipboard.PendingRequests() == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    clock.Advance(UIClipboard::kPasteWait - 1);
    EXPECT_EQ(-1, result.load());
    clock.Advance(1);
    paste.join();
    EXPECT_EQ(0, result.load());
    // The given-up request is forgotten: releasing the answers reaches nobody.
    EXPECT_EQ(0, clipboard.PendingRequests());
    clipboard.HoldReplies(false);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(UIClipboard::PasteText(Selection::kClipboard, &text));
    EXPECT_EQ("late", text);
    clipboard.Clear(Selection::kClipboard);
    EXPECT_FALSE(UIClipboard::PasteText(Selection::kClipboard, &text));
}

} // namespace
