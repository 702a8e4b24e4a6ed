/*
 * Renders a song in half-second windows ahead of the clock and turns each window into timed clock
 * events. StartOnClock renders the first window; RenderAheadOnClock, itself a clock event, renders
 * the next and queues itself again. RenderClockWindow maps clock time to song samples, splits the
 * window at the end of the range into a loop wrap or a stop, and hands the pieces to
 * QueueWindowMessages. startTime and baseSample together link the two time lines, so they must
 * change as a pair.
 */
#include "BaseClasses/Midi/MidiClockPlayback.h"

#include <algorithm>

namespace {

constexpr uint8 kAllNotesOff = 123;
constexpr uint8 kNoteOnKind = 0;
constexpr uint8 kNoteOffKind = 1;

} // namespace

MidiClockPlayback::MidiClockPlayback(MidiClock* clock, MidiClockSong* song, MidiClockHandler messageHandler,
                                     void* messageContext)
    : mClock(clock), mSong(song), mMessageHandler(messageHandler), mMessageContext(messageContext) {}

// The slot carries a bare pointer to this object, so the object must outlive its pending control
// events.
void MidiClockPlayback::QueueControl(int64 time, MidiClockHandler handler) {
    mClock->ScheduleAtTime(time, true, handler, this, kControlEvent, kControlEvent, 0, 0, 0);
}

void MidiClockPlayback::QueueMessage(int64 time, int32 track, uint8 status, uint8 data1, uint8 data2) {
    uint8 channel = uint8((mSong->TrackMidiChannel(track) - 1) & 0x0F);
    mClock->ScheduleAtTime(time, true, mMessageHandler, mMessageContext, status, channel, data1, data2,
                           mSong->TrackOutputPort(track));
}

void MidiClockPlayback::QueueStop(int64 time) {
    if (mStopQueued)
        return;
    mStopQueued = true;
    QueueControl(time, StopEvent);
}

void MidiClockPlayback::StartOnClock(bool bridged) {
    running = true;
    clockDriven = true;
    mStopQueued = false;
    int64 now = mClock->Now();
    renderedUntil = now;
    RenderClockWindow(uint64(now), uint64(kWindow));
    renderedUntil += kWindow;
    if (!bridged)
        QueueControl(now + kFirstRearm, RenderAheadOnClock);
}

void MidiClockPlayback::RenderAheadOnClock(MidiClockSlot* slot) {
    auto* playback = static_cast<MidiClockPlayback*>(slot->context);
    if (!playback->running)
        return;
    playback->position = playback->renderedUntil - playback->startTime + playback->baseSample;
    playback->PositionMoved();
    playback->RenderClockWindow(uint64(playback->renderedUntil), uint64(kWindow));
    // Queued before renderedUntil advances, so it falls one unit into the window before the one
    // just rendered. With a start at 1000, the events come at 401000, 501001 and 1001001, each
    // before the rendered music runs out.
    playback->QueueControl(playback->renderedUntil + 1, RenderAheadOnClock);
    playback->renderedUntil += kWindow;
}

void MidiClockPlayback::RenderClockWindow(uint64 tUnsigned, uint64 lengthUnsigned) {
    if (!running || mSong == nullptr)
        return;
    int64 t = int64(tUnsigned);
    int64 length = int64(lengthUnsigned);
    if (relocate) {
        int64 now = mClock->Now();
        if (!fresh) {
            for (int32 track = 0; track < mSong->CountTracks(); ++track) {
                mSong->ResetTrackPlayback(track);
                if (!mSong->IsTrackMuted(track))
                    QueueMessage(now, track, 0xB0, kAllNotesOff, 0);
            }
        }
        // Now() is read again after StartOnClock read it, so it can already be past t. Taking the
        // smaller keeps s from falling before baseSample: t 1000 and now 1005 give startTime 1000
        // and s equal to baseSample.
        startTime = std::min(now, t);
        if (reAnchorSample >= 0) {
            baseSample = reAnchorSample;
            reAnchorSample = -1;
        } else {
            baseSample = mSong->TickToSample(startTick);
        }
        // The playhead starts where playback (re)starts, not at the next re-arming.
        position = baseSample;
        PositionMoved();
        windowStartTick = -1;
        windowStartSample = -1;
        relocate = false;
    }

    int64 s = baseSample + t - startTime;
    if (s >= endSample) {
        if (!loop) {
            QueueStop(t);
            return;
        }
        LoopWrap(t);
        s = baseSample;
    }
    if (endSample >= s + length) {
        QueueWindowMessages(s, uint64(length), uint64(t));
        return;
    }

    // With baseSample 0, startTime 1000, t 501000 and endSample 700000, s is 500000 and r is
    // 200000. A stop goes to 701001; a loop wraps at w = 701000 and renders the remaining m =
    // 300000 from the loop start.
    int64 r = endSample - s;
    if (r >= kShortestPiece) {
        QueueWindowMessages(s, uint64(r), uint64(t));
    } else if (loop) {
        LoopWrap(t);
        QueueWindowMessages(baseSample, uint64(length), uint64(t));
        return;
    }
    if (!loop) {
        QueueStop(endSample + (t - s) + 1);
        return;
    }

    int64 m = s + length - endSample;
    if (m >= kShortestPiece) {
        int64 w = t - s + endSample;
        LoopWrap(w);
        QueueWindowMessages(baseSample, uint64(m), uint64(w));
    } else {
        LoopWrap(t + length);
    }
}

