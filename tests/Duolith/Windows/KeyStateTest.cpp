// Key names, the modifier bits of the keyboard and what keys post to the window's looper.
#include "Duolith/Windows/KeyState.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The display system's key symbols the tests press.
constexpr uint32 XK_Shift_L = 0xFFE1;
constexpr uint32 XK_Shift_R = 0xFFE2;
constexpr uint32 XK_Alt_L = 0xFFE9;
constexpr uint32 XK_Caps_Lock = 0xFFE5;
constexpr uint32 XK_F4 = 0xFFC1;
constexpr uint32 XK_backslash = 0x5C;
constexpr uint32 XK_minus = 0x2D;

} // namespace

// A code outside the table still yields text: its signed decimal value in brackets, so 200 gives
// "[200]" and -1 gives "[-1]". Code 0 is the exception and reads "Unknown".
TEST(KeyState, KeyNamesFollowTheTable) {
    struct Case {
        int32 code;
        const char* name;
    };
    const Case cases[] = {{0, "Unknown"}, {12, "Page Down"},  {0x100C, "F12"}, {0x1001, "F1"},
                          {97, "a"},      {200, "[200]"},     {220, "\\"},     {189, "-"},
                          {32, "Space"},  {0x200E, "Scroll"}, {-1, "[-1]"},    {INT_MIN, "[-2147483648]"}};
    for (const Case& c : cases) {
        char buffer[kKeyNameSize] = {};
        GetKeyName(c.code, buffer);
        EXPECT_STREQ(c.name, buffer) << c.code;
    }
}

// Backslash and minus keep their character value as key code (0x5C is 92, 0x2D is 45), while F4
// moves into the range where F1 is 0x1001 and F12 is 0x100C.
TEST(KeyState, PunctuationKeysKeepTheirCharacters) {
    EXPECT_EQ(92u, KeyCodeFromKeySym(XK_backslash));
    EXPECT_EQ(45u, KeyCodeFromKeySym(XK_minus));
    EXPECT_EQ(0x1004u, KeyCodeFromKeySym(XK_F4));
}

namespace {

// An open window that records each key and modifier message its handlers receive, in order of
// arrival. The virtual keys are reset before and after, so a key one test leaves pressed can't
// reach the next.
struct KeyWindow {
    KeyWindow() {
        NativeWindowHeadless::ResetVirtualKeys();
        window = new UIWindow(CxRect(0, 0, 80, 40), "keys", "Keys", 1, UIWindow::kFlagSmallBackBuffer, 0);
        window->SetRootView(new UIPanelView(CxRect(0, 0, 80, 40), "root", 0xFF202020, 0));
        // The handlers go in before Show, so no message from the opened window is missed. They
        // keep a pointer to this fixture, which therefore has to outlive the window's last
        // message.
        for (uint32 code : {kKeyDownMessage, kKeyUpMessage, kModifiersChangedMessage})
            window->AddHandler(code, &KeyWindow::Record, this);
        window->Show();
        UIDriver::WaitIdle(window);
    }
    ~KeyWindow() {
        window->Quit();
        NativeWindowHeadless::ResetVirtualKeys();
    }
    static bool Record(void* cookie, CxMessage* message) {
        // Both start at -1, a value no test here expects.
        int32 key = -1, modifiers = -1;
        message->FindInt32("key", &key);
        message->FindInt32("modifiers", &modifiers);
        auto* self = static_cast<KeyWindow*>(cookie);
        // The lock covers the append only; the tests read `seen` without it, after WaitIdle or Key
        // has returned.
        std::lock_guard guard(self->mutex);
        self->seen.push_back({message->what, key, modifiers});
        return true;
    }
    struct Seen {
        uint32 what;
        int32 key;
        int32 modifiers;
    };
    UIWindow* window = nullptr;
    std::mutex mutex;
    std::vector<Seen> seen;
};

} // namespace

