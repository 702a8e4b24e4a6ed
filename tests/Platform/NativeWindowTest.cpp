/*
 * Runs the headless and the X11 window through the same path: open, fill a back buffer, present
 * part of it, then dispatch events to a NativeWindowEvents receiver. Events reach the receiver
 * only inside WaitAndDispatch, on the thread that calls it, so the tests pump until a recorded
 * value appears. The headless window gets its input by injection, also from other threads, and its
 * pixels are read back directly. The X11 window runs on a private server, where a second
 * connection reads the pixels and plays the window manager.
 */
#include "Platform/NativeWindowHeadless.h"
#include "Platform/NativeWindowX11.h"
#include "Platform/ThreadQueue.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// Records what reached the window thread.
struct Recorder : NativeWindowEvents {
    std::atomic<int> closes{0};
    std::atomic<int> buttons{0};
    // Starts at -1 so that a press at x = 0 could be told from no press at all.
    std::atomic<int> lastX{-1};
    std::atomic<int> width{0};
    std::atomic<int> paints{0};
    void NativeCloseRequested() override { ++closes; }
    void NativeButton(int32_t x, int32_t, int32_t, bool down, uint32_t) override {
        if (down) {
            lastX = x;
            ++buttons;
        }
    }
    void NativeSizeChanged(int32_t w, int32_t) override { width = w; }
    void NativePaint(const NativeRect&) override { ++paints; }
};

