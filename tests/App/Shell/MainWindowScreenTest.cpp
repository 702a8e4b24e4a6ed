// What a person sees of the program's main window on a real X server: it maps with its title and icon,
// looks as its golden, and the program ends cleanly when the window is closed.
#include "App/Shell/VARNEditor.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's macro of that name would hide the harness's function.
#undef Status

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// The test's own connection to the server, reading what the window manager would read.
struct Connection {
    explicit Connection(const std::string& display) : display(XOpenDisplay(display.c_str())) {}
    ~Connection() {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    std::string Title(Window window) const {
        Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        Atom name = XInternAtom(display, "_NET_WM_NAME", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string title;
        if (XGetWindowProperty(display, window, name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            title.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return title;
    }
    // The width and height the icon property starts with (0 without one).
    std::pair<long, long> IconSize(Window window) const {
        Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::pair<long, long> size{0, 0};
        if (XGetWindowProperty(display, window, icon, 0, 2, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            data != nullptr) {
            if (count == 2) {
                const long* values = reinterpret_cast<const long*>(data);
                size = {values[0], values[1]};
            }
            XFree(data);
        }
        return size;
    }
    bool Mapped(Window window) const {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
    }
    // What a window manager sends when the user closes the window.
    void RequestClose(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
    }
    Display* display;
};

TEST(MainWindowScreenTest, TheWindowMapsWithTitleAndIconAndEndsOnTheCloseRequest) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    OnXDisplay x(server);
    ProgramHarness program(nullptr, false);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    const Window id = native->WindowId();
    Connection connection(server.Display());
    ASSERT_NE(connection.display, nullptr);
    ASSERT_TRUE(WaitFor([&] { return connection.Mapped(id); }));
    EXPECT_TRUE(WaitFor([&] {
        return connection.Title(id) == "(Unsaved) - Vellatone Music Prototyping v3.64 (x64) - Untitled";
    })) << connection.Title(id);
    EXPECT_EQ(connection.IconSize(id), (std::pair<long, long>{64, 64}));

    ASSERT_TRUE(window->UpdateNow());
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] { return TakeScreenshot(server.Display(), id, scratch.Path() + "/shot.xwd", shot); }));
    EXPECT_EQ(shot.width, 1200);
    EXPECT_EQ(shot.height, 800);
    EXPECT_EQ("", CompareWithGolden("main-window", shot));

    connection.RequestClose(id);
    ASSERT_TRUE(program.WaitEnded());
    EXPECT_EQ(program.Status(), 0);
}

} // namespace
