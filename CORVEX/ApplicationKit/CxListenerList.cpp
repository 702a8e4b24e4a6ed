#include "CORVEX/ApplicationKit/CxListenerList.h"

CxListenerList::CxListenerList() {
    mRecords.ownsItems = true;
}

CxListenerList::~CxListenerList() {
    Notify(kListDestroyed, 0);
}

void CxListenerList::Connect(const void* owner, uint32 mask, Callback callback) {
    for (int32 i = 0; i < mRecords.CountItems(); ++i) {
        Listener* listener = mRecords.ItemAt(i);
        if (listener->owner == owner && listener->mask == mask) {
            listener->callback = std::move(callback);
            return;
        }
    }
    mRecords.AddItem(new Listener{owner, mask, kAnySelector, std::move(callback)});
}

void CxListenerList::ConnectWithSelector(const void* owner, uint32 mask, int32 selector, Callback callback) {
    for (int32 i = 0; i < mRecords.CountItems(); ++i) {
        Listener* listener = mRecords.ItemAt(i);
        if (listener->owner == owner && listener->mask == mask && listener->selector == selector) {
            listener->callback = std::move(callback);
            return;
        }
    }
    mRecords.AddItem(new Listener{owner, mask, selector, std::move(callback)});
}

void CxListenerList::Disconnect(const void* owner) {
    for (int32 i = mRecords.CountItems() - 1; i >= 0; --i) {
        if (mRecords.ItemAt(i)->owner == owner)
            delete static_cast<Listener*>(mRecords.RemoveItem(i));
    }
}

void CxListenerList::Deliver(uint32 bits, bool selective, int32 selector, void* data, int32 value) {
    // The count is read again at every step, so listeners connected by a callback are called too.
    for (int32 i = 0; i < mRecords.CountItems(); ++i) {
        const Listener* listener = mRecords.ItemAt(i);
        if ((listener->mask & bits) == 0)
            continue;
        if (selective && listener->selector != kAnySelector && listener->selector != selector)
            continue;
        // A copy, so a callback that disconnects its own record does not destroy the running function.
        Callback callback = listener->callback;
        const uint32 matched = listener->mask & bits;
        if (callback)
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
