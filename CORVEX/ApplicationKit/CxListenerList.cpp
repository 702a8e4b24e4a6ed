#include "CORVEX/ApplicationKit/CxListenerList.h"

#include <algorithm>

CxListenerList::~CxListenerList() {
    Notify(kListDestroyed, 0);
}

void CxListenerList::Add(const void* owner, uint32 mask, int32 selector, bool matchSelector,
                         Callback callback) {
    std::lock_guard guard(mLock);
    for (Listener& listener : mRecords) {
        if (listener.owner == owner && listener.mask == mask &&
            (!matchSelector || listener.selector == selector)) {
            listener.callback = std::move(callback);
            return;
        }
    }
    mRecords.push_back(
        Listener{owner, mask, matchSelector ? selector : kAnySelector, std::move(callback), mNextSerial++});
}

void CxListenerList::Connect(const void* owner, uint32 mask, Callback callback) {
    Add(owner, mask, kAnySelector, false, std::move(callback));
}

void CxListenerList::ConnectWithSelector(const void* owner, uint32 mask, int32 selector, Callback callback) {
    Add(owner, mask, selector, true, std::move(callback));
}

void CxListenerList::Disconnect(const void* owner) {
    std::unique_lock guard(mLock);
    std::erase_if(mRecords, [owner](const Listener& listener) { return listener.owner == owner; });
    // A call this thread is making (the callback disconnecting itself, or a nested notification) cannot
    // be waited for; it ends when this returns to it.
    const std::thread::id self = std::this_thread::get_id();
    mCallEnded.wait(guard, [&] {
        return std::none_of(mCalls.begin(), mCalls.end(),
                            [&](const Call& call) { return call.owner == owner && call.thread != self; });
    });
}

int32 CxListenerList::CountListeners() const {
    std::lock_guard guard(mLock);
    return int32(mRecords.size());
}

void CxListenerList::Deliver(uint32 bits, bool selective, int32 selector, void* data, int32 value) {
    const std::thread::id self = std::this_thread::get_id();
    // Each step looks for the next record after the last one called, so listeners connected by a
    // callback (or by another thread meanwhile) are called too, and those disconnected are not.
    uint64 last = 0;
    for (;;) {
        Callback callback;
        const void* owner = nullptr;
        uint32 matched = 0;
        {
            std::lock_guard guard(mLock);
            const auto next = std::find_if(mRecords.begin(), mRecords.end(), [&](const Listener& listener) {
                return listener.serial > last && (listener.mask & bits) != 0 &&
                       (!selective || listener.selector == kAnySelector || listener.selector == selector);
            });
            if (next == mRecords.end())
                return;
            last = next->serial;
            if (!next->callback)
                continue;
            // A copy, so a callback that disconnects or replaces its own record does not destroy the
            // running function.
            callback = next->callback;
            owner = next->owner;
            matched = next->mask & bits;
            mCalls.push_back(Call{owner, self});
        }
        // The entry goes, and the copy with it, even when the callback throws: a Disconnect waiting for
        // the call returns only once nothing of the owner's callback is left on this thread.
        struct CallEnd {
            CxListenerList& list;
            Callback& callback;
            const void* owner;
            std::thread::id self;
            ~CallEnd() {
                callback = nullptr;
                {
                    std::lock_guard guard(list.mLock);
                    // This thread's newest entry for the owner: a nested call of the same owner ended first.
                    const auto entry =
                        std::find_if(list.mCalls.rbegin(), list.mCalls.rend(), [&](const Call& call) {
                            return call.owner == owner && call.thread == self;
                        });
                    list.mCalls.erase(std::next(entry).base());
                }
                list.mCallEnded.notify_all();
            }
        } end{*this, callback, owner, self};
        callback(this, matched, data, value);
    }
}

void CxListenerList::Notify(uint32 bits, int32 value) {
    Deliver(bits, false, 0, nullptr, value);
}

void CxListenerList::NotifyWithData(uint32 bits, void* data, int32 value) {
    Deliver(bits, false, 0, data, value);
}

void CxListenerList::NotifySelected(uint32 bits, int32 selector, void* data, int32 value) {
    Deliver(bits, true, selector, data, value);
}
