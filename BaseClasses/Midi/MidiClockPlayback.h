#pragma once
// Playing a song on the MIDI clock: when every track plays on a MIDI device, the song is rendered half
// a second ahead and each message is put on the clock, which sends it when its time comes. A re-arming
// clock event renders the next half second just after the previous one has started to play; the loop
// wrap and the stop at the end of the range are clock events too.
//
// The song player owns one and sets the range, loop and anchors before StartOnClock. Times are on the
// clock's time line (microseconds since the clock started), and so are song samples (the tempo map is
// prepared at 1,000,000 samples per second).

#include "BaseClasses/Midi/MidiClock.h"
#include "BaseClasses/Midi/MidiClockSong.h"

class MidiClockPlayback {
public:
    // The window length, and when StartOnClock queues the first re-arming event.
    static constexpr int64 kWindow = 500000;
    static constexpr int64 kFirstRearm = 400000;
    // A remainder shorter than this is not rendered as a piece of its own.
    static constexpr int64 kShortestPiece = 32;
    static constexpr uint8 kControlEvent = 0xFF;

    // Messages go on the clock with the given handler and context (the MIDI engine's sender and the
    // engine). The song is not owned.
    MidiClockPlayback(MidiClock* clock, MidiClockSong* song, MidiClockHandler messageHandler,
                      void* messageContext);
    virtual ~MidiClockPlayback() = default;
    MidiClockPlayback(const MidiClockPlayback&) = delete;
    MidiClockPlayback& operator=(const MidiClockPlayback&) = delete;

    // Renders the first window now and queues the first re-arming event (none while bridged).
    void StartOnClock(bool bridged = false);
    // The re-arming event's handler; the slot's context is the playback.
    static void RenderAheadOnClock(MidiClockSlot* slot);
    void RenderClockWindow(uint64 t, uint64 length);
    void QueueWindowMessages(int64 windowStart, uint64 length, uint64 t);

    // The stop event's action: the player stops and the clock's queue is cleared. The song player
    // overrides it with its full stop.
    virtual void StopOnClock();
    // The loop event's action, one unit before the loop restarts: the position report of the wrap.
    virtual void ReportLoop(int32 oldStartTick) { (void)oldStartTick; }
    // Called on the clock's timer thread (or at the start) whenever position has moved on.
    virtual void PositionMoved() {}

    // The player fields this renderer uses.
    bool clockDriven = false;
    int64 renderedUntil = 0;
    int32 windowStartTick = -1;
    int64 windowStartSample = -1;
    int64 windowEndSample = -1;
    int64 baseSample = 0;
    int64 position = 0;
    int64 reAnchorSample = -1;
    int32 startTick = 0;
    int32 endTick = -1;
    int64 endSample = 0;
    int32 loopStartTick = 0;
    bool loop = false;
    int64 startTime = 0;
    bool fresh = true;
    bool relocate = true;
    bool running = false;

private:
    static void StopEvent(MidiClockSlot* slot);
    static void LoopEvent(MidiClockSlot* slot);
    void QueueControl(int64 time, MidiClockHandler handler);
    void QueueMessage(int64 time, int32 track, uint8 status, uint8 data1, uint8 data2);
    void QueueStop(int64 time);
    void LoopWrap(int64 w);

    MidiClock* mClock;
    MidiClockSong* mSong;
    MidiClockHandler mMessageHandler;
    void* mMessageContext;
    // One stop event per run: a window after the end must not queue a second one.
    bool mStopQueued = false;
    int32 mLoopReportTick = 0;
};