// Runs WaitAndDispatch until the condition holds or about five seconds of waits went by.
template <typename Condition> bool PumpUntil(NativeWindow& window, Condition condition) {
    // The limit is 500 waits of 10'000 microseconds, 5 seconds in all, and less when events cut
    // the waits short. The condition is tested before each wait, so one that already holds costs
    // nothing, and once more at the end, as the last wait may have fulfilled it.
    for (int round = 0; round < 500 && !condition(); ++round)
        window.WaitAndDispatch(-1, 10'000);
    return condition();
}

TEST(NativeWindowTest, HeadlessWindowDeliversInjectedInputOnItsThreadAndPresentsRectangles) {
    NativeWindowHeadless window;
    Recorder recorder;
    NativeWindowSpec spec;
    spec.title = "Panels";
    spec.frame = NativeRect{10, 20, 64, 48};
    ASSERT_TRUE(window.Open(spec, &recorder));
    EXPECT_EQ(NativeWindowHeadless::OpenWindows().back(), &window);
    // The buffer is larger than the 64 x 48 client area, so its rows are 100 pixels long and not
    // 64.
    uint32_t* pixels = window.AllocateBackBuffer(100, 80);
    ASSERT_NE(pixels, nullptr);
    // Each pixel encodes its own position, y in the second byte and x in the lowest. At (31, 47)
    // that is 2F and 1F, hence 0xFF002F1F, so a wrong offset or row length would show in the
    // value.
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            pixels[y * 100 + x] = 0xFF000000u | static_cast<uint32_t>(y << 8 | x);
    window.Present(NativeRect{0, 0, 32, 48});
    EXPECT_EQ(window.PresentedPixel(31, 47), 0xFF002F1Fu);
    EXPECT_EQ(window.PresentedPixel(32, 0), 0u) << "outside the presented rectangle";
    window.Present(NativeRect{-5, -5, 500, 500}); // clipped to the client area
    EXPECT_EQ(window.PresentedPixel(63, 47), 0xFF002F3Fu);

    std::thread injector([&] {
        window.InjectButton(7, 8, 1, true, 0);
        window.InjectResize(90, 50);
        window.InjectCloseRequest();
    });
    // The injecting thread has ended before anything is dispatched, so the events have to wait in
    // the window's queue and are delivered by the pump on this thread.
    injector.join();
    ThreadQueue queue;
    // The close request was injected last, so once it has arrived the button and the new size
    // should have been delivered before it.
    EXPECT_TRUE(PumpUntil(window, [&] { return recorder.closes.load() == 1; }));
    EXPECT_EQ(recorder.buttons.load(), 1);
    EXPECT_EQ(recorder.lastX.load(), 7);
    EXPECT_EQ(recorder.width.load(), 90);
    EXPECT_EQ(window.ClientFrame().width, 90);
    // The message is posted before the wait begins, so the descriptor has to be ready already. A
    // true result tells this from running out the one second.
    queue.Post({ThreadQueue::kWake, 0, 0});
    EXPECT_TRUE(window.WaitAndDispatch(queue.WaitDescriptor(), 1'000'000))
        << "the queue's descriptor wakes the wait";
    window.Close();
    EXPECT_TRUE(NativeWindowHeadless::OpenWindows().empty());
}

TEST(NativeWindowTest, HeadlessWindowsHaveTheirOwnIdWhileOpen) {
    NativeWindowHeadless first;
    NativeWindowHeadless second;
    // An id of 0 stands for a window that isn't open. It is checked before Open and again after
    // Close.
    EXPECT_EQ(first.NativeId(), 0u);
    ASSERT_TRUE(first.Open(NativeWindowSpec{}, nullptr));
    ASSERT_TRUE(second.Open(NativeWindowSpec{}, nullptr));
    EXPECT_NE(first.NativeId(), 0u);
    EXPECT_NE(first.NativeId(), second.NativeId());
    first.Close();
    EXPECT_EQ(first.NativeId(), 0u);
}

// A double click whose second press closes the window (a file chosen): the whole sequence goes in with
// one call, so the release after the closing press goes with the window instead of reaching a freed one.
TEST(NativeWindowTest, HeadlessClickSequenceEndsWithTheWindowAClickClosed) {
    struct ClosingOnSecondPress : NativeWindowEvents {
        NativeWindowHeadless* window = nullptr;
        int presses = 0, releases = 0, moves = 0;
        void NativeMotion(int32_t, int32_t, uint32_t) override { ++moves; }
        void NativeButton(int32_t, int32_t, int32_t, bool down, uint32_t) override {
            down ? ++presses : ++releases;
            // The test for down matters: presses is still 2 when a second release comes, and
            // without it that release would close the window again.
            if (presses == 2 && down)
                window->Close();
        }
    } events;
    NativeWindowHeadless window;
    events.window = &window;
    ASSERT_TRUE(window.Open(NativeWindowSpec{}, &events));
    // Kept from while the window is open, because NativeId gives 0 after the close and the later
    // lookup needs the old id.
    const uint64_t id = window.NativeId();
    bool held = false;
    EXPECT_TRUE(NativeWindowHeadless::WithOpenWindow(
        id, [&](NativeWindowHeadless& open) { held = &open == &window; }));
    EXPECT_TRUE(held);
    std::thread([&] { window.InjectClicks(12, 9, 1, 2, 0); }).join();
    EXPECT_EQ(window.PendingEvents(), 5) << "a move and two clicks, queued together";
    // A single call with no waiting time works through the queue. The move, press, release and
    // second press are delivered; that press closes the window from inside its own handler, and
    // the fifth event is dropped.
    window.WaitAndDispatch(-1, 0);
    EXPECT_EQ(events.moves, 1);
    EXPECT_EQ(events.presses, 2);
    EXPECT_EQ(events.releases, 1) << "the closing press took its release with the window";
    EXPECT_EQ(window.PendingEvents(), 0);
    EXPECT_FALSE(NativeWindowHeadless::WithOpenWindow(id, [](NativeWindowHeadless&) { ADD_FAILURE(); }));
    window.InjectClicks(12, 9, 1, 1, 0);
    EXPECT_EQ(window.PendingEvents(), 0) << "a closed window takes nothing";
    int32_t x = 0, y = 0;
    // Starts at 1 so that the 0 expected below has to come from QueryPointer, which still answers
    // after the window is closed.
    uint32_t buttons = 1;
    window.QueryPointer(&x, &y, &buttons);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(buttons, 0u) << "the pointer is where the sequence left it, every button up";
}

TEST(NativeWindowTest, HeadlessBackBufferRefusesImpossibleSizes) {
    NativeWindowHeadless window;
    ASSERT_TRUE(window.Open(NativeWindowSpec{}, nullptr));
    EXPECT_EQ(window.AllocateBackBuffer(0, 10), nullptr);
    // 100000 * 100000 is 10 billion pixels, more than a 32-bit count can hold, so the size has to
    // be judged in wider arithmetic or by a limit on each side.
    EXPECT_EQ(window.AllocateBackBuffer(100000, 100000), nullptr);
}

// Reads the window's pixels back from the server through a connection of the test's own.
uint32_t ServerPixel(Display* display, unsigned long window, int x, int y) {
    XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr)
        return 0;
    // The top byte of a pixel from the server need not carry alpha, so it is forced to FF to match
    // the buffer's colours. This also keeps a real pixel from being 0, which stands for a failed
    // read.
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) | 0xFF000000u;
    XDestroyImage(image);
    return pixel;
}

