#pragma once
// The MIDI engine's scheduler of timed actions: 1024 preallocated slots waiting in a list sorted by time
// (equal times in the order scheduled), run by a 1 ms timer thread, or taken per audio block when the
// companion plug-in's host drives the application.
//
// Timer mode: slot times are microseconds since the clock's start on the injectable clock's monotonic
// scale. Host-driven mode: slot times are sample positions of the audio position counter. The timer
// thread sleeps on absolute monotonic deadlines; a clock made without a timer is ticked by its owner
// (tests move a manual clock and call Tick).

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class MidiClock;
struct MidiClockSlot;

// A null handler makes the slot a flush marker: when it becomes due, every pending slot is dropped.
using MidiClockHandler = void (*)(MidiClockSlot* slot);

struct MidiClockSlot {
    int64 time = -1; // -1 = free
    MidiClockHandler handler = nullptr;
    void* context = nullptr;
    uint32 port = 0;
    uint8 status = 0;
    uint8 channel = 0;
    uint8 data1 = 0;
    uint8 data2 = 0;
};

class MidiClock {
public:
    static constexpr int32 kSlotCount = 1024;
    static constexpr int32 kDefaultRate = 48000;
    // A timer tick runs events up to this many microseconds early.
    static constexpr int64 kEarlyMicros = 300;
    static constexpr int64 kFirstTickMicros = 100000;
    static constexpr int64 kTickMicros = 1000;

    // startTimer false: no thread; the owner calls Tick.
    explicit MidiClock(bool startTimer);
    ~MidiClock();
    MidiClock(const MidiClock&) = delete;
    MidiClock& operator=(const MidiClock&) = delete;

    // Each returns 0, or -1 when all slots are taken (the event is dropped and counted).
    int32 ScheduleAtSample(int64 time, bool absolute, MidiClockHandler handler, void* context, uint8 status,
                           uint8 channel, uint8 data1, uint8 data2, uint32 port);
    int32 ScheduleAtTime(int64 time, bool absolute, MidiClockHandler handler, void* context, uint8 status,
                         uint8 channel, uint8 data1, uint8 data2, uint32 port);
    // First drops pending events of the same channel and port later than the new one.
    int32 ScheduleNotesOff(int64 time, bool absolute, MidiClockHandler handler, void* context, uint8 status,
                           uint8 channel, uint8 data1, uint8 data2, uint32 port);

    // Empties out, then moves into it in time order every pending event of the port due before blockEnd
    // (port 0 also takes events of negative ports). Taken slots stay claimed, through cancels and
    // clears too, until the receiver hands them back with ReleaseTaken.
    void TakeDueEvents(int64 blockStart, int64 blockEnd, CxList& out, uint32 port);
    // Frees the slots that TakeDueEvents handed out and empties the list.
    void ReleaseTaken(CxList& taken);
    void CancelAfter(int64 sampleTime);
    void CancelAfterTime(int64 clockTime);
    void Clear();
    void SetHostDriven(bool hostDriven);
    // The audio engine's output sample counter and sample rate; null returns to position 0 and the
    // default rate.
    void SetPositionSource(const std::atomic<uint64>* position) { mPositionSource.store(position); }
    void SetRate(const std::atomic<int32>* rate) { mRate.store(rate != nullptr ? rate : &mDefaultRate); }

    // The timer's step: runs every pending action whose time has come.
    void Tick();

    // The clock's own time: microseconds since its start (timer mode).
    int64 Now();
    bool IsHostDriven() const { return mHostDriven; }
    bool UsesMicrosecondTimeline() const { return mMicrosecondTimeline; }
    // Time of the first pending slot, -1 when none.
    int64 NextDueTime();
    int32 CountPending();
    // 0, or -1 when the timer thread could not be started.
    int32 Status() const { return mStatus; }
    // Events dropped because every slot was taken.
    int32 RejectedCount() const { return mRejected.load(); }
    // True while the timer thread waits, with nothing pending, for the next event to be scheduled: an
    // idle engine wakes no one every millisecond.
    bool IsTimerResting() const { return mTimerResting.load(); }

private:
    enum class Unit { kSamples, kMicros };
    int32 Schedule(Unit unit, bool notesOff, int64 time, bool absolute, MidiClockHandler handler,
                   void* context, uint8 status, uint8 channel, uint8 data1, uint8 data2, uint32 port);
    int64 CurrentPosition() const;
    int32 CurrentRate() const;
    void AlignStart();
    int64 Elapsed();
    void FreeAllLocked();
    void Insert(MidiClockSlot* slot);
    void CancelAfterLocked(int64 limit);
    void StartTimer();
    void StopTimer();
    void WakeTimer();
    void TimerLoop();

    std::atomic<bool> mTimerActive{false};
    bool mHostDriven = false;
    std::atomic<const std::atomic<uint64>*> mPositionSource{nullptr};
    std::atomic<int32> mDefaultRate{kDefaultRate};
    std::atomic<const std::atomic<int32>*> mRate{&mDefaultRate};
    bool mMicrosecondTimeline = true;
    std::atomic<int64> mStart{0};
    int32 mStatus = 0;
    CxLock mLock{"MidiClock"};
    CxList mPending;
    MidiClockSlot mSlots[kSlotCount];
    std::atomic<bool> mRunning{false};
    std::atomic<int32> mRejected{0};
    std::thread mTimer;
    // Wakes the resting timer: set by every scheduled event and by the stop.
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    bool mWakeRequested = false;
    std::atomic<bool> mTimerResting{false};
};

// Constructs the MIDI engine's clock in timer mode and starts its timer.
std::unique_ptr<MidiClock> MidiEngineStartClock(bool startTimer = true);
