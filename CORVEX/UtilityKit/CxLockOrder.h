#pragma once
// The order in which the model's locks are taken, checked in debug builds: view lock, song lock, a
// track's "tracklock", an event list's "MIDIEventList", and last the lock of a raised event's walk
// ("context events"), which event callbacks run under. A thread that waits for a lock ranked before one
// it already holds can deadlock with a thread taking the two in order, whether or not the timing of one
// run shows it; the check fires on the wait itself. Locks of one rank (two tracks, two windows) are not
// ordered here, and a try that fails at once never waits, so only blocking takes are checked.

#include "CORVEX/UtilityKit/CxTypes.h"

enum class CxLockRank : int32 { kNone = 0, kView = 1, kSong = 2, kTrack = 3, kEventList = 4, kEvents = 5 };

namespace CxLockOrder {

// Called with the name of the lock about to be waited for and the name of the later-ranked lock held.
using Handler = void (*)(const char* wanted, const char* held);

#ifdef NDEBUG
inline constexpr bool kChecked = false;
inline void WillWait(const void*, CxLockRank, const char*) {}
inline void Acquired(const void*, CxLockRank, const char*) {}
inline void Released(const void*) {}
inline Handler SetHandler(Handler) {
    return nullptr;
}
#else
inline constexpr bool kChecked = true;
// Before a blocking take by a thread that does not hold the lock yet.
void WillWait(const void* lock, CxLockRank rank, const char* name);
// The first level taken and the last level released by the calling thread.
void Acquired(const void* lock, CxLockRank rank, const char* name);
void Released(const void* lock);
// The default reports the two names and the stack on stderr and aborts; returns the previous handler.
Handler SetHandler(Handler handler);
#endif

} // namespace CxLockOrder
