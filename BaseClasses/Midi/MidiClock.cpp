/*
 * Schedules MIDI events in a fixed set of slots and keeps the pending ones in a list sorted by
 * time. They leave by one of two ways: Tick, run by the clock thread, calls their handlers, or
 * TakeDueEvents hands the slots to the audio side, which gives them back through ReleaseTaken. A
 * slot with a negative time is free. Slot times are microseconds since mStart or sample positions,
 * depending on mMicrosecondTimeline, and each entry point converts to the unit in force. mLock
 * guards slots and list; mWakeMutex serves only the sleep of the clock thread.
 */
#include "BaseClasses/Midi/MidiClock.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "Platform/DebugOutput.h"

#include <system_error>
#include <time.h>

namespace {

int64 Monotonic() {
    return CxClock::Current().MonotonicTime();
}

} // namespace

MidiClock::MidiClock(bool startTimer) {
    mRunning = true;
    {
        CxAutoLock guard(mLock);
        FreeAllLocked();
    }
    if (startTimer)
        StartTimer();
}

MidiClock::~MidiClock() {
    {
        CxAutoLock guard(mLock);
        mRunning = false;
    }
    // Outside the lock, because the clock thread may need mLock to finish its round; joining it
    // with the lock held could wait forever.
    StopTimer();
}

int64 MidiClock::CurrentPosition() const {
    const std::atomic<uint64>* source = mPositionSource.load();
    return source != nullptr ? int64(source->load()) : 0;
}

int32 MidiClock::CurrentRate() const {
    int32 rate = mRate.load()->load();
    // Callers divide by the rate, so a value of 0 or less is replaced by the default.
    return rate > 0 ? rate : kDefaultRate;
}

// Under a host the start is moved on each call so that elapsed time matches the sample position:
// at position 48000 and rate 48000 the start lies one second back. Otherwise it is set once, on
// first use.
void MidiClock::AlignStart() {
    if (mHostDriven)
        mStart = Monotonic() - CurrentPosition() * 1000000 / CurrentRate();
    else if (mStart == 0)
        mStart = Monotonic();
}

int64 MidiClock::Elapsed() {
    return Monotonic() - mStart;
}

int64 MidiClock::Now() {
    AlignStart();
    return Elapsed();
}

// Frees the pending slots only: a slot that the audio side has taken stays its receiver's until
// ReleaseTaken, or the next event would be written into it while the receiver still reads it.
void MidiClock::FreeAllLocked() {
    for (int32 i = 0; i < mPending.CountItems(); ++i)
        static_cast<MidiClockSlot*>(mPending.ItemAt(i))->time = -1;
    mPending.MakeEmpty();
}

void MidiClock::Insert(MidiClockSlot* slot) {
    int32 count = mPending.CountItems();
    for (int32 i = 0; i < count; ++i) {
        // The strict comparison puts an event behind those of equal time, so events for the same
        // moment keep the order in which they were scheduled.
        if (static_cast<MidiClockSlot*>(mPending.ItemAt(i))->time > slot->time) {
            mPending.AddItem(slot, i);
            return;
        }
    }
    mPending.AddItem(slot);
}

// Returns 0 when the event is pending and -1 when the lock fails or no slot is free. The time is
// converted to the timeline's unit before the slot is filled.
int32 MidiClock::Schedule(Unit unit, bool notesOff, int64 time, bool absolute, MidiClockHandler handler,
                          void* context, uint8 status, uint8 channel, uint8 data1, uint8 data2, uint32 port) {
    AlignStart();
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return -1;
    MidiClockSlot* slot = nullptr;
    for (MidiClockSlot& candidate : mSlots) {
        if (candidate.time < 0) {
            slot = &candidate;
            break;
        }
    }
    if (slot == nullptr) {
        // Overwriting a pending event would lose it silently; the new one is refused instead.
        if (mRejected.fetch_add(1) == 0)
            DebugOutput("MidiClock: every slot is in use; further events are dropped\n");
        return -1;
    }
    int64 rate = CurrentRate();
    int64 position = CurrentPosition();
    int64 slotTime = 0;
    if (unit == Unit::kSamples) {
        if (mMicrosecondTimeline)
            slotTime = (absolute ? time - position : time) * 1000000 / rate + Elapsed();
        else
            slotTime = absolute ? time : time + position;
    } else {
        if (mMicrosecondTimeline)
            slotTime = absolute ? time : time + Elapsed();
        else
            slotTime =
                absolute ? (time - Elapsed()) * rate / 1000000 + position : time * rate / 1000000 + position;
    }
    // A negative time would read as a free slot: such an event is simply due at once.
    slot->time = slotTime < 0 ? 0 : slotTime;
    slot->handler = handler;
    slot->context = context;
    slot->status = status;
    slot->channel = channel;
    slot->data1 = data1;
    slot->data2 = data2;
    slot->port = port;
    if (notesOff) {
        // Pending events of this channel and port that lie after the notes-off are cancelled, so
        // they cannot start notes again; those at the same time stay. The new slot is not in the
        // list yet, and walking backward keeps the indices valid while items are removed.
        for (int32 i = mPending.CountItems() - 1; i >= 0; --i) {
            auto* entry = static_cast<MidiClockSlot*>(mPending.ItemAt(i));
            bool later = entry->time > slot->time && entry->channel == channel && entry->port == port;
            if (later || entry->time < 0) {
                entry->time = -1;
                mPending.RemoveItem(i);
            }
        }
    }
    Insert(slot);
    // The clock thread may be resting on an empty list and would not notice the event by itself.
    WakeTimer();
    return 0;
}

