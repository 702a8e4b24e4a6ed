#pragma once
// The timed MIDI events in front of the SoundFont synthesiser: a ring of 1024 entries kept in time order.
// Players and the user interface insert; the synthesiser's render drains every due event before each
// 64-sample block. Times are 64-bit sample numbers on the synthesiser's own counter, so they never wrap.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <mutex>

struct SynthQueueEntry {
    uint64 time;  // on the synthesiser's sample counter
    uint8 status; // without channel: 0x90, 0x80, 0xB0 or 0xE0
    uint8 channel;
    uint8 data1;
    uint8 data2;
    uint32 reserved; // flags of the inserter
};
static_assert(sizeof(SynthQueueEntry) == 16);

class SynthEventQueue {
public:
    static constexpr int32 kEntries = 1024;
    static constexpr int32 kCapacity = kEntries - 1;

    // Applies one drained event; the synthesiser supplies it.
    using ApplyFunction = void (*)(void* context, const SynthQueueEntry& entry);

    // synthesiser base := synthCounter; caller base := callerPosition, or in bridged mode the
    // synthesiser's counter too (caller times are then synthesiser sample numbers).
    void SetTimeBase(uint64 synthCounter, uint64 callerPosition, bool bridged);
    // Queues behind every event of the same or an earlier time; a full queue drops the new event.
    // False when dropped.
    bool Insert(uint64 callerTime, uint8 status, uint8 channel, uint8 data1, uint8 data2);
    // The same with a time already on the synthesiser's counter; flags go to the entry's reserved word.
    bool InsertAtQueueTime(uint64 queueTime, uint8 status, uint8 channel, uint8 data1, uint8 data2,
                           uint32 flags = 0);
    // Removes every queued event later than the caller time; events at exactly that time stay.
    void DropAfter(uint64 callerTime);
    // Applies and removes every event due at synthCounter. With wait false (the device-driven render)
    // a lock held by another thread is not waited for: the events stay queued for the next block.
    void Drain(uint64 synthCounter, ApplyFunction apply, void* context, bool wait);
    // Empties the queue (a rebuilt synthesiser starts clean).
    void Clear();

    int32 Count();
    // Never waits: true only when the queue could be looked at and holds nothing.
    bool IsSurelyEmpty();
    uint64 ToQueueTime(uint64 callerTime) const;
    // Drops since construction (a full queue): counted so that tests and logs can see them.
    uint32 DroppedCount() const { return dropped.load(std::memory_order_relaxed); }

private:
    int32 CountLocked() const { return (writeIndex - readIndex + kEntries) % kEntries; }

    SynthQueueEntry entries[kEntries] = {};
    int32 readIndex = 0;
    int32 writeIndex = 0;
    // Written by the render thread without the lock, as plain values the inserting threads read.
    std::atomic<uint64> callerBase{0};
    std::atomic<uint64> synthBase{0};
    std::atomic<uint32> dropped{0};
    std::mutex lock;
};
