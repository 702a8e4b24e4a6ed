/*
 * Keeps one text, an owned flag and an own count per selection, all under one mutex. A request
 * either answers on the calling thread or, while replies are held, joins a queue that releasing
 * the hold empties.
 */
#include "Platform/ClipboardHeadless.h"

#include <algorithm>

namespace {

size_t Index(Clipboard::Selection selection) {
    return selection == Clipboard::Selection::kPrimary ? 1 : 0;
}

} // namespace

void ClipboardHeadless::Own(Selection selection, const std::string& text) {
    std::lock_guard guard(mMutex);
    mTexts[Index(selection)] = text;
    mOwned[Index(selection)] = true;
    ++mOwnCounts[Index(selection)];
}

// Leaves the own count alone, so tests can tell text planted from outside from text the program
// owned.
void ClipboardHeadless::SetText(Selection selection, const std::string& text) {
    std::lock_guard guard(mMutex);
    mTexts[Index(selection)] = text;
    mOwned[Index(selection)] = true;
}

void ClipboardHeadless::Clear(Selection selection) {
    std::lock_guard guard(mMutex);
    mTexts[Index(selection)].clear();
    mOwned[Index(selection)] = false;
}

std::string ClipboardHeadless::Text(Selection selection) const {
    std::lock_guard guard(mMutex);
    return mTexts[Index(selection)];
}

bool ClipboardHeadless::HasText(Selection selection) const {
    std::lock_guard guard(mMutex);
    return mOwned[Index(selection)];
}

int32_t ClipboardHeadless::OwnCount(Selection selection) const {
    std::lock_guard guard(mMutex);
    return mOwnCounts[Index(selection)];
}

// Copies the state under the lock and calls the reply after it, so a reply may use this clipboard
// again without deadlock.
void ClipboardHeadless::Answer(Selection selection, const Reply& reply) {
    bool found = false;
    std::string text;
    {
        std::lock_guard guard(mMutex);
        found = mOwned[Index(selection)];
        text = mTexts[Index(selection)];
    }
    if (reply)
        reply(found, text);
}

uint64_t ClipboardHeadless::Request(Selection selection, Reply reply) {
    uint64_t id = 0;
    {
        std::lock_guard guard(mMutex);
        id = mNextId++;
        // The hold is tested in the same locked section that queues the request, so a release
        // cannot slip in between and leave it stranded.
        if (mHold) {
            mPending.push_back(Pending{id, selection, std::move(reply)});
            return id;
        }
    }
    Answer(selection, reply);
    return id;
}

void ClipboardHeadless::Cancel(uint64_t request) {
    std::lock_guard guard(mMutex);
    mPending.erase(std::remove_if(mPending.begin(), mPending.end(),
                                  [request](const Pending& pending) { return pending.id == request; }),
                   mPending.end());
}

// Held requests read the selection when they are released, not when they were asked: text set in
// the meantime is what they get.
void ClipboardHeadless::HoldReplies(bool hold) {
    std::deque<Pending> released;
    {
        std::lock_guard guard(mMutex);
        mHold = hold;
        if (!hold)
            released.swap(mPending);
    }
    for (const Pending& pending : released)
        Answer(pending.selection, pending.reply);
}

int32_t ClipboardHeadless::PendingRequests() const {
    std::lock_guard guard(mMutex);
    return int32_t(mPending.size());
}

ClipboardHeadless* ClipboardHeadless::Instance() {
    return dynamic_cast<ClipboardHeadless*>(Clipboard::Current());
}
