// Files dragged from another program on a private X server: a small drag source of the test's own
// speaks the drag-and-drop protocol to the window, which takes the URI list and reports the decoded
// paths at the last position, and answers the source as the protocol asks.
#include "Platform/NativeWindowX11.h"
#include "Platform/UriList.h"
#include "support/XdndSource.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

struct DropRecorder : NativeWindowEvents {
    std::vector<std::vector<std::string>> drops;
    int32_t x = -1, y = -1;
    // The drag's moves before any drop: the files and the point of each, and how often it left.
    std::vector<std::vector<std::string>> overs;
    int32_t overX = -1, overY = -1;
    int32_t lefts = 0;
    void NativeDragOver(int32_t atX, int32_t atY, const std::vector<std::string>& paths) override {
        overs.push_back(paths);
        overX = atX;
        overY = atY;
    }
    void NativeDragLeft() override { ++lefts; }
    void NativeFilesDropped(int32_t atX, int32_t atY, const std::vector<std::string>& paths) override {
        drops.push_back(paths);
        x = atX;
        y = atY;
    }
};

TEST(NativeWindowX11Drop, AUriListFromAnotherProgramArrivesAsPaths) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.Display().c_str(), 1);
    {
        NativeWindowX11 window;
        DropRecorder recorder;
        NativeWindowSpec spec;
        spec.frame = NativeRect{50, 60, 200, 100};
        ASSERT_TRUE(window.Open(spec, &recorder));
        window.Show(true);
        XdndSource source(server.Display());
        ASSERT_NE(nullptr, source.display);
        const auto target = Window(window.WindowId());
        // The window says which protocol version it speaks.
        EXPECT_EQ(5u, source.TargetVersion(target));

        source.OwnSelection();
        const std::string list = EncodeUriList({"/music/A Song.qvCOMP", "/music/b.mid"});
        std::vector<XClientMessageEvent> replies;
        const auto until = [&](const std::function<bool()>& done) {
            for (int round = 0; round < 500 && !done(); ++round) {
                window.WaitAndDispatch(-1, 10'000);
                for (const XClientMessageEvent& m : source.Pump(list))
                    replies.push_back(m);
            }
            return done();
        };
        source.Enter(target);
        source.Position(target, 20, 30);
        ASSERT_TRUE(until([&] { return !replies.empty(); }));
        EXPECT_EQ(source.A(XdndSource::kStatus), replies[0].message_type);
        EXPECT_EQ(1, replies[0].data.l[1] & 1) << "accepted";
        EXPECT_EQ(long(source.A(XdndSource::kActionCopy)), replies[0].data.l[4]);
        source.Drop(target);
        ASSERT_TRUE(until([&] { return replies.size() >= 2 && !recorder.drops.empty(); }));
        EXPECT_EQ(source.A(XdndSource::kFinished), replies[1].message_type);
        EXPECT_EQ(1, replies[1].data.l[1]);
        ASSERT_EQ(1u, recorder.drops.size());
        EXPECT_EQ((std::vector<std::string>{"/music/A Song.qvCOMP", "/music/b.mid"}), recorder.drops[0]);
        EXPECT_EQ(20, recorder.x);
        EXPECT_EQ(30, recorder.y);

        // The program's own drag type from another process (its pointers mean nothing here) is not
        // taken: refused to the source, reported as a drop of no files.
        const Atom own = XInternAtom(source.display, "VELLATONE_DROP", False);
        replies.clear();
        source.Enter(target, own);
        source.Position(target, 20, 30);
        ASSERT_TRUE(until([&] { return !replies.empty(); }));
        EXPECT_EQ(0, replies[0].data.l[1] & 1) << "refused";
        source.Drop(target);
        ASSERT_TRUE(until([&] { return replies.size() >= 2 && recorder.drops.size() == 2; }));
        EXPECT_EQ(source.A(XdndSource::kFinished), replies[1].message_type);
        EXPECT_EQ(0, replies[1].data.l[1]);
        EXPECT_TRUE(recorder.drops[1].empty());
        window.Close();
    }
    unsetenv("DISPLAY");
}

