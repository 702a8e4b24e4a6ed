#pragma once
// A time-ordered list of MIDI events under its own lock "MIDIEventList": the players and the live input
// write into it, the audio engine drains it block by block. Its storage is reserved up front, so the
// render thread's removals never allocate; a timed addition to a full list is refused.
//
// A track renders into two of them (one per render slot of its song): events stamped in ticks, which the
// song player converts to sample times in place (`time`) while it holds the list through TryLock.

#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

// One event: kind 0 note-on, 1 note-off, else the status byte itself (0xB0, 0xC0 ...); number is the
// first data byte (key, controller, program), value the second.
struct MIDIEvent {
    int64 time = 0;
    uint8 kind = 0;
    uint8 number = 0;
    uint8 value = 0;
    uint8 channel = 0;
    // Ticks (256 per beat) of an event a track renders; 0 in events stamped with sample times.
    int32 tick = 0;
    uint64 reserved2 = 0;
};
static_assert(sizeof(MIDIEvent) == 24, "24-byte events");

class MIDIEventList {
public:
    static constexpr int32 kDefaultCapacity = 4096;

    static constexpr int32 kChannelStateSize = 512;

    explicit MIDIEventList(int32 capacity = kDefaultCapacity);
    // Restricts the lock to the destroying thread and waits for a current holder, so that other threads'
    // operations do nothing from then on.
    ~MIDIEventList();
    MIDIEventList(const MIDIEventList&) = delete;
    MIDIEventList& operator=(const MIDIEventList&) = delete;

    // Never waits (the audio thread calls it every block): false at once when another thread holds the
    // list or the lock is restricted to another thread; a holder counts up.
    bool TryLock() { return mLock.TryLock(); }
    // Waits for the lock; false at once only while it is restricted to another thread.
    bool LockIfPermitted() { return mLock.LockIfPermitted(); }
    void Unlock() { mLock.Unlock(); }
    CxLock& Lock() { return mLock; }

    // Inserts keeping time order: after the events of the same time, except a note-off (kind 1 or a 0x8n
    // status), which goes before them. The caller holds the lock. False when the list is full.
    bool AddTimedEvent(int64 time, uint8 kind, uint8 number, uint8 value, uint8 channel);
    // The caller holds the lock for these.
    int32 CountEvents() const { return int32(mEvents.size()); }
    const MIDIEvent& EventAt(int32 index) const { return mEvents[size_t(index)]; }
    // Null outside 0..count-1. The song player writes the sample time of a tick event through it.
    MIDIEvent* EventPointer(int32 index) {
        return index >= 0 && size_t(index) < mEvents.size() ? &mEvents[size_t(index)] : nullptr;
    }
    void RemoveAt(int32 index);
    void MakeEmpty() { mEvents.clear(); }
    int32 Capacity() const { return int32(mEvents.capacity()); }

    // Under the list's own lock, waited for; nothing happens while it is restricted to another thread.
    // Empties the list; the storage stays.
    void Clear();
    // Removes events from the end while their time is later than the time; an equal time stays.
    void TruncateAfter(int64 time);
    void SetBaseTime(int64 time) { baseTime = time; }
    // Every byte of the per-channel playback state to 0xFF (the list's own operations never use it).
    void ResetChannelState();

    // Events rendered from phrases, stamped in ticks (a track's list).
    static constexpr uint8 kNoteOn = 0x90;
    static constexpr uint8 kNoteOff = 0x80;
    static constexpr uint8 kControlChange = 0xB0;
    // Inserts in tick order under the list's own lock (waited for; nothing is added while the lock is
    // restricted to another thread). An event goes after the events already at its tick, except a note-off
    // (status 0x80 or kind 1), which goes before them, so a note ending where the next one starts is
    // released first. A full list doubles its storage: once warmed up it no longer allocates, and a
    // note-off is never dropped for want of room.
    void AddEvent(int32 tick, uint8 status, uint8 number, uint8 value);

    // The sample position the block list's times count from.
    int64 baseTime = 0;
    // Per-channel playback state of the player that sends the list.
    uint8 channelState[kChannelStateSize];

private:
    CxLock mLock{"MIDIEventList", CxLockRank::kEventList};
    std::vector<MIDIEvent> mEvents;
    size_t mCapacity;
};
