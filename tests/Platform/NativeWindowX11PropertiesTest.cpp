// What the desktop reads of a window on a private X server, read back on the test's own connection: its
// class, process id, size hints with the placed position, icon and colormap; and the message without a
// server.
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<long> Cardinals(Display* display, Window window, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 20, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (type == XA_CARDINAL && format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    return values;
}

bool gBadColor = false;
int NoteError(Display*, XErrorEvent* error) {
    if (error->error_code == BadColor)
        gBadColor = true;
    return 0;
}

TEST(NativeWindowX11Properties, ClassPidHintsIconAndColormapReadBack) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.Display().c_str(), 1);
    Display* reader = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(nullptr, reader);
    {
        NativeWindowX11 window;
        NativeWindowEvents events;
        NativeWindowSpec spec;
        spec.title = "Vellatone";
        spec.frame = NativeRect{120, 80, 300, 200};
        spec.minWidth = 200;
        spec.minHeight = 150;
        spec.maxWidth = 4000;
        spec.maxHeight = 3000;
        ASSERT_TRUE(window.Open(spec, &events));
        const Window id = Window(window.WindowId());
        std::vector<uint32_t> icon(16 * 8);
        for (size_t i = 0; i < icon.size(); ++i)
            icon[i] = 0xFF000000u | uint32_t(i * 0x010203u);
        window.SetIcon(icon.data(), 16, 8);
        window.Move(240, 160);
        window.Show(true);
        // The requests go through the window's own thread: the icon, sent first, shows they have arrived.
        EXPECT_TRUE(WaitFor([&] {
            XSync(reader, False);
            return !Cardinals(reader, id, "_NET_WM_ICON").empty();
        }));

        XClassHint hint{};
        ASSERT_NE(0, XGetClassHint(reader, id, &hint));
        EXPECT_STREQ("vellatone", hint.res_name);
        EXPECT_STREQ("Vellatone", hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);

        EXPECT_EQ(std::vector<long>{long(getpid())}, Cardinals(reader, id, "_NET_WM_PID"));

        XSizeHints* hints = XAllocSizeHints();
        long supplied = 0;
        ASSERT_NE(0, XGetWMNormalHints(reader, id, hints, &supplied));
        EXPECT_TRUE(hints->flags & USPosition);
        EXPECT_TRUE(hints->flags & PPosition);
        EXPECT_EQ(240, hints->x) << "the position last asked for";
        EXPECT_EQ(160, hints->y);
        EXPECT_TRUE(hints->flags & PMinSize);
        EXPECT_EQ(200, hints->min_width);
        EXPECT_EQ(150, hints->min_height);
        EXPECT_TRUE(hints->flags & PMaxSize);
        EXPECT_EQ(4000, hints->max_width);
        EXPECT_EQ(3000, hints->max_height);
        XFree(hints);

        const std::vector<long> iconData = Cardinals(reader, id, "_NET_WM_ICON");
        ASSERT_EQ(2u + icon.size(), iconData.size());
        EXPECT_EQ(16, iconData[0]);
        EXPECT_EQ(8, iconData[1]);
        // 32-bit items come back as longs, sign-extended.
        EXPECT_EQ(icon[5], uint32_t(iconData[2 + 5]));
        EXPECT_EQ(icon.back(), uint32_t(iconData.back()));
        // A picture too big for any desktop is not sent, and takes the old one away.
        // The window's own thread takes the request, so the property goes a moment later.
        window.SetIcon(icon.data(), 2000, 2000);
        EXPECT_TRUE(WaitFor([&] {
            XSync(reader, False);
            return Cardinals(reader, id, "_NET_WM_ICON").empty();
        }));

        // The window's colormap lives as long as the window: asking it for a colour works.
        XWindowAttributes attributes{};
        ASSERT_NE(0, XGetWindowAttributes(reader, id, &attributes));
        gBadColor = false;
        XErrorHandler previous = XSetErrorHandler(NoteError);
        XColor color{};
        color.pixel = 0;
        XQueryColor(reader, attributes.colormap, &color);
        XSync(reader, False);
        XSetErrorHandler(previous);
        EXPECT_FALSE(gBadColor);
        window.Close();
    }
    XCloseDisplay(reader);
    unsetenv("DISPLAY");
}