void MidiClockPlayback::LoopWrap(int64 w) {
    for (int32 track = 0; track < mSong->CountTracks(); ++track) {
        mSong->ResetTrackPlayback(track);
        MidiClockSong::InstrumentKind kind = mSong->TrackInstrumentKind(track);
        bool engineInstrument =
            kind == MidiClockSong::InstrumentKind::kVst || kind == MidiClockSong::InstrumentKind::kSoundFont;
        // Queued before the new pass's notes at w; the clock keeps equal times in the order
        // scheduled, so the notes-off goes out first.
        if (!mSong->IsTrackMuted(track) && !engineInstrument)
            QueueMessage(w, track, 0xB0, kAllNotesOff, 0);
    }
    // Saved before startTick is overwritten, because LoopEvent runs later and reports the tick the
    // ended pass began at.
    mLoopReportTick = startTick;
    QueueControl(w - 1, LoopEvent);
    startTick = loopStartTick;
    windowStartTick = -1;
    baseSample = mSong->TickToSample(startTick);
    windowStartSample = -1;
    startTime = w;
}

void MidiClockPlayback::QueueWindowMessages(int64 s, uint64 lengthUnsigned, uint64 tUnsigned) {
    int64 n = int64(lengthUnsigned);
    int64 t = int64(tUnsigned);
    bool newTimes = false;
    if (windowStartSample < 0 || s < windowStartSample || s + n >= windowEndSample) {
        windowStartTick = mSong->SampleToTick(s);
        // Three extra ticks are rendered past the window; the time test below keeps their events
        // out unless they fall inside it.
        int32 e = mSong->SampleToTick(s + n) + 3;
        if (endTick >= 0)
            e = std::min(e, endTick);
        windowStartSample = s;
        windowEndSample = s + n;
        mSong->RenderRange(windowStartTick, e);
        newTimes = true;
    }
    for (int32 track = 0; track < mSong->CountTracks(); ++track) {
        const bool midiDevice =
            mSong->TrackInstrumentKind(track) == MidiClockSong::InstrumentKind::kMidiDevice;
        // A track regenerated at the playhead lets go of its notes before the window's new ones.
        if (mSong->TakeTrackNotesOff(track) && midiDevice && !mSong->IsTrackMuted(track))
            QueueMessage(t, track, 0xB0, kAllNotesOff, 0);
        if (mSong->IsTrackMuted(track) || !mSong->TryLockTrackEvents(track))
            continue;
        int32 count = mSong->CountTrackEvents(track);
        for (int32 i = 0; i < count; ++i) {
            MidiClockEvent* event = mSong->TrackEventAt(track, i);
            if (event == nullptr)
                continue;
            // t - s turns song samples into clock time: with s 500000 and t 501000, an event at
            // sample 620000 gets time 621000.
            if (newTimes)
                event->time = mSong->TickToSample(event->tick) + (t - s);
            if (event->time < t || event->time >= t + n || !midiDevice)
                continue;
            // The status is written back to the event, so when a later call reuses the same
            // rendering the kind is already 0x90 or 0x80 and passes unchanged.
            if (event->kind == kNoteOnKind)
                event->kind = 0x90;
            else if (event->kind == kNoteOffKind)
                event->kind = 0x80;
            QueueMessage(event->time, track, event->kind, uint8(event->number & 0x7F),
                         uint8(event->value & 0x7F));
        }
        mSong->UnlockTrackEvents(track);
    }
}

// Clearing the clock drops the pending re-arming event too, which ends the chain of windows.
void MidiClockPlayback::StopOnClock() {
    running = false;
    mClock->Clear();
}

void MidiClockPlayback::StopEvent(MidiClockSlot* slot) {
    static_cast<MidiClockPlayback*>(slot->context)->StopOnClock();
}

void MidiClockPlayback::LoopEvent(MidiClockSlot* slot) {
    auto* playback = static_cast<MidiClockPlayback*>(slot->context);
    playback->ReportLoop(playback->mLoopReportTick);
}
