/*
 * Runs a selection owner on a private X connection. Public calls queue commands under the mutex
 * and write to an eventfd; the clipboard thread wakes, runs the commands, then handles X events. A
 * request for another program's text moves from the command list to the pending list, is sent as a
 * selection conversion, and is answered when the matching SelectionNotify arrives. The display,
 * the atoms and the owned texts belong to that thread alone, so they need no lock.
 */
#include "Platform/ClipboardX11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Longest text a reply is read up to; far more than one line of text takes.
constexpr long kMaxReplyWords = 64 * 1024;
// Properties replies are received in; a request takes the one of its id, so a late reply to a cancelled
// request cannot be taken for a newer one's.
constexpr int kReplyProperties = 8;

// Latin-1 bytes equal the first 256 code points, so one from 0x80 up becomes two UTF-8 bytes: 0xE9
// gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
std::string Latin1ToUtf8(const unsigned char* data, size_t size) {
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Characters beyond Latin-1 become '?'; malformed bytes are dropped.
std::string Utf8ToLatin1(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the sequence length. A stray continuation byte gets 0,
        // and it or a sequence cut off by the end of the text is skipped one byte at a time.
        int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + size_t(length) > text.size()) {
            ++i;
            continue;
        }
        // Lead bytes up to 0xC3 reach no further than U+00FF: 0xC3 0xA9 gives (3 << 6) | 0x29 =
        // 0xE9. From 0xC4 on the character does not fit one byte.
        if (length == 1)
            out.push_back(char(c));
        else if (length == 2 && c <= 0xC3)
            out.push_back(char(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F)));
        else
            out.push_back('?');
        i += size_t(length);
    }
    return out;
}

} // namespace

struct ClipboardX11::State {
    // An own command uses the selection and text, a request the selection, id and reply; quit uses
    // none of them.
    struct Command {
        enum Kind { kOwn, kRequest, kQuit } kind;
        Selection selection;
        std::string text;
        uint64_t id;
        Reply reply;
    };
    // A request sent to another owner and not yet answered. The target starts as UTF8_STRING and
    // turns to STRING when the owner refuses the first, so it also records which attempt is
    // running.
    struct Pending {
        uint64_t id;
        Selection selection;
        Atom property;
        Atom target;
        Reply reply;
    };

    mutable std::mutex mutex;
    std::condition_variable started;
    std::deque<Command> commands; // guarded by mutex
    std::vector<Pending> pending; // guarded by mutex
    // Requests cancelled while the thread held them between the command list and the pending list.
    std::vector<uint64_t> cancelled; // guarded by mutex
    // Atomic because OwnerWindow and IsRunning read these two without taking the mutex.
    std::atomic<unsigned long> window{0};
    std::atomic<bool> running{false};
    // Stays set even when no display could be opened, so a failed start is not tried again. Ready
    // means the attempt is over, whether or not it succeeded.
    bool startAttempted = false; // guarded by mutex
    bool ready = false;          // guarded by mutex
    uint64_t nextId = 1;         // guarded by mutex
    // An eventfd that callers write to so the thread leaves its poll, which otherwise watches just
    // the X connection.
    int wake = -1;
    std::thread thread;

    // Clipboard thread only.
    Display* display = nullptr;
    Atom selections[2] = {0, 0};
    Atom utf8 = 0, targets = 0, properties[kReplyProperties] = {};
    std::string owned[2];
    bool owns[2] = {false, false};
};

