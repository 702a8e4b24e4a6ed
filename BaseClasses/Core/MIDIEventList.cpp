#include "BaseClasses/Core/MIDIEventList.h"

#include "CORVEX/UtilityKit/CxThread.h"

#include <algorithm>
#include <cstring>

namespace {

// Kind 1 is the short note-off; live input and previews queue the status byte, channel bits included.
bool IsNoteOffKind(uint8 kind) {
    return kind == 1 || (kind & 0xF0) == MIDIEventList::kNoteOff;
}

} // namespace

MIDIEventList::MIDIEventList(int32 capacity) : mCapacity(size_t(std::max(capacity, 1))) {
    mEvents.reserve(mCapacity);
    ResetChannelState();
}

MIDIEventList::~MIDIEventList() {
    mLock.SetExclusiveThread(CurrentThreadId());
    CxLockGuard hold(mLock);
    mEvents.clear();
}

void MIDIEventList::Clear() {
    CxAutoLock hold(mLock);
    if (hold.IsLocked())
        mEvents.clear();
}

void MIDIEventList::TruncateAfter(int64 time) {
    CxAutoLock hold(mLock);
    if (!hold.IsLocked())
        return;
    while (!mEvents.empty() && mEvents.back().time > time)
        mEvents.pop_back();
}

void MIDIEventList::ResetChannelState() {
    std::memset(channelState, 0xFF, sizeof(channelState));
}

bool MIDIEventList::AddTimedEvent(int64 time, uint8 kind, uint8 number, uint8 value, uint8 channel) {
    if (mEvents.size() >= mCapacity)
        return false;
    MIDIEvent event;
    event.time = time;
    event.kind = kind;
    event.number = number;
    event.value = value;
    event.channel = channel;
    // A note-off goes before the events already at its time, as in a track's list: a note that ends where
    // the next one on the same key starts is released first instead of cutting the new note.
    auto at = IsNoteOffKind(kind) ? std::lower_bound(mEvents.begin(), mEvents.end(), time,
                                                     [](const MIDIEvent& e, int64 t) { return e.time < t; })
                                  : std::upper_bound(mEvents.begin(), mEvents.end(), time,
                                                     [](int64 t, const MIDIEvent& e) { return t < e.time; });
    mEvents.insert(at, event);
    return true;
}

void MIDIEventList::RemoveAt(int32 index) {
    if (index >= 0 && size_t(index) < mEvents.size())
        mEvents.erase(mEvents.begin() + index);
}

void MIDIEventList::AddEvent(int32 tick, uint8 status, uint8 number, uint8 value) {
    CxAutoLock hold(mLock);
    if (!hold.IsLocked())
        return;
    if (mEvents.size() >= mCapacity) {
        mCapacity *= 2;
        mEvents.reserve(mCapacity);
    }
    MIDIEvent event;
    event.tick = tick;
    event.kind = status;
    event.number = number;
    event.value = value;
    const bool noteOff = IsNoteOffKind(status);
    // Appending is the common case: phrases render in time order.
    if (mEvents.empty() || tick > mEvents.back().tick) {
        mEvents.push_back(event);
        return;
    }
    auto at = noteOff ? std::lower_bound(mEvents.begin(), mEvents.end(), tick,
                                         [](const MIDIEvent& e, int32 t) { return e.tick < t; })
                      : std::upper_bound(mEvents.begin(), mEvents.end(), tick,
                                         [](int32 t, const MIDIEvent& e) { return t < e.tick; });
    mEvents.insert(at, event);
}