int32 MidiClock::ScheduleAtSample(int64 time, bool absolute, MidiClockHandler handler, void* context,
                                  uint8 status, uint8 channel, uint8 data1, uint8 data2, uint32 port) {
    return Schedule(Unit::kSamples, false, time, absolute, handler, context, status, channel, data1, data2,
                    port);
}

int32 MidiClock::ScheduleAtTime(int64 time, bool absolute, MidiClockHandler handler, void* context,
                                uint8 status, uint8 channel, uint8 data1, uint8 data2, uint32 port) {
    return Schedule(Unit::kMicros, false, time, absolute, handler, context, status, channel, data1, data2,
                    port);
}

int32 MidiClock::ScheduleNotesOff(int64 time, bool absolute, MidiClockHandler handler, void* context,
                                  uint8 status, uint8 channel, uint8 data1, uint8 data2, uint32 port) {
    return Schedule(Unit::kSamples, true, time, absolute, handler, context, status, channel, data1, data2,
                    port);
}

void MidiClock::Tick() {
    if (!mRunning)
        return;
    int64 position = CurrentPosition();
    if (mStart == 0)
        mStart = Monotonic();
    // The limit is taken once, so events falling due while handlers run wait for the next tick.
    // kEarlyMicros lets events go slightly ahead of time.
    int64 limit = Elapsed() + kEarlyMicros;
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    while (mRunning && mPending.CountItems() > 0) {
        auto* slot = static_cast<MidiClockSlot*>(mPending.ItemAt(0));
        // The list is sorted, so the first event not yet due ends the search.
        if (slot->time > (mMicrosecondTimeline ? limit : position))
            break;
        // An event without a handler cannot be sent from here; it empties the whole pending list.
        if (slot->handler == nullptr) {
            FreeAllLocked();
            break;
        }
        mPending.RemoveItem(int32(0));
        // The handler runs with mLock held, so a slow one delays scheduling on other threads. The
        // slot is freed only afterwards, as the handler still reads it.
        slot->handler(slot);
        slot->time = -1;
    }
}

// Moves the events before blockEnd into `out`; one exactly at blockEnd belongs to the next block.
// `out` is emptied first, even when the lock fails, so slots from an earlier call must have gone
// through ReleaseTaken by then.
void MidiClock::TakeDueEvents(int64 /*blockStart*/, int64 blockEnd, CxList& out, uint32 port) {
    AlignStart();
    int64 rate = CurrentRate();
    int64 threshold =
        mMicrosecondTimeline ? (blockEnd - CurrentPosition()) * 1000000 / rate + Elapsed() : blockEnd;
    CxAutoLock guard(mLock);
    out.MakeEmpty();
    if (!guard.IsLocked())
        return;
    for (int32 i = 0; i < mPending.CountItems();) {
        auto* slot = static_cast<MidiClockSlot*>(mPending.ItemAt(i));
        // A port that is negative when read as signed is served together with port 0.
        bool portMatches = slot->port == port || (int32(slot->port) < 0 && port == 0);
        if (slot->time >= 0 && slot->time < threshold && portMatches) {
            // The receiver gets samples on either timeline: 500000 microseconds at rate 48000
            // become 24000. The time stays at 0 or above, which keeps the slot from being taken as
            // free.
            if (mMicrosecondTimeline)
                slot->time = slot->time * rate / 1000000;
            out.AddItem(slot);
            mPending.RemoveItem(i);
        } else {
            ++i;
        }
    }
}

void MidiClock::ReleaseTaken(CxList& taken) {
    // Under the lock: a scheduler on another thread looks for free slots meanwhile.
    CxLockGuard guard(mLock);
    for (int32 i = 0; i < taken.CountItems(); ++i)
        static_cast<MidiClockSlot*>(taken.ItemAt(i))->time = -1;
    taken.MakeEmpty();
}

void MidiClock::CancelAfterLocked(int64 limit) {
    // Pending slots only, as FreeAllLocked: taken ones are their receiver's.
    for (int32 i = mPending.CountItems() - 1; i >= 0; --i) {
        auto* slot = static_cast<MidiClockSlot*>(mPending.ItemAt(i));
        // An event exactly at the limit is kept.
        if (slot->time > limit || slot->time < 0) {
            slot->time = -1;
            mPending.RemoveItem(i);
        }
    }
}

