/*
 * Shifts callers' event times onto the synthesiser's counter by the difference of two bases, sorts
 * each event into a ring on insertion, and hands due events to a callback from the front. One
 * mutex guards the entries and both indices; the bases and the drop counter are atomics outside
 * it. Because insertion keeps the ring sorted, draining and trimming need to look only at its
 * ends.
 */
#include "BaseClasses/Audio/SynthEventQueue.h"

void SynthEventQueue::SetTimeBase(uint64 synthCounter, uint64 callerPosition, bool bridged) {
    synthBase.store(synthCounter, std::memory_order_relaxed);
    callerBase.store(bridged ? synthCounter : callerPosition, std::memory_order_relaxed);
}

uint64 SynthEventQueue::ToQueueTime(uint64 callerTime) const {
    const uint64 caller = callerBase.load(std::memory_order_relaxed);
    const uint64 synth = synthBase.load(std::memory_order_relaxed);
    // A caller time before the base maps before the synthesiser's base, at 0 at the earliest.
    if (callerTime < caller && caller - callerTime > synth)
        return 0;
    // Unsigned wrap-around cancels out: with bases 1000 and 5000, time 900 gives 4900.
    return callerTime - caller + synth;
}

bool SynthEventQueue::Insert(uint64 callerTime, uint8 status, uint8 channel, uint8 data1, uint8 data2) {
    return InsertAtQueueTime(ToQueueTime(callerTime), status, channel, data1, data2);
}

bool SynthEventQueue::InsertAtQueueTime(uint64 queueTime, uint8 status, uint8 channel, uint8 data1,
                                        uint8 data2, uint32 flags) {
    std::lock_guard<std::mutex> guard(lock);
    // One slot always stays free, so equal indices can only mean an empty ring.
    if (CountLocked() >= kCapacity) {
        dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    int32 position = readIndex;
    // The <= passes entries of equal time: a new 20 among 10, 20, 30 lands just before 30.
    while (position != writeIndex && entries[position].time <= queueTime)
        position = (position + 1) % kEntries;
    // Move the later entries one place forward, from the newest back to the position.
    for (int32 i = writeIndex; i != position;) {
        const int32 previous = (i - 1 + kEntries) % kEntries;
        entries[i] = entries[previous];
        i = previous;
    }
    entries[position] = SynthQueueEntry{queueTime, status, channel, data1, data2, flags};
    writeIndex = (writeIndex + 1) % kEntries;
    return true;
}

void SynthEventQueue::DropAfter(uint64 callerTime) {
    const uint64 queueTime = ToQueueTime(callerTime);
    std::lock_guard<std::mutex> guard(lock);
    while (writeIndex != readIndex) {
        const int32 newest = (writeIndex - 1 + kEntries) % kEntries;
        if (entries[newest].time <= queueTime)
            break;
        writeIndex = newest;
    }
}

void SynthEventQueue::Drain(uint64 synthCounter, ApplyFunction apply, void* context, bool wait) {
    std::unique_lock<std::mutex> guard(lock, std::defer_lock);
    if (wait)
        guard.lock();
    else if (!guard.try_lock())
        return;
    while (readIndex != writeIndex && entries[readIndex].time <= synthCounter) {
        // Copied, because an insert may reuse the slot once the lock is released.
        const SynthQueueEntry entry = entries[readIndex];
        readIndex = (readIndex + 1) % kEntries;
        // Applied without the lock, so an insert from another thread never waits for voice work.
        guard.unlock();
        apply(context, entry);
        // The loop rereads the indices under the new lock, so a due event inserted during apply is
        // drained in this same call.
        if (wait)
            guard.lock();
        else if (!guard.try_lock())
            return;
    }
}

bool SynthEventQueue::IsSurelyEmpty() {
    std::unique_lock<std::mutex> guard(lock, std::try_to_lock);
    return guard.owns_lock() && readIndex == writeIndex;
}

void SynthEventQueue::Clear() {
    std::lock_guard<std::mutex> guard(lock);
    readIndex = writeIndex = 0;
}

int32 SynthEventQueue::Count() {
    std::lock_guard<std::mutex> guard(lock);
    return CountLocked();
}
