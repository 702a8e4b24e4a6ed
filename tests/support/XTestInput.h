#pragma once
// Input as a person gives it, on a private X server: the XTEST extension moves the server's own pointer,
// presses its buttons and its keys at screen coordinates, so every event reaches the program through the
// X server and the window's own event translation (focus, grabs, the input method). A point in a
// window's coordinates is placed on the screen from where the server has that window now.
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindow.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <string>

class XTestInput {
public:
    explicit XTestInput(const std::string& display) : mDisplay(XOpenDisplay(display.c_str())) {
        int event = 0, error = 0, major = 0, minor = 0;
        mAvailable = mDisplay != nullptr && XTestQueryExtension(mDisplay, &event, &error, &major, &minor);
    }
    ~XTestInput() {
        if (mDisplay != nullptr)
            XCloseDisplay(mDisplay);
    }
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    bool Available() const { return mAvailable; }
    Display* Connection() const { return mDisplay; }

    // The point of the window's coordinates on the screen; (-1, -1) while the window has no X window.
    CxPoint ScreenPoint(UIWindow* window, CxPoint at) const {
        const unsigned long id =
            window != nullptr && window->Native() != nullptr ? window->Native()->NativeId() : 0;
        if (id == 0)
            return CxPoint(-1, -1);
        int x = 0, y = 0;
        ::Window child = 0;
        if (!XTranslateCoordinates(mDisplay, id, DefaultRootWindow(mDisplay), Whole(at.x), Whole(at.y), &x,
                                   &y, &child))
            return CxPoint(-1, -1);
        return CxPoint(float(x), float(y));
    }

    void MoveTo(UIWindow* window, CxPoint at) {
        const CxPoint screen = ScreenPoint(window, at);
        XTestFakeMotionEvent(mDisplay, -1, Whole(screen.x), Whole(screen.y), CurrentTime);
        XSync(mDisplay, False);
    }
    void Button(int button, bool down) {
        XTestFakeButtonEvent(mDisplay, unsigned(button), down ? True : False, CurrentTime);
        XSync(mDisplay, False);
    }
    // The press and its release reach the server together: a program slowed by load then finds the button
    // up when it first asks, as after any quick click, and never takes the click for a hold. Shift or
    // Control (ShiftMask, ControlMask) is held around it.
    void Click(UIWindow* window, CxPoint at, int button = 1, unsigned modifiers = 0) {
        MoveTo(window, at);
        Hold(modifiers, true);
        XTestFakeButtonEvent(mDisplay, unsigned(button), True, CurrentTime);
        XTestFakeButtonEvent(mDisplay, unsigned(button), False, CurrentTime);
        Hold(modifiers, false);
        XSync(mDisplay, False);
    }

    // A key by its symbol, with Shift or Control (ShiftMask, ControlMask) held around it.
    bool Key(KeySym symbol, unsigned modifiers = 0) {
        KeyCode code = XKeysymToKeycode(mDisplay, symbol);
        if (code == 0)
            return false;
        // A symbol on the key's second level needs Shift.
        if (XkbKeycodeToKeysym(mDisplay, code, 0, 0) != symbol &&
            XkbKeycodeToKeysym(mDisplay, code, 0, 1) == symbol)
            modifiers |= ShiftMask;
        Hold(modifiers, true);
        XTestFakeKeyEvent(mDisplay, code, True, CurrentTime);
        XTestFakeKeyEvent(mDisplay, code, False, CurrentTime);
        Hold(modifiers, false);
        XSync(mDisplay, False);
        return true;
    }
    // Printable ASCII, one key after another.
    bool Type(const std::string& text) {
        for (char character : text)
            if (!Key(KeySym(static_cast<unsigned char>(character))))
                return false;
        return true;
    }

    // The window manager's close request (WM_DELETE_WINDOW), sent from this connection.
    bool SendCloseRequest(unsigned long window) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(mDisplay, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        const bool sent = XSendEvent(mDisplay, window, False, NoEventMask, &event) != 0;
        XSync(mDisplay, False);
        return sent;
    }

private:
    static int Whole(float value) { return int(std::floor(value)); }
    void Hold(unsigned modifiers, bool down) {
        if (modifiers & ControlMask)
            XTestFakeKeyEvent(mDisplay, XKeysymToKeycode(mDisplay, XK_Control_L), down, CurrentTime);
        if (modifiers & ShiftMask)
            XTestFakeKeyEvent(mDisplay, XKeysymToKeycode(mDisplay, XK_Shift_L), down, CurrentTime);
    }

    Display* mDisplay = nullptr;
    bool mAvailable = false;
};
