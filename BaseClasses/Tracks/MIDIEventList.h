#pragma once
// A time-ordered list of MIDI events under its own lock "MIDIEventList": the players and the live input
// write into it, the audio engine drains it block by block. Its storage is reserved up front, so the
// render thread's removals never allocate; an addition to a full list is refused.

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

    explicit MIDIEventList(int32 capacity = kDefaultCapacity);
    MIDIEventList(const MIDIEventList&) = delete;
    MIDIEventList& operator=(const MIDIEventList&) = delete;

    // False at once when the lock is restricted to another thread; otherwise waits for it.
    bool TryLock() { return mLock.LockIfPermitted(); }
    void Unlock() { mLock.Unlock(); }
    CxLock& Lock() { return mLock; }

    // Inserts keeping time order (after the events of the same time). The caller holds the lock. False
    // when the list is full.
    bool AddTimedEvent(int64 time, uint8 kind, uint8 number, uint8 value, uint8 channel);
    // The caller holds the lock for these.
    int32 CountEvents() const { return int32(mEvents.size()); }
    const MIDIEvent& EventAt(int32 index) const { return mEvents[size_t(index)]; }
    void RemoveAt(int32 index);
    void MakeEmpty() { mEvents.clear(); }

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

private:
    CxLock mLock{"MIDIEventList"};
    std::vector<MIDIEvent> mEvents;
    size_t mCapacity;
};
