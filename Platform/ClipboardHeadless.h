#pragma once
// The clipboards of the headless system: texts in memory that tests set and read. Requests are answered
// at once on the asking thread, unless the test holds the answers back to see what a slow owner does.

#include "Platform/Clipboard.h"

#include <deque>
#include <mutex>

class ClipboardHeadless : public Clipboard {
public:
    void Own(Selection selection, const std::string& text) override;
    uint64_t Request(Selection selection, Reply reply) override;
    void Cancel(uint64_t request) override;

    // What another program would have copied.
    void SetText(Selection selection, const std::string& text);
    // Nobody owns the selection.
    void Clear(Selection selection);
    std::string Text(Selection selection) const;
    bool HasText(Selection selection) const;
    // How often the selection was owned by the program.
    int32_t OwnCount(Selection selection) const;

    // While held, requests wait; releasing answers them in order.
    void HoldReplies(bool hold);
    int32_t PendingRequests() const;

    // The headless clipboard, when it is the current one; else null.
    static ClipboardHeadless* Instance();

private:
    struct Pending {
        uint64_t id;
        Selection selection;
        Reply reply;
    };
    void Answer(Selection selection, const Reply& reply);

    mutable std::mutex mMutex;
    std::string mTexts[2];
    bool mOwned[2] = {false, false};
    int32_t mOwnCounts[2] = {0, 0};
    bool mHold = false;
    std::deque<Pending> mPending;
    uint64_t mNextId = 1;
};
