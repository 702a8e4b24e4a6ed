#pragma once
// A list of listeners, each wanting a set of event bits (and optionally one selector), that the owner
// of the list notifies by event bits. Used on the owner's thread only.

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class CxListenerList {
public:
    // Bit sent to every listener that wants it when the list is destroyed.
    static constexpr uint32 kListDestroyed = 0x80000000u;
    static constexpr int32 kAnySelector = -1;

    // Receives the list, the listener's mask AND the event bits, the data pointer and the value.
    using Callback = std::function<void(CxListenerList* sender, uint32 bits, void* data, int32 value)>;

    CxListenerList();
    // Notifies kListDestroyed with the value 0, then destroys the records.
    virtual ~CxListenerList();
    CxListenerList(const CxListenerList&) = delete;
    CxListenerList& operator=(const CxListenerList&) = delete;

    // Replaces the callback of the first record with this owner and mask, or appends a record that
    // takes any selector. The owner only identifies the listener; it is never dereferenced.
    void Connect(const void* owner, uint32 mask, Callback callback);
    // The same, matching and storing the selector too.
    void ConnectWithSelector(const void* owner, uint32 mask, int32 selector, Callback callback);
    // Removes every record of the owner.
    void Disconnect(const void* owner);

    void Notify(uint32 bits, int32 value);
    void NotifyWithData(uint32 bits, void* data, int32 value);
    // Only listeners whose selector is kAnySelector or equals the given one.
    void NotifySelected(uint32 bits, int32 selector, void* data, int32 value);

    int32 CountListeners() const { return mRecords.CountItems(); }

private:
    struct Listener {
        const void* owner;
        uint32 mask;
        int32 selector;
        Callback callback;
    };

    void Deliver(uint32 bits, bool selective, int32 selector, void* data, int32 value);

    CxOwningList<Listener> mRecords;
};
