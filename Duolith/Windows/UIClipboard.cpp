/*
 * Copies text to a system clipboard and pastes from it, turning the clipboard's callback into a
 * blocking call. PasteText sends a request and sleeps until the reply, a clock change or the
 * deadline wakes it.
 */
#include "Duolith/Windows/UIClipboard.h"

#include "CORVEX/UtilityKit/CxClock.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

bool UIClipboard::CopyText(Clipboard::Selection selection, const std::string& text) {
    Clipboard* clipboard = Clipboard::Current();
    if (clipboard == nullptr)
        return false;
    clipboard->Own(selection, text);
    return true;
}

bool UIClipboard::PasteText(Clipboard::Selection selection, std::string* text) {
    Clipboard* clipboard = Clipboard::Current();
    if (clipboard == nullptr)
        return false;
    struct Answer {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool found = false;
        std::string text;
    };
    // Shared with the reply, which may come on the clipboard's thread after the wait has given up.
    auto answer = std::make_shared<Answer>();
    const int64 deadline = SystemTime() + kPasteWait;
    // A manual clock moved past the deadline wakes the wait.
    const int32 hook = CxClock::AddChangeHook([answer] {
        // Holding the lock while notifying keeps the wake-up from falling between the waiter's
        // look at the clock and its sleep, where it would be lost.
        std::lock_guard guard(answer->mutex);
        answer->changed.notify_all();
    });
    const uint64_t request = clipboard->Request(selection, [answer](bool found, const std::string& reply) {
        std::lock_guard guard(answer->mutex);
        answer->done = true;
        answer->found = found;
        answer->text = reply;
        answer->changed.notify_all();
    });
    bool answered = false;
    bool found = false;
    {
        std::unique_lock guard(answer->mutex);
        // Each wake-up checks the reply and the clock again, since a clock change or a spurious
        // wake-up also ends a wait. A result of 0 means the deadline has passed, a negative one
        // means sleeping until notified, and a positive one is the real time to sleep in
        // microseconds.
        while (!answer->done) {
            const int64 wait = CxClock::Current().RealWaitUntil(deadline);
            if (wait == 0)
                break;
            if (wait < 0)
                answer->changed.wait(guard);
            else
                answer->changed.wait_for(guard, std::chrono::microseconds(wait));
        }
        answered = answer->done;
        found = answered && answer->found;
        // The caller's string is left untouched unless text was found.
        if (found && text != nullptr)
            *text = answer->text;
    }
    CxClock::RemoveChangeHook(hook);
    if (!answered)
        clipboard->Cancel(request);
    return found;
}
