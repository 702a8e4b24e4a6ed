#pragma once
// The system's clipboards for text: CLIPBOARD (copy and paste) and PRIMARY (the last selection, pasted
// with the middle button). Owning one hands the text to the clipboard itself, so it stays available
// after whatever copied it has gone. Asking for one answers once, later or at once, on whichever thread
// the backend answers on.
//
// Any thread may call these. The X backend owns its selections from a hidden window of a thread of its
// own ("clipboard"), started at the first use; the headless backend is a pair of texts in memory.

#include <cstdint>
#include <functional>
#include <string>

class Clipboard {
public:
    enum class Selection { kClipboard = 0, kPrimary = 1 };
    // found is false when nobody owns the selection or the owner gave no text.
    using Reply = std::function<void(bool found, const std::string& text)>;

    virtual ~Clipboard() = default;

    // Makes the text (UTF-8) the selection's content.
    virtual void Own(Selection selection, const std::string& text) = 0;
    // Asks for the selection's content as UTF-8; the reply comes at most once. Returns the request's id.
    virtual uint64_t Request(Selection selection, Reply reply) = 0;
    // Forgets a request: once this returns its reply no longer comes.
    virtual void Cancel(uint64_t request) = 0;

    // The clipboard of the current window system; null without one.
    static Clipboard* Current();
    // Ends the current clipboard (its thread and what it owns), so the next Current looks again (tests
    // that switch the window system).
    static void Reset();
};