// A reparenting desktop as ICCCM has it: a 20-pixel title above the window; the position asked for is the
// frame's unless the window's gravity is static, where it is the window's own; the window is told its
// place on the screen by a synthetic configure report.
void ManageMapRequests(Display* wm) {
    while (XPending(wm) > 0) {
        XEvent event;
        XNextEvent(wm, &event);
        if (event.type != MapRequest)
            continue;
        const Window client = event.xmaprequest.window;
        XWindowAttributes attributes{};
        XGetWindowAttributes(wm, client, &attributes);
        XSizeHints* hints = XAllocSizeHints();
        long supplied = 0;
        const bool staticGravity = XGetWMNormalHints(wm, client, hints, &supplied) != 0 &&
                                   (hints->flags & PWinGravity) != 0 && hints->win_gravity == StaticGravity;
        XFree(hints);
        constexpr int kTitle = 20;
        const int frameX = attributes.x;
        const int frameY = staticGravity ? attributes.y - kTitle : attributes.y;
        const Window root = DefaultRootWindow(wm);
        const Window frame = XCreateSimpleWindow(wm, root, frameX, frameY, unsigned(attributes.width),
                                                 unsigned(attributes.height + kTitle), 0, 0, 0);
        XReparentWindow(wm, client, frame, 0, kTitle);
        XMapWindow(wm, frame);
        XMapWindow(wm, client);
        XEvent told{};
        told.xconfigure.type = ConfigureNotify;
        told.xconfigure.send_event = True;
        told.xconfigure.event = client;
        told.xconfigure.window = client;
        told.xconfigure.x = frameX;
        told.xconfigure.y = frameY + kTitle;
        told.xconfigure.width = attributes.width;
        told.xconfigure.height = attributes.height;
        XSendEvent(wm, client, False, StructureNotifyMask, &told);
        XFlush(wm);
    }
}

// Under a desktop that puts a title above it, the window lies where it was placed and reports that place,
// so a frame stored at quitting opens the next start where it was, not a title's height lower.
TEST(NativeWindowX11Properties, UnderADesktopsTitleTheWindowKeepsThePlaceItWasGiven) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.Display().c_str(), 1);
    Display* wm = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(nullptr, wm);
    XSelectInput(wm, DefaultRootWindow(wm), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(wm, False);
    NativeRect placed{200, 150, 300, 200};
    for (int start = 0; start < 2; ++start) {
        NativeWindowX11 window;
        NativeWindowEvents events;
        NativeWindowSpec spec;
        spec.title = "Vellatone";
        spec.frame = placed;
        spec.minWidth = 100;
        spec.minHeight = 100;
        spec.maxWidth = 4000;
        spec.maxHeight = 3000;
        ASSERT_TRUE(window.Open(spec, &events));
        window.Show(true);
        // The desktop's report of the window's place is in once the window has moved off its first place
        // or has stayed put after the desktop managed it.
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        EXPECT_TRUE(WaitFor([&] {
            ManageMapRequests(wm);
            parent = 0;
            if (XQueryTree(wm, Window(window.WindowId()), &root, &parent, &children, &count) != 0 &&
                children != nullptr)
                XFree(children);
            return parent != 0 && parent != root;
        }));
        int x = 0, y = 0;
        Window child = 0;
        XSync(wm, False);
        ASSERT_TRUE(XTranslateCoordinates(wm, Window(window.WindowId()), DefaultRootWindow(wm), 0, 0, &x, &y,
                                          &child));
        EXPECT_EQ(placed.x, x) << "start " << start;
        EXPECT_EQ(placed.y, y) << "start " << start;
        EXPECT_TRUE(WaitFor([&] { return window.ClientFrame().y == y && window.ClientFrame().x == x; }))
            << "reported " << window.ClientFrame().x << "," << window.ClientFrame().y << " start " << start;
        placed = window.ClientFrame();
        window.Close();
    }
    XCloseDisplay(wm);
    unsetenv("DISPLAY");
}

