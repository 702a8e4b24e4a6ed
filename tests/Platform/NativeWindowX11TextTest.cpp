// Typed text on a private X server: key presses sent to the window come back as UTF-8 through the
// input method, and a dead key followed by a letter gives one composed character.
#include "Platform/NativeWindowX11.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TextRecorder : NativeWindowEvents {
    std::vector<std::string> texts; // of presses, in order
    void NativeKey(uint32_t, uint32_t, bool down, const std::string& text) override {
        if (down)
            texts.push_back(text);
    }
};

// Gives otherwise unused key codes the symbols (before the window connects, so it reads this map).
std::vector<KeyCode> MapSpareKeys(Display* display, const std::vector<KeySym>& symbols) {
    int low = 0, high = 0;
    XDisplayKeycodes(display, &low, &high);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, KeyCode(low), high - low + 1, &perCode);
    std::vector<KeyCode> codes;
    for (int code = high; code >= low && codes.size() < symbols.size(); --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - low) * perCode + i] == NoSymbol;
        if (empty) {
            KeySym symbol = symbols[codes.size()];
            XChangeKeyboardMapping(display, code, 1, &symbol, 1);
            codes.push_back(KeyCode(code));
        }
    }
    XFree(map);
    XSync(display, False);
    return codes;
}

void SendKey(Display* display, Window window, KeyCode code) {
    for (int type : {KeyPress, KeyRelease}) {
        XEvent event{};
        event.xkey.type = type;
        event.xkey.display = display;
        event.xkey.window = window;
        event.xkey.root = DefaultRootWindow(display);
        event.xkey.same_screen = True;
        event.xkey.keycode = code;
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
    }
    XFlush(display);
}

TEST(NativeWindowX11Text, KeysTypeUtf8AndADeadKeyComposesWithTheNextLetter) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.Display().c_str(), 1);
    Display* sender = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(nullptr, sender);
    const std::vector<KeyCode> keys = MapSpareKeys(sender, {XK_eacute, XK_dead_acute, XK_e});
    ASSERT_EQ(3u, keys.size());
    {
        NativeWindowX11 window;
        TextRecorder recorder;
        NativeWindowSpec spec;
        spec.frame = NativeRect{0, 0, 80, 40};
        ASSERT_TRUE(window.Open(spec, &recorder));
        window.Show(true);
        SendKey(sender, Window(window.WindowId()), keys[0]); // é as a key of its own
        SendKey(sender, Window(window.WindowId()), keys[1]); // dead acute: no text yet
        SendKey(sender, Window(window.WindowId()), keys[2]); // e: composed with it
        SendKey(sender, Window(window.WindowId()), keys[2]); // e alone
        for (int round = 0; round < 500 && recorder.texts.size() < 3; ++round)
            window.WaitAndDispatch(-1, 10'000);
        for (int round = 0; round < 20; ++round)
            window.WaitAndDispatch(-1, 5'000);
        EXPECT_EQ((std::vector<std::string>{"\xC3\xA9", "\xC3\xA9", "e"}), recorder.texts);
        window.Close();
    }
    XCloseDisplay(sender);
    unsetenv("DISPLAY");
}

} // namespace