TEST(KeyState, AShiftKeyAlonePostsAModifierChangeThatSaysWhichShift) {
    KeyWindow w;
    NativeWindowHeadless* native = UIDriver::Headless(w.window);
    native->InjectKey(XK_Shift_L, 0, true, "");
    ASSERT_TRUE(UIDriver::WaitIdle(w.window));
    // 0x81 is the shared Shift bit 0x1 plus 0x80 for the left key. The right key gives 0x1 plus
    // 0x100, hence 0x101 below.
    EXPECT_EQ(0x81u, GetModifierKeys());
    // The state passed with an event is the one before it: a release still carries Shift, a first
    // press carries 0.
    native->InjectKey(XK_Shift_L, kNativeShift, false, "");
    native->InjectKey(XK_Shift_R, 0, true, "");
    ASSERT_TRUE(UIDriver::WaitIdle(w.window));
    // Press left, release left, press right: one message each, and no key-down or key-up for Shift
    // itself.
    ASSERT_EQ(3u, w.seen.size());
    for (const auto& seen : w.seen)
        EXPECT_EQ(kModifiersChangedMessage, seen.what);
    EXPECT_EQ(0x81, w.seen[0].modifiers);
    EXPECT_EQ(0x0, w.seen[1].modifiers);
    EXPECT_EQ(0x101, w.seen[2].modifiers);
    // A lock key toggles its bit.
    native->InjectKey(XK_Shift_R, 0, false, "");
    ASSERT_TRUE(UIDriver::Key(w.window, XK_Caps_Lock));
    // Exactly 0x10: the right Shift released above has taken both of its bits with it.
    EXPECT_EQ(0x10u, GetModifierKeys());
}

TEST(KeyState, AltF4IsAKeyWithAltAndClosesNothing) {
    KeyWindow w;
    NativeWindowHeadless* native = UIDriver::Headless(w.window);
    native->InjectKey(XK_Alt_L, 0, true, "");
    native->InjectKey(XK_F4, kNativeAlt, true, "");
    native->InjectKey(XK_F4, kNativeAlt, false, "");
    native->InjectKey(XK_Alt_L, kNativeAlt, false, "");
    ASSERT_TRUE(UIDriver::WaitIdle(w.window));
    // Alt down, F4 down, F4 up, Alt up. The Alt events come as modifier changes, only F4 as a key.
    ASSERT_EQ(4u, w.seen.size());
    EXPECT_EQ(kModifiersChangedMessage, w.seen[0].what);
    EXPECT_EQ(kKeyDownMessage, w.seen[1].what);
    EXPECT_EQ(0x1004, w.seen[1].key);
    // The mask leaves out the bit that tells left from right Alt.
    EXPECT_EQ(0x4, w.seen[1].modifiers & 0x4);
    EXPECT_TRUE(w.window->IsValid());
    EXPECT_FALSE(w.window->IsHidden());
}

TEST(KeyState, AKeyMessageKeepsTheModifiersItsEventHeld) {
    struct Case {
        uint32 event, now, expected;
    };
    const Case cases[] = {
        // Ctrl let go before the key was read: the event's Ctrl, said as the left key.
        {kModifierControl, 0, kModifierControl | kModifierControlLeft},
        // The right key still down: kept as it is.
        {kModifierControl, kModifierControl | kModifierControlRight,
         kModifierControl | kModifierControlRight},
        // The locks and keys held now stay; nothing held is taken away.
        {0, kModifierCapsLock | kModifierShift | kModifierShiftLeft,
         kModifierCapsLock | kModifierShift | kModifierShiftLeft},
        {kModifierShift | kModifierAlt, 0,
         kModifierShift | kModifierShiftLeft | kModifierAlt | kModifierAltLeft},
        {kModifierOption, 0, kModifierOption | kModifierOptionLeft},
    };
    // The result is `now` plus whatever the event held that `now` lacks. A modifier added this way
    // also gets its left-key bit, since the event doesn't say which side was down; one already in
    // `now` keeps its side.
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, UIWindow::ModifiersOfKey(c.event, c.now)) << c.event << " " << c.now;
}