void MidiClock::CancelAfter(int64 sampleTime) {
    AlignStart();
    int64 limit = mMicrosecondTimeline
                      ? (sampleTime - CurrentPosition()) * 1000000 / CurrentRate() + Elapsed()
                      : sampleTime;
    CxAutoLock guard(mLock);
    if (guard.IsLocked())
        CancelAfterLocked(limit);
}

void MidiClock::CancelAfterTime(int64 clockTime) {
    AlignStart();
    CxAutoLock guard(mLock);
    if (guard.IsLocked())
        CancelAfterLocked(clockTime);
}

void MidiClock::Clear() {
    CxAutoLock guard(mLock);
    if (guard.IsLocked())
        FreeAllLocked();
}

void MidiClock::SetHostDriven(bool hostDriven) {
    if (hostDriven) {
        mHostDriven = true;
        mMicrosecondTimeline = false;
        if (mTimerActive) {
            // Tick checks mRunning for each event, so a round in progress ends early and the join
            // in StopTimer is short.
            mRunning = false;
            StopTimer();
        }
    } else {
        mHostDriven = false;
        mMicrosecondTimeline = true;
        if (!mTimerActive) {
            mRunning = true;
            StartTimer();
        }
    }
    // Pending times are in the old unit and would be misread: 48000 is one second in samples at
    // rate 48000, but 48 milliseconds in microseconds.
    Clear();
}

// The time is in the unit of the current timeline; -1 means nothing is pending.
int64 MidiClock::NextDueTime() {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked() || mPending.CountItems() == 0)
        return -1;
    return static_cast<MidiClockSlot*>(mPending.ItemAt(0))->time;
}

int32 MidiClock::CountPending() {
    CxAutoLock guard(mLock);
    return guard.IsLocked() ? mPending.CountItems() : 0;
}

void MidiClock::StartTimer() {
    if (mTimer.joinable())
        return;
    // Set before the thread exists, since TimerLoop ends as soon as it finds this false.
    mTimerActive = true;
    mStatus = 0;
    DiagnosticLog("MidiClock: the clock thread starts\n");
    try {
        mTimer = std::thread([this] { TimerLoop(); });
    } catch (const std::system_error&) {
        // Without the timer, events run only when the audio side takes them.
        mTimerActive = false;
        mStatus = -1;
        DebugOutput("MidiClock: the clock thread could not be started\n");
    }
}

void MidiClock::WakeTimer() {
    {
        // The flag is set under the mutex so that a wake-up between the thread's check and its
        // sleep is not lost. Schedule calls this with mLock held, so mLock must not be requested
        // while holding mWakeMutex.
        std::lock_guard guard(mWakeMutex);
        mWakeRequested = true;
    }
    mWake.notify_one();
}

void MidiClock::StopTimer() {
    mTimerActive = false;
    WakeTimer();
    // A thread cannot join itself: when a handler on the clock thread leads here, the thread is
    // detached and leaves its loop after the current tick.
    if (mTimer.joinable() && mTimer.get_id() != std::this_thread::get_id())
        mTimer.join();
    else if (mTimer.joinable())
        mTimer.detach();
}

void MidiClock::TimerLoop() {
    // Absolute deadlines on the monotonic clock keep the period from drifting with the work of a tick.
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    auto advance = [&next](int64 micros) {
        next.tv_nsec += long(micros * 1000);
        while (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
    };
    advance(kFirstTickMicros);
    while (mTimerActive) {
        if (CountPending() == 0) {
            // Nothing to send: the thread sleeps until an event is scheduled, then ticks at once.
            std::unique_lock wait(mWakeMutex);
            mTimerResting = true;
            mWake.wait(wait, [this] { return mWakeRequested || !mTimerActive; });
            mWakeRequested = false;
            mTimerResting = false;
            wait.unlock();
            // The old deadline dates from before the rest; starting from now gives an immediate
            // tick and a regular period after it.
            clock_gettime(CLOCK_MONOTONIC, &next);
        }
        // A signal can interrupt the sleep; as the deadline is absolute, the same call is simply
        // repeated.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) != 0 && mTimerActive) {
        }
        if (!mTimerActive)
            break;
        Tick();
        advance(kTickMicros);
        // After a long stall, catch up to now instead of running a burst of ticks.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Only whole seconds are compared: a deadline of 10.9 is reset at 12.0 but not at 11.9.
        // Shorter delays are made up by ticks without sleep between them.
        if (now.tv_sec > next.tv_sec + 1)
            next = now;
    }
}

std::unique_ptr<MidiClock> MidiEngineStartClock(bool startTimer) {
    return std::make_unique<MidiClock>(startTimer);
}
