#pragma once
// A list of listeners, each wanting a set of event bits (and optionally one selector), that the owner
// of the list notifies by event bits.
//
// Any thread may connect, disconnect and notify. The list's own lock guards the records only: no callback
// runs under it, so a callback may take any lock and connect, disconnect or notify again. Once Disconnect
// returns, no callback of that owner runs and none starts: a call of it running on another thread is
// waited for (a callback disconnecting its own owner, or one the same thread is calling, is not). So the
// thread that disconnects must not hold a lock that one of the owner's callbacks takes. The list itself
// must not be destroyed while another thread notifies it.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CxListenerList {
public:
    // Bit sent to every listener that wants it when the list is destroyed.
    static constexpr uint32 kListDestroyed = 0x80000000u;
    static constexpr int32 kAnySelector = -1;

    // Receives the list, the listener's mask AND the event bits, the data pointer and the value.
    using Callback = std::function<void(CxListenerList* sender, uint32 bits, void* data, int32 value)>;

    CxListenerList() = default;
    // Notifies kListDestroyed with the value 0, then destroys the records.
    virtual ~CxListenerList();
    CxListenerList(const CxListenerList&) = delete;
    CxListenerList& operator=(const CxListenerList&) = delete;

    // Replaces the callback of the first record with this owner and mask, or appends a record that
    // takes any selector. The owner only identifies the listener; it is never dereferenced.
    void Connect(const void* owner, uint32 mask, Callback callback);
    // The same, matching and storing the selector too.
    void ConnectWithSelector(const void* owner, uint32 mask, int32 selector, Callback callback);
    // Removes every record of the owner, then waits for the owner's callbacks running on other threads.
    void Disconnect(const void* owner);

    void Notify(uint32 bits, int32 value);
    void NotifyWithData(uint32 bits, void* data, int32 value);
    // Only listeners whose selector is kAnySelector or equals the given one.
    void NotifySelected(uint32 bits, int32 selector, void* data, int32 value);

    int32 CountListeners() const;

private:
    struct Listener {
        const void* owner;
        uint32 mask;
        int32 selector;
        Callback callback;
        // Records are kept in the order of their serials, which are never reused.
        uint64 serial;
    };
    // A callback being called, so that Disconnect can wait for it.
    struct Call {
        const void* owner;
        std::thread::id thread;
    };

    void Add(const void* owner, uint32 mask, int32 selector, bool matchSelector, Callback callback);
    void Deliver(uint32 bits, bool selective, int32 selector, void* data, int32 value);

    mutable std::mutex mLock;
    std::condition_variable mCallEnded;
    std::vector<Listener> mRecords;
    std::vector<Call> mCalls;
    uint64 mNextSerial = 1;
};
