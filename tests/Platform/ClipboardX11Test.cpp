// The X clipboards against another program on a private server, which this test plays with a connection
// of its own.
#include "Platform/ClipboardX11.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Another program: a window on a connection of its own, asking for selections or owning one.
struct OtherProgram {
    // When the connection fails, display stays null and the window and atoms keep their zero
    // values, so a test has to check display before it calls any other method.
    explicit OtherProgram(const std::string& name) {
        display = XOpenDisplay(name.c_str());
        if (display == nullptr)
            return;
        // The window is never mapped. It exists only to receive converted data in its property and
        // to stand as the owner of a selection.
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        clipboard = XInternAtom(display, "CLIPBOARD", False);
        utf8 = XInternAtom(display, "UTF8_STRING", False);
        targets = XInternAtom(display, "TARGETS", False);
        property = XInternAtom(display, "OTHER_PROGRAM", False);
    }
    ~OtherProgram() {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    // Answers requests for what it owns: only STRING, as old programs do.
    void Serve() {
        // XNextEvent blocks on an empty queue, so XPending is asked first. Serve therefore handles
        // what has already arrived and returns, and has to be called again and again while a
        // request is expected.
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // Serve and Read drain the same queue and each drops what it isn't looking for. Serve
            // would swallow the SelectionNotify that Read waits for, and Read would swallow a
            // request, so the two must not be mixed while either kind of event is outstanding.
            if (event.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            // None tells the requestor that the conversion was refused. It stays that way for
            // every target but STRING, and the reply is still sent, so the requestor needn't wait
            // for a timeout.
            reply.property = None;
            if (request.target == XA_STRING) {
                // The bytes go into the requestor's property before the notification is sent on
                // the same connection, so they are in place when the requestor hears of them.
                // Format 8 makes the length a count of bytes.
                XChangeProperty(display, request.requestor, request.property, XA_STRING, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(owned.data()), int(owned.size()));
                reply.property = request.property;
            }
            // Refused requests count as well, which is how the test sees both steps of a fallback.
            ++requests;
            XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(display);
        }
    }
    // The selection converted to the target; false when the owner refused it or nothing came in time.
    bool Read(Atom selection, Atom target, std::string* text, Atom* type = nullptr) {
        // The owner's answer lands in the property on this program's window, and a SelectionNotify
        // then says whether it is there. The flush is needed because the loop below may only look
        // at the queue and sleep.
        XConvertSelection(display, selection, target, property, window, CurrentTime);
        XFlush(display);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type != SelectionNotify)
                    continue;
                // A refusal, or a selection without an owner, arrives as a notification without a
                // property. It ends the read at once instead of using up the ten seconds.
                if (event.xselection.property == None)
                    return false;
                Atom actual = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                // The length is counted in 32-bit units, so 1 << 16 fetches up to 262144 bytes.
                // True deletes the property once it has been read to its end, so the next Read
                // doesn't find old data there.
                XGetWindowProperty(display, window, property, 0, 1 << 16, True, AnyPropertyType, &actual,
                                   &format, &count, &after, &data);
                if (type != nullptr)
                    *type = actual;
                // Format 32 is taken to be a list of atoms. Xlib hands such items over as longs, 8
                // bytes each on a 64-bit system, which is why the data is walked as Atom and not
                // as uint32_t. Each name is followed by a space, the last one too.
                if (format == 32 && data != nullptr) {
                    text->clear();
                    for (unsigned long i = 0; i < count; ++i) {
                        char* name = XGetAtomName(display, reinterpret_cast<Atom*>(data)[i]);
                        *text += std::string(name) + " ";
                        XFree(name);
                    }
                } else {
                    text->assign(reinterpret_cast<char*>(data), count);
                }
                if (data != nullptr)
                    XFree(data);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    Display* display = nullptr;
    Window window = 0;
    Atom clipboard = 0, utf8 = 0, targets = 0, property = 0;
    std::string owned;
    int requests = 0;
};

// Collects one reply, which may come on another thread than the one polling Done. The callable
// holds a pointer to this object, so the Answer has to live until the reply has run or can no
// longer come.
struct Answer {
    std::mutex mutex;
    bool done = false;
    bool found = false;
    std::string text;
    Clipboard::Reply Reply() {
        return [this](bool ok, const std::string& reply) {
            // All three fields change under one lock. Once Done has returned true, found and text
            // are complete, and the test reads them without locking.
            std::lock_guard guard(mutex);
            done = true;
            found = ok;
            text = reply;
        };
    }
    bool Done() {
        std::lock_guard guard(mutex);
        return done;
    }
};

// Serves the other program's requests until the answer has come (at most ten seconds).
bool PumpUntilDone(OtherProgram& other, Answer& answer) {
    // The other program has no thread of its own, so its requests are answered only while this
    // loop runs. Asserting on the result keeps a test from reading an Answer that was never
    // filled.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!answer.Done() && std::chrono::steady_clock::now() < end) {
        other.Serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return answer.Done();
}

TEST(ClipboardX11, ServesItsTextAsUtf8AndLatin1AndReadsAnOldProgramsLatin1) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    // DISPLAY names the private server before the clipboard is built. The inner block destroys the
    // clipboard before the variable is removed and the server goes away.
    setenv("DISPLAY", server.Display().c_str(), 1);
    OtherProgram other(server.Display());
    ASSERT_NE(nullptr, other.display);
    {
        ClipboardX11 clipboard;
        // The text holds an é, which Latin-1 has, and a note, which it lacks, so one string covers
        // both cases of the conversion.
        clipboard.Own(Clipboard::Selection::kClipboard, "Caf\xC3\xA9 \xE2\x99\xAA");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Ownership is polled from the other connection, since it need not be visible there the
        // moment Own returns. Reading earlier could find no owner and fail.
        while (XGetSelectionOwner(other.display, other.clipboard) != Window(clipboard.OwnerWindow()) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(Window(clipboard.OwnerWindow()), XGetSelectionOwner(other.display, other.clipboard));

        std::string text;
        // Read keeps this thread busy until the answer comes, so the clipboard has to serve
        // requests without any help from the test thread.
        ASSERT_TRUE(other.Read(other.clipboard, other.targets, &text));
        EXPECT_EQ("TARGETS UTF8_STRING STRING ", text);
        Atom type = None;
        ASSERT_TRUE(other.Read(other.clipboard, other.utf8, &text, &type));
        EXPECT_EQ("Caf\xC3\xA9 \xE2\x99\xAA", text);
        EXPECT_EQ(other.utf8, type);
        // Latin-1 has no note sign: it becomes '?'.
        ASSERT_TRUE(other.Read(other.clipboard, XA_STRING, &text, &type));
        // Nine bytes of UTF-8 become six of Latin-1: the two bytes of é turn into E9 and the three
        // of the note into a single '?'.
        EXPECT_EQ("Caf\xE9 ?", text);
        EXPECT_EQ(Atom(XA_STRING), type);
        EXPECT_FALSE(other.Read(other.clipboard, XInternAtom(other.display, "image/png", False), &text));
        // PRIMARY was never owned: nobody answers for it.
        Answer primary;
        clipboard.Request(Clipboard::Selection::kPrimary, primary.Reply());
        ASSERT_TRUE(PumpUntilDone(other, primary));
        EXPECT_FALSE(primary.found);

        // The other program takes the clipboard, offering only Latin-1: the request falls back to it.
        other.owned = "Caf\xE9";
        XSetSelectionOwner(other.display, other.clipboard, other.window, CurrentTime);
        // The sync waits until the server has handled the change of owner. The clipboard asks over
        // another connection, and without this its request could overtake the change.
        XSync(other.display, False);
        Answer answer;
        clipboard.Request(Clipboard::Selection::kClipboard, answer.Reply());
        ASSERT_TRUE(PumpUntilDone(other, answer));
        EXPECT_TRUE(answer.found);
        EXPECT_EQ("Caf\xC3\xA9", answer.text);
        EXPECT_EQ(2, other.requests); // UTF8_STRING refused, then STRING

        // A request cancelled before its answer never hears it.
        Answer cancelled;
        const uint64_t id = clipboard.Request(Clipboard::Selection::kClipboard, cancelled.Reply());
        clipboard.Cancel(id);
        // Fifty rounds of at least 2 ms keep serving for about 100 ms, so an answer that slipped
        // past Cancel would have had time to show up.
        for (int round = 0; round < 50; ++round) {
            other.Serve();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(cancelled.Done());
    }
    unsetenv("DISPLAY");
}

} // namespace