ClipboardX11::ClipboardX11() : mState(std::make_unique<State>()) {
    mState->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// The thread must be joined before the eventfd is closed, because it polls and reads that
// descriptor until it sees the quit command. If the clipboard was never used there is no thread to
// join.
ClipboardX11::~ClipboardX11() {
    State& s = *mState;
    {
        std::lock_guard guard(s.mutex);
        s.commands.push_back(State::Command{State::Command::kQuit, Selection::kClipboard, {}, 0, {}});
    }
    const uint64_t one = 1;
    if (s.wake >= 0 && write(s.wake, &one, sizeof one) < 0) {
        // A full counter already wakes the thread.
    }
    if (s.thread.joinable())
        s.thread.join();
    if (s.wake >= 0)
        close(s.wake);
}

// The first caller creates the thread; callers arriving meanwhile wait for the same result. The
// wait gives up the mutex, which the thread needs in order to set ready.
void ClipboardX11::Start() {
    State& s = *mState;
    std::unique_lock guard(s.mutex);
    if (s.startAttempted) {
        s.started.wait(guard, [&s] { return s.ready; });
        return;
    }
    s.startAttempted = true;
    s.thread = std::thread([this] { ThreadMain(); });
    s.started.wait(guard, [&s] { return s.ready; });
}

void ClipboardX11::Own(Selection selection, const std::string& text) {
    Start();
    State& s = *mState;
    {
        std::lock_guard guard(s.mutex);
        // Tested under the mutex because the thread clears the flag under it too: a command is not
        // queued once the thread has declared itself finished.
        if (!s.running)
            return;
        s.commands.push_back(State::Command{State::Command::kOwn, selection, text, 0, {}});
    }
    // Written after the command is queued, so the thread finds the command when this wakes it.
    const uint64_t one = 1;
    if (write(s.wake, &one, sizeof one) < 0) {
        // A full counter already wakes the thread.
    }
}

uint64_t ClipboardX11::Request(Selection selection, Reply reply) {
    Start();
    State& s = *mState;
    uint64_t id = 0;
    bool queued = false;
    {
        std::lock_guard guard(s.mutex);
        id = s.nextId++;
        if (s.running) {
            s.commands.push_back(
                State::Command{State::Command::kRequest, selection, {}, id, std::move(reply)});
            queued = true;
        }
    }
    // Without a running thread the reply comes here, on the calling thread, before the id is
    // returned. It runs outside the mutex, so it may call the clipboard again.
    if (!queued) {
        if (reply)
            reply(false, {});
        return id;
    }
    const uint64_t one = 1;
    if (write(s.wake, &one, sizeof one) < 0) {
        // A full counter already wakes the thread.
    }
    return id;
}

void ClipboardX11::Cancel(uint64_t request) {
    State& s = *mState;
    std::lock_guard guard(s.mutex);
    s.pending.erase(std::remove_if(s.pending.begin(), s.pending.end(),
                                   [request](const State::Pending& p) { return p.id == request; }),
                    s.pending.end());
    bool found = false;
    for (State::Command& command : s.commands) {
        if (command.kind == State::Command::kRequest && command.id == request) {
            // The command stays in the queue without a reply, and the thread skips requests whose
            // reply is empty.
            command.reply = nullptr;
            found = true;
        }
    }
    // Not queued: the thread may be holding it right now. Kept short, since a request answered
    // already leaves its id here.
    if (!found) {
        constexpr size_t kMaxCancelled = 64;
        // At 64 entries the oldest id makes room, so ids that no request will ever collect cannot
        // pile up.
        if (s.cancelled.size() >= kMaxCancelled)
            s.cancelled.erase(s.cancelled.begin());
        s.cancelled.push_back(request);
    }
}

unsigned long ClipboardX11::OwnerWindow() const {
    return mState->window.load();
}

bool ClipboardX11::IsRunning() const {
    return mState->running.load();
}

void ClipboardX11::ThreadMain() {
    State& s = *mState;
    // True (and forgotten) when the request was cancelled while this thread held it; the mutex is held.
    auto TakeCancelledLocked = [](State& state, uint64_t id) {
        const auto found = std::find(state.cancelled.begin(), state.cancelled.end(), id);
        if (found == state.cancelled.end())
            return false;
        state.cancelled.erase(found);
        return true;
    };
    // For callers not holding the mutex. Code that already holds it must use the locked form, as
    // the mutex is not recursive.
    auto TakeCancelled = [&TakeCancelledLocked](State& state, uint64_t id) {
        std::lock_guard guard(state.mutex);
        return TakeCancelledLocked(state, id);
    };
    pthread_setname_np(pthread_self(), "clipboard");
    XInitThreads();
    s.display = XOpenDisplay(nullptr);
    Window window = 0;
    if (s.display != nullptr) {
        // A window that is never mapped, so nothing shows on screen. It exists because X
        // selections are owned by, and delivered to, a window.
        window = XCreateWindow(s.display, DefaultRootWindow(s.display), -10, -10, 1, 1, 0, CopyFromParent,
                               InputOnly, CopyFromParent, 0, nullptr);
        XSelectInput(s.display, window, PropertyChangeMask);
        s.selections[0] = XInternAtom(s.display, "CLIPBOARD", False);
        s.selections[1] = XA_PRIMARY;
        s.utf8 = XInternAtom(s.display, "UTF8_STRING", False);
        s.targets = XInternAtom(s.display, "TARGETS", False);
        for (int i = 0; i < kReplyProperties; ++i) {
            const std::string name = "VELLATONE_SELECTION_" + std::to_string(i);
            s.properties[i] = XInternAtom(s.display, name.c_str(), False);
        }
        XFlush(s.display);
        s.window.store(window);
    }
    {
        // Ready is set even when the display failed to open, or callers in Start would wait
        // forever; running tells them which case it was.
        std::lock_guard guard(s.mutex);
        s.running.store(s.display != nullptr);
        s.ready = true;
    }
    s.started.notify_all();
    if (s.display == nullptr)
        return;

    auto index = [&s](Atom selection) { return selection == s.selections[1] ? 1 : 0; };
    auto answerPending = [&s](size_t position, bool found, const std::string& text) {
        // The entry leaves the list before its reply is called, so a request is answered at most
        // once. The call itself happens outside the mutex, which lets the reply make a new
        // request.
        Reply reply;
        {
            std::lock_guard guard(s.mutex);
            if (position >= s.pending.size())
                return;
            reply = std::move(s.pending[position].reply);
            s.pending.erase(s.pending.begin() + long(position));
        }
        if (reply)
            reply(found, text);
    };

    bool running = true;
    while (running) {
        // Events Xlib has already read from the socket no longer make it readable, so polling with
        // some still queued could sleep over them.
        if (XPending(s.display) == 0) {
            pollfd descriptors[2] = {{ConnectionNumber(s.display), POLLIN, 0}, {s.wake, POLLIN, 0}};
            poll(descriptors, 2, -1);
        }
        uint64_t drained = 0;
        // Drained before the command list is taken: a command queued after the swap sets the
        // counter again and ends the next poll. In the reverse order its signal could be swallowed
        // and the command left waiting. The descriptor is non-blocking, so an X event alone does
        // not stall here.
        if (read(s.wake, &drained, sizeof drained) < 0) {
            // Nothing signalled: the commands are looked at anyway.
        }
        std::deque<State::Command> commands;
        {
            std::lock_guard guard(s.mutex);
            // Taking the whole list keeps the mutex free during the server round trips and replies
            // below.
            commands.swap(s.commands);
        }
        for (State::Command& command : commands) {
            const int i = command.selection == Selection::kPrimary ? 1 : 0;
            if (command.kind == State::Command::kQuit) {
                // Commands already taken in this batch still run; the event loop below is then
                // skipped and the thread ends.
                running = false;
            } else if (command.kind == State::Command::kOwn) {
                XSetSelectionOwner(s.display, s.selections[i], window, CurrentTime);
                // XSetSelectionOwner reports no failure, so the server is asked who owns the
                // selection now. The text is kept just when that is our window.
                s.owns[i] = XGetSelectionOwner(s.display, s.selections[i]) == window;
                s.owned[i] = s.owns[i] ? command.text : std::string();
            } else if (command.reply && !TakeCancelled(s, command.id)) {
                const Window owner = XGetSelectionOwner(s.display, s.selections[i]);
                // With no owner there is nobody to convert the selection, so the answer is given
                // at once.
                if (owner == None) {
                    command.reply(false, {});
                } else if (owner == window) {
                    // Our own text: no need to go through the server.
                    command.reply(s.owns[i], s.owned[i]);
                } else {
                    // Ids 1 and 9 both use property 1, since 9 % 8 = 1; requests fewer than eight
                    // ids apart get different ones.
                    const Atom property = s.properties[command.id % kReplyProperties];
                    {
                        // Checked again because Cancel may have run during the round trip for the
                        // owner. Check and insertion share one lock, so a cancel either left its
                        // id to be found here or finds the entry in the pending list.
                        std::lock_guard guard(s.mutex);
                        if (!TakeCancelledLocked(s, command.id))
                            s.pending.push_back(State::Pending{command.id, command.selection, property,
                                                               s.utf8, std::move(command.reply)});
                    }
                    XConvertSelection(s.display, s.selections[i], s.utf8, property, window, CurrentTime);
                }
            }
        }
        XFlush(s.display);
        while (running && XPending(s.display) > 0) {
            XEvent event;
            XNextEvent(s.display, &event);
            if (event.type == SelectionClear) {
                // Another client has taken the selection over, so our copy of the text is no
                // longer its content.
                const int i = index(event.xselectionclear.selection);
                s.owns[i] = false;
                s.owned[i].clear();
            } else if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                const int i = index(request.selection);
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = request.requestor;
                reply.selection = request.selection;
                reply.target = request.target;
                reply.time = request.time;
                // None tells the requestor that the conversion was refused. It stays so unless one
                // of the branches below has stored the data.
                reply.property = None;
                // Old clients name no property: the target then stands for it.
                const Atom property = request.property != None ? request.property : request.target;
                if (s.owns[i] && request.target == s.targets) {
                    // Xlib takes 32-bit property items as an array of longs, which is what Atom
                    // is, so the array can be passed as it stands.
                    const Atom offered[3] = {s.targets, s.utf8, XA_STRING};
                    XChangeProperty(s.display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(offered), 3);
                    reply.property = property;
                } else if (s.owns[i] && (request.target == s.utf8 || request.target == XA_STRING)) {
                    // The STRING target is Latin-1 by convention, so the text is converted for it;
                    // UTF8_STRING gets the bytes unchanged.
                    const std::string text = request.target == s.utf8 ? s.owned[i] : Utf8ToLatin1(s.owned[i]);
                    XChangeProperty(s.display, request.requestor, property, request.target, 8,
                                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                                    int(text.size()));
                    reply.property = property;
                }
                // Sent after the property has been written, because the requestor reads it as soon
                // as this event arrives.
                XSendEvent(s.display, request.requestor, False, NoEventMask,
                           reinterpret_cast<XEvent*>(&reply));
            } else if (event.type == SelectionNotify) {
                const XSelectionEvent& notify = event.xselection;
                size_t position = 0;
                State::Pending found{};
                bool known = false;
                {
                    std::lock_guard guard(s.mutex);
                    for (; position < s.pending.size(); ++position) {
                        const State::Pending& p = s.pending[position];
                        // A refusal names no property, so it goes to the first pending entry with
                        // the same selection and target. A successful notice must name the entry's
                        // own property as well.
                        if (s.selections[p.selection == Selection::kPrimary ? 1 : 0] == notify.selection &&
                            (p.property == notify.property || notify.property == None) &&
                            p.target == notify.target) {
                            found.property = p.property;
                            found.target = p.target;
                            found.selection = p.selection;
                            known = true;
                            break;
                        }
                    }
                }
                // The request was probably cancelled in the meantime; its late answer is dropped.
                if (!known)
                    continue;
                if (notify.property == None) {
                    if (found.target == s.utf8) {
                        // The owner offers no UTF-8: ask for Latin-1 text instead.
                        {
                            std::lock_guard guard(s.mutex);
                            if (position < s.pending.size())
                                s.pending[position].target = XA_STRING;
                        }
                        // The entry stays pending under the same property with its new target, so
                        // the next notice matches it. If STRING is refused too, the other branch
                        // answers with not found.
                        XConvertSelection(s.display, notify.selection, XA_STRING, found.property, window,
                                          CurrentTime);
                        XFlush(s.display);
                    } else {
                        answerPending(position, false, {});
                    }
                    continue;
                }
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                // The length counts 32-bit units, so 64 * 1024 of them read up to 262,144 bytes.
                // The True argument deletes the property once it has been read to its end, leaving
                // it free for a later request.
                const int status =
                    XGetWindowProperty(s.display, window, notify.property, 0, kMaxReplyWords, True,
                                       AnyPropertyType, &type, &format, &count, &after, &data);
                std::string text;
                // Only 8-bit data typed as one of the two text targets is accepted. A reply of
                // another type, such as INCR, which announces a transfer in pieces, counts as no
                // text.
                bool ok = status == Success && data != nullptr && format == 8 &&
                          (type == s.utf8 || type == XA_STRING);
                if (ok)
                    text = type == XA_STRING ? Latin1ToUtf8(data, count)
                                             : std::string(reinterpret_cast<const char*>(data), count);
                // Xlib allocated the buffer, so it must be released with XFree, after the text has
                // been copied out.
                if (data != nullptr)
                    XFree(data);
                answerPending(position, ok, text);
            }
        }
    }
    {
        // Requests still pending are dropped without a reply, which the promise of at most one
        // reply allows.
        std::lock_guard guard(s.mutex);
        s.running.store(false);
        s.pending.clear();
    }
    // Cleared before the window is destroyed, so OwnerWindow stops giving out the id while it is
    // still valid. Destroying the window also ends its ownership of both selections at the server.
    s.window.store(0);
    XDestroyWindow(s.display, window);
    XCloseDisplay(s.display);
    s.display = nullptr;
}