// While another program's drag moves over the window, the window reads its files and reports them at each
// move, so the views under the pointer can show whether they take them; leaving is reported too, and a drop
// after the moves delivers the list already read.
TEST(NativeWindowX11Drop, ADragFromAnotherProgramIsReportedWithItsFilesWhileItMoves) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.Display().c_str(), 1);
    {
        NativeWindowX11 window;
        DropRecorder recorder;
        NativeWindowSpec spec;
        spec.frame = NativeRect{50, 60, 200, 100};
        ASSERT_TRUE(window.Open(spec, &recorder));
        window.Show(true);
        XdndSource source(server.Display());
        ASSERT_NE(nullptr, source.display);
        const auto target = Window(window.WindowId());
        source.OwnSelection();
        const std::vector<std::string> files{"/music/A Song.qvCOMP", "/music/b.mid"};
        const std::string list = EncodeUriList(files);
        std::vector<XClientMessageEvent> replies;
        const auto until = [&](const std::function<bool()>& done) {
            for (int round = 0; round < 500 && !done(); ++round) {
                window.WaitAndDispatch(-1, 10'000);
                for (const XClientMessageEvent& m : source.Pump(list))
                    replies.push_back(m);
            }
            return done();
        };
        source.Enter(target);
        source.Position(target, 20, 30);
        ASSERT_TRUE(until([&] { return !recorder.overs.empty(); }));
        EXPECT_EQ(files, recorder.overs.back());
        EXPECT_EQ(20, recorder.overX);
        EXPECT_EQ(30, recorder.overY);
        source.Position(target, 40, 50);
        ASSERT_TRUE(until([&] { return recorder.overX == 40; }));
        EXPECT_EQ(files, recorder.overs.back());
        EXPECT_EQ(50, recorder.overY);
        source.Leave(target);
        ASSERT_TRUE(until([&] { return recorder.lefts == 1; }));
        EXPECT_TRUE(recorder.drops.empty());

        // Back again and dropped: the files read during the moves are the drop's.
        replies.clear();
        source.Enter(target);
        source.Position(target, 60, 70);
        ASSERT_TRUE(until([&] { return recorder.overX == 60; }));
        source.Drop(target);
        ASSERT_TRUE(until([&] { return !recorder.drops.empty(); }));
        EXPECT_EQ(files, recorder.drops[0]);
        EXPECT_EQ(60, recorder.x);
        EXPECT_EQ(70, recorder.y);
        ASSERT_TRUE(until([&] {
            return std::any_of(replies.begin(), replies.end(), [&](const XClientMessageEvent& m) {
                return m.message_type == source.A(XdndSource::kFinished);
            });
        }));
        EXPECT_EQ(1, recorder.lefts);

        // Something that is no file list is reported as such while it moves.
        const Atom other = XInternAtom(source.display, "text/plain", False);
        source.Enter(target, other);
        source.Position(target, 20, 30);
        ASSERT_TRUE(until([&] { return recorder.overX == 20 && recorder.overs.back().empty(); }));
        EXPECT_TRUE(recorder.overs.back().empty());
        source.Leave(target);
        ASSERT_TRUE(until([&] { return recorder.lefts == 2; }));
        window.Close();
    }
    unsetenv("DISPLAY");
}

// A drop target of the test's own: a window that takes drops, accepts URI lists, asks for the
// selection on the drop and records what it got.
struct Target {
    Target(const std::string& name, int x, int y) : display(XOpenDisplay(name.c_str())) {
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 200, 200, 0, 0, 0);
        for (const char* atom :
             {"XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished", "XdndSelection",
              "text/uri-list", "XdndActionCopy", "XdndAware", "XdndLeave", "TARGET_DATA"})
            atoms.push_back(XInternAtom(display, atom, False));
        const Atom version = 5;
        XChangeProperty(display, window, A(8), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~Target() {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    Atom A(int i) const { return atoms[size_t(i)]; }
    void Reply(Window to, Atom type, long l1, long l2, long l4) {
        SendXdndMessage(display, window, to, type, {l1, l2, 0, l4});
    }
    void Pump() {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ClientMessage) {
                const XClientMessageEvent& m = event.xclient;
                const auto source = Window(m.data.l[0]);
                received.push_back(m.message_type);
                if (m.message_type == A(0))
                    offered = Atom(m.data.l[2]);
                else if (m.message_type == A(1))
                    Reply(source, A(2), 1, 0, long(A(7)));
                else if (m.message_type == A(3))
                    XConvertSelection(display, A(5), A(6), A(10), window, Time(m.data.l[2]));
                from = source;
            } else if (event.type == SelectionNotify && event.xselection.property != None) {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                XGetWindowProperty(display, window, A(10), 0, 4096, True, AnyPropertyType, &type, &format,
                                   &count, &after, &data);
                if (data != nullptr) {
                    dropped = DecodeUriList(reinterpret_cast<const char*>(data), count);
                    XFree(data);
                }
                Reply(from, A(4), 1, long(A(7)), 0);
            }
        }
    }
    Display* display = nullptr;
    Window window = 0;
    Window from = 0;
    Atom offered = 0;
    std::vector<Atom> atoms;
    std::vector<Atom> received;
    std::vector<std::string> dropped;
};

TEST(NativeWindowX11Drop, FilesDraggedOutReachAnotherProgramsWindowAsAUriList) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.Display().c_str(), 1);
    {
        NativeWindowX11 window;
        NativeWindowEvents events;
        NativeWindowSpec spec;
        spec.frame = NativeRect{0, 0, 100, 100};
        ASSERT_TRUE(window.Open(spec, &events));
        window.Show(true);
        Target target(server.Display(), 300, 0);
        ASSERT_NE(nullptr, target.display);
        const auto until = [&](const std::function<bool()>& done) {
            for (int round = 0; round < 500 && !done(); ++round) {
                window.WaitAndDispatch(-1, 10'000);
                target.Pump();
            }
            return done();
        };
        const std::vector<std::string> files = {"/music/A Song.mid"};
        // Over nothing that takes drops: no target.
        window.DragOutMove(250, 50, files);
        EXPECT_EQ(0u, window.DragOutTarget());
        // Over the other program's window: it is told, says it takes the list, and the drop gets it.
        window.DragOutMove(350, 50, files);
        EXPECT_EQ(target.window, Window(window.DragOutTarget()));
        ASSERT_TRUE(until([&] { return window.DragOutAccepted(); }));
        EXPECT_EQ(target.A(6), target.offered);
        window.DragOutDrop();
        ASSERT_TRUE(until([&] { return window.DragOutTarget() == 0; }));
        EXPECT_EQ(files, target.dropped);

        // Taken back over this program before the release: the other window is left, gets nothing.
        target.received.clear();
        target.dropped.clear();
        window.DragOutMove(360, 60, files);
        ASSERT_TRUE(until([&] { return window.DragOutAccepted(); }));
        window.DragOutLeave();
        ASSERT_TRUE(until([&] {
            return std::find(target.received.begin(), target.received.end(), target.A(9)) !=
                   target.received.end();
        }));
        EXPECT_EQ(0u, window.DragOutTarget());
        EXPECT_TRUE(target.dropped.empty());
        window.Close();
    }
    unsetenv("DISPLAY");
}

} // namespace
