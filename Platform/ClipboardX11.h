#pragma once
// The X selections CLIPBOARD and PRIMARY, served as UTF8_STRING and STRING by a hidden window that a
// thread of its own ("clipboard") owns from the first use until the clipboard ends. Owning a selection
// keeps a copy of the text there, so other programs (and this one) can paste it after the copying field
// has gone. Replies to requests come on that thread.

#include "Platform/Clipboard.h"

#include <memory>

class ClipboardX11 : public Clipboard {
public:
    ClipboardX11();
    ~ClipboardX11() override;
    ClipboardX11(const ClipboardX11&) = delete;
    ClipboardX11& operator=(const ClipboardX11&) = delete;

    void Own(Selection selection, const std::string& text) override;
    uint64_t Request(Selection selection, Reply reply) override;
    void Cancel(uint64_t request) override;

    // The hidden window's id (0 before the thread has made it), for tests that look at the owner.
    unsigned long OwnerWindow() const;
    // True while the clipboard thread runs.
    bool IsRunning() const;

private:
    struct State;
    void Start();
    void ThreadMain();
    std::unique_ptr<State> mState;
};
