#pragma once
// What clock-driven playback needs of the song and its tracks: the tempo map, rendering a tick range
// into the tracks' current event lists, and each track's instrument, channel, port and event list. The
// song player implements it over its song; tests implement it with a fixed set of events.

#include "CORVEX/UtilityKit/CxTypes.h"

// One record of a track's event list as the renderer leaves it: kind 0 note-on, 1 note-off, else the
// status without channel (0xB0 ...); tick; sample time; value (velocity or controller value); number
// (key or controller).
struct MidiClockEvent {
    uint8 kind = 0;
    uint8 channel = 0;
    int32 tick = 0;
    int64 time = 0;
    int32 value = 0;
    int16 number = 0;
};

class MidiClockSong {
public:
    enum class InstrumentKind : int32 { kNone = -1, kMidiDevice = 0, kVst = 1, kSoundFont = 2 };

    virtual ~MidiClockSong() = default;

    // The tempo map, prepared with 1,000,000 samples per second: song samples are microseconds.
    virtual int64 TickToSample(int32 tick) = 0;
    virtual int32 SampleToTick(int64 sample) = 0;
    // Renders every track's events of [fromTick, toTick) into its current event list.
    virtual void RenderRange(int32 fromTick, int32 toTick) = 0;

    virtual int32 CountTracks() = 0;
    virtual bool IsTrackMuted(int32 track) = 0;
    virtual InstrumentKind TrackInstrumentKind(int32 track) = 0;
    // 1..16.
    virtual uint8 TrackMidiChannel(int32 track) = 0;
    // The track's MIDI output port (its bridged-mode port while bridged).
    virtual uint32 TrackOutputPort(int32 track) = 0;
    // Forgets the rendered ranges of the track's event lists and its held keys.
    virtual void ResetTrackPlayback(int32 track) = 0;
    // Whether the track's held notes are to stop now (asked once: the request is taken).
    virtual bool TakeTrackNotesOff(int32 track) {
        (void)track;
        return false;
    }

    // The current event list, taken without waiting: false when another thread holds it.
    virtual bool TryLockTrackEvents(int32 track) = 0;
    virtual void UnlockTrackEvents(int32 track) = 0;
    virtual int32 CountTrackEvents(int32 track) = 0;
    // Writable: playback stores the event's clock time and its status.
    virtual MidiClockEvent* TrackEventAt(int32 track, int32 index) = 0;
};
