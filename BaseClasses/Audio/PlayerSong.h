#pragma once
// What a song player needs of the song it plays: the tempo map on the driver's time line, rendering a
// window of ticks into the tracks' current event lists, and for each track its instrument, channel,
// output and event list. The song player reaches a composition through SongPlayerSource; tests give
// it a song of their own with event lists filled by hand.

#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;
class MIDIEventList;
class Song;
class VSTiInstance;

// How one track plays, as the player reads it at each block.
struct PlayerTrack {
    // Instrument kinds: 0 MIDI device, 1 VST instrument, 2 SoundFont; an audio track is kind 3.
    static constexpr int32 kMidiDevice = 0;
    static constexpr int32 kVstInstrument = 1;
    static constexpr int32 kSoundFont = 2;
    static constexpr int32 kAudio = 3;

    int32 kind = -1;
    bool muted = false;
    // 1..16.
    uint8 channel = 1;
    // The MIDI output id (the bridged-mode one while bridged).
    uint32 outputId = 0;
    // The companion plug-in port a MIDI-device track plays to while bridged.
    int32 bridgePort = 0;
    // The instance of a VST-instrument track; null when it has none.
    VSTiInstance* vsti = nullptr;
    int32 soundFontId = -1;
};

class PlayerSong {
public:
    virtual ~PlayerSong() = default;

    // The composition behind it, or null.
    virtual Song* GetSong() { return nullptr; }

    // Prepares the tempo map for a time line of rate units per second.
    virtual void SetSampleRate(int32 rate) = 0;
    virtual int64 TickToSample(int32 tick) = 0;
    // Counts up as the tempo map changes: odd while a change is being made, even when it is done (acquire
    // ordering). A song whose map never changes under a player keeps 0.
    virtual uint32 TempoMapSerial() { return 0; }
    virtual int32 SampleToTick(int64 sample) = 0;
    // The tempo map's tempo at the tick.
    virtual float TempoAtTick(int32 tick) = 0;
    // The tempo of the deepest part at the tick, 120 where there is none.
    virtual float FragmentTempoAt(int32 tick) = 0;
    // The length of the song in ticks.
    virtual int32 LengthTicks() = 0;
    // Renders every track's events of [fromTick, toTick) into its current event list.
    virtual void RenderRange(int32 fromTick, int32 toTick) = 0;
    // RenderRange for the real-time render, which never waits for the song: false, with the lists as
    // they were, while the song is busy on another thread.
    virtual bool TryRenderRange(int32 fromTick, int32 toTick) {
        RenderRange(fromTick, toTick);
        return true;
    }
    // The render thread, once a block: an edit made since the tracks were last brought up to date is
    // handed to whoever brings them up to date off the render thread, before the next window is due.
    // Lock-free, allocates nothing.
    virtual void AskForEditedUpdate() {}
    // The song's root chord becomes the chord, and every track is marked for a new render.
    virtual void SetRootChord(const Chord& chord) { (void)chord; }

    // The render thread, around each block's reads of the tracks: the track list held, never waited for,
    // and how each track plays copied while the song is free. False while the list is being changed: the
    // block then reads no track. Held, GetTrack on the holding thread gives what was copied.
    virtual bool TryHoldTracks() { return true; }
    virtual void ReleaseTracks() {}
    // A thread that may wait (the MIDI clock's, the interface), around its reads of the tracks: the song
    // held, so that neither the track list nor a track's fields change meanwhile. False when it may not be
    // had (the song is being torn down on another thread). The render thread inside TryHoldTracks takes it
    // at once and reads its copies.
    virtual bool HoldSong() { return true; }
    virtual void ReleaseSong() {}

    virtual int32 CountTracks() = 0;
    // False when there is no such track.
    virtual bool GetTrack(int32 track, PlayerTrack& out) = 0;
    // The track's current event list; null when it has none.
    virtual MIDIEventList* TrackEvents(int32 track) = 0;
    // Takes the track's current list and returns the list taken: at once or not at all when wait is false
    // (the device-driven render); null when there is none. The song may switch to its other list while it
    // is held: what is read and given back is the list returned, never the one current at the time.
    virtual MIDIEventList* LockTrackEvents(int32 track, bool wait) = 0;
    virtual void UnlockTrackEvents(int32 track, MIDIEventList* list) = 0;
    // Forgets the rendered ranges of the track and its held keys.
    virtual void ResetTrackPlayback(int32 track) = 0;
    // Whether the track's held notes are to stop now (asked once: the request is taken). Render thread.
    virtual bool TakeTrackNotesOff(int32 track) {
        (void)track;
        return false;
    }
    // Bridged mode keeps count of the keys each track holds at the host: a note-on counts up, a note-off
    // down; the held keys are written to keys (at most max), their number returned.
    virtual void CountTrackNote(int32 track, uint8 key, bool on) { (void)track, (void)key, (void)on; }
    virtual int32 TrackHeldNotes(int32 track, int16* keys, int32 max) {
        (void)track, (void)keys, (void)max;
        return 0;
    }
    // Adds an audio track's audio at the song sample into the interleaved stereo mix.
    virtual void MixTrackAudio(int32 track, int64 songSample, float* mix, int32 frames) {
        (void)track, (void)songSample, (void)mix, (void)frames;
    }
};