// A running desktop is asked to activate a window (it raises it, brings it back when it is minimised and
// gives it the keys); a name a desktop left on the root but whose window has gone is no desktop.
TEST(NativeWindowX11Properties, ActivatingAsksTheDesktopWhenOneRuns) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.Display().c_str(), 1);
    Display* desktop = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(nullptr, desktop);
    const Window root = DefaultRootWindow(desktop);
    const Atom checkAtom = XInternAtom(desktop, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom activeAtom = XInternAtom(desktop, "_NET_ACTIVE_WINDOW", False);
    XSelectInput(desktop, root, SubstructureNotifyMask);
    auto announce = [&](Window check) {
        XChangeProperty(desktop, root, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
        XSync(desktop, False);
    };
    auto requests = [&] {
        std::vector<Window> asked;
        XSync(desktop, False);
        while (XPending(desktop) > 0) {
            XEvent event{};
            XNextEvent(desktop, &event);
            if (event.type == ClientMessage && event.xclient.message_type == activeAtom)
                asked.push_back(event.xclient.window);
        }
        return asked;
    };
    {
        NativeWindowX11 window;
        NativeWindowEvents events;
        NativeWindowSpec spec;
        spec.title = "Vellatone";
        spec.frame = NativeRect{50, 50, 200, 150};
        ASSERT_TRUE(window.Open(spec, &events));
        window.Show(true);
        const Window id = Window(window.WindowId());

        const Window check = XCreateSimpleWindow(desktop, root, 0, 0, 1, 1, 0, 0, 0);
        XChangeProperty(desktop, check, checkAtom, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&check), 1);
        announce(check);
        window.Activate();
        std::vector<Window> asked;
        EXPECT_TRUE(WaitFor([&] {
            for (Window w : requests())
                asked.push_back(w);
            return !asked.empty();
        }));
        EXPECT_EQ(std::vector<Window>{id}, asked);

        // The desktop has gone and left its name behind: the window raises itself.
        XDestroyWindow(desktop, check);
        announce(check);
        requests();
        window.Activate();
        window.Show(true);
        XSync(desktop, False);
        // The second Show's map request comes after the Activate's: both have reached the server.
        EXPECT_TRUE(WaitFor([&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(desktop, id, &attributes) != 0 && attributes.map_state == IsViewable;
        }));
        EXPECT_TRUE(requests().empty());
        XDeleteProperty(desktop, root, checkAtom);
        window.Close();
    }
    XCloseDisplay(desktop);
    unsetenv("DISPLAY");
}

// A window the user may not size along a dimension tells the desktop so by equal limits there, which follow
// the program's own resizes; the other dimension keeps the window's limits.
TEST(NativeWindowX11Properties, ADimensionTheUserMayNotSizeHasEqualLimitsThatFollowTheProgramsResize) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.Display().c_str(), 1);
    Display* reader = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(nullptr, reader);
    {
        NativeWindowX11 window;
        NativeWindowEvents events;
        NativeWindowSpec spec;
        spec.frame = NativeRect{120, 80, 300, 200};
        spec.minWidth = 200;
        spec.minHeight = 150;
        spec.maxWidth = 4000;
        spec.maxHeight = 3000;
        spec.userSizesWidth = false;
        ASSERT_TRUE(window.Open(spec, &events));
        const Window id = Window(window.WindowId());
        const auto limits = [&] {
            XSync(reader, False);
            XSizeHints* hints = XAllocSizeHints();
            long supplied = 0;
            std::vector<int> values;
            if (XGetWMNormalHints(reader, id, hints, &supplied) != 0)
                values = {hints->min_width, hints->max_width, hints->min_height, hints->max_height};
            XFree(hints);
            return values;
        };
        EXPECT_TRUE(WaitFor([&] { return limits() == std::vector<int>{300, 300, 150, 3000}; }));
        window.Resize(360, 220);
        EXPECT_TRUE(WaitFor([&] { return limits() == std::vector<int>{360, 360, 150, 3000}; }));
        window.Move(200, 100);
        EXPECT_TRUE(WaitFor([&] {
            return limits() == std::vector<int>{360, 360, 150, 3000};
        })) << "a move before the new size is reported keeps the size asked for";
        window.Close();
    }
    XCloseDisplay(reader);
    unsetenv("DISPLAY");
}

TEST(NativeWindowX11Properties, WithoutAServerTheMessageNamesTheDisplay) {
    const char* saved = std::getenv("DISPLAY");
    const std::string previous = saved != nullptr ? saved : "";
    setenv("DISPLAY", ":987", 1);
    EXPECT_FALSE(NativeWindowX11::DisplayReachable());
    std::string message = NoDisplayMessage();
    EXPECT_NE(std::string::npos, message.find("\":987\" could not be opened")) << message;
    EXPECT_NE(std::string::npos, message.find("xvfb-run")) << message;
    unsetenv("DISPLAY");
    message = NoDisplayMessage();
    EXPECT_NE(std::string::npos, message.find("DISPLAY is not set")) << message;
    if (saved != nullptr)
        setenv("DISPLAY", previous.c_str(), 1);
}

} // namespace