// The parameter is true when shared memory is switched off, so the same test covers both ways of
// presenting.
class NativeWindowX11Test : public ::testing::TestWithParam<bool> {};

TEST_P(NativeWindowX11Test, WindowShowsTheBackBufferAndReportsTheCloseRequest) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    setenv("DISPLAY", server.Display().c_str(), 1);
    // The variable is set or removed before the window opens. Removing it matters too, as a value
    // inherited from the caller would otherwise decide the shared memory case.
    if (GetParam())
        setenv("VELLATONE_X11_NO_SHM", "1", 1);
    else
        unsetenv("VELLATONE_X11_NO_SHM");
    ASSERT_TRUE(NativeWindowX11::DisplayReachable());
    {
        NativeWindowX11 window;
        Recorder recorder;
        NativeWindowSpec spec;
        spec.title = "Panels";
        spec.frame = NativeRect{0, 0, 120, 90};
        ASSERT_TRUE(window.Open(spec, &recorder));
        EXPECT_NE(window.NativeId(), 0u);
        EXPECT_EQ(window.NativeId(), window.WindowId());
        uint32_t* pixels = window.AllocateBackBuffer(200, 150);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(window.UsesSharedMemory(), !GetParam());
        // The colour changes at x = 60, so the probes at x = 10 and x = 100 fall on either side
        // and show that the picture isn't one flat fill.
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x)
                pixels[y * 200 + x] = x < 60 ? 0xFF3A3A3Au : 0xFF089EFDu;
        window.Show(true);
        // An X server discards what is drawn into a window that isn't visible yet, so presenting
        // has to wait for the first paint event.
        ASSERT_TRUE(PumpUntil(window, [&] { return recorder.paints.load() > 0; }))
            << "no expose after mapping";
        window.Present(NativeRect{0, 0, 120, 90});

        Display* probe = XOpenDisplay(server.Display().c_str());
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(ServerPixel(probe, window.WindowId(), 10, 10), 0xFF3A3A3Au);
        EXPECT_EQ(ServerPixel(probe, window.WindowId(), 100, 80), 0xFF089EFDu);

        // What a window manager sends when the user closes the window.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window.WindowId();
        event.xclient.message_type = XInternAtom(probe, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(probe, "WM_DELETE_WINDOW", False));
        // With an empty event mask the server sends the event to the client that created the
        // window, whatever that client has selected.
        XSendEvent(probe, window.WindowId(), False, NoEventMask, &event);
        XFlush(probe);
        EXPECT_TRUE(PumpUntil(window, [&] { return recorder.closes.load() == 1; }));

        window.Resize(150, 100);
        // The new width is reported through NativeSizeChanged, so it shows up only after events
        // have been dispatched and not when Resize returns.
        EXPECT_TRUE(PumpUntil(window, [&] { return recorder.width.load() == 150; }));
        XCloseDisplay(probe);
        window.Close();
    }
    unsetenv("VELLATONE_X11_NO_SHM");
    unsetenv("DISPLAY");
}

INSTANTIATE_TEST_SUITE_P(Presenting, NativeWindowX11Test, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PutImage" : "SharedMemory"; });

} // namespace
