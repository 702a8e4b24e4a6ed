#pragma once
// A song player's MIDI-clock playback: the clock renderer over the player's song, whose stop event
// stops the player and whose loop event reports the loop's position through the player's callback.
// Only MIDI-device tracks sound in this mode.

#include "BaseClasses/Audio/PlayerSong.h"
#include "BaseClasses/Midi/MidiClockPlayback.h"
#include "BaseClasses/Midi/MidiClockSong.h"

#include <vector>

class SongPlayer;

// The clock renderer's view of a player's song. The clock renderer stores its clock times in the
// events, so each rendered window is copied out of the tracks' lists into events of its own. The clock's
// timer thread reaches the song only in RenderRange, holding it: the window's events and how each track
// plays are copied there, and the tracks' resets it asks for meanwhile are made there, before the render.
// Everything else it asks is answered from those copies, whatever the interface changes in between.
class PlayerClockSong : public MidiClockSong {
public:
    explicit PlayerClockSong(SongPlayer& player) : mPlayer(player) {}

    int64 TickToSample(int32 tick) override;
    int32 SampleToTick(int64 sample) override;
    void RenderRange(int32 fromTick, int32 toTick) override;
    int32 CountTracks() override;
    bool IsTrackMuted(int32 track) override;
    InstrumentKind TrackInstrumentKind(int32 track) override;
    uint8 TrackMidiChannel(int32 track) override;
    uint32 TrackOutputPort(int32 track) override;
    void ResetTrackPlayback(int32 track) override;
    bool TakeTrackNotesOff(int32 track) override;
    bool TryLockTrackEvents(int32 track) override;
    void UnlockTrackEvents(int32) override {}
    int32 CountTrackEvents(int32 track) override;
    MidiClockEvent* TrackEventAt(int32 track, int32 index) override;

private:
    PlayerSong* Source() const;
    // The copy of the track, or null outside the last window's tracks.
    const PlayerTrack* TrackCopy(int32 track) const;

    SongPlayer& mPlayer;
    std::vector<std::vector<MidiClockEvent>> mEvents;
    // How each track played in the last window rendered, with the requests for its held notes to stop.
    struct TrackCopyEntry {
        PlayerTrack track;
        bool valid = false;
        bool notesOff = false;
    };
    std::vector<TrackCopyEntry> mTracks;
    // The tracks (by index) whose playback is to be reset before the next window's render.
    std::vector<int32> mResets;
};

class SongClockPlayback : public MidiClockPlayback {
public:
    SongClockPlayback(SongPlayer& player, MidiClock* clock, MidiClockHandler messageHandler,
                      void* messageContext);

    void StopOnClock() override;
    void ReportLoop(int32 oldStartTick) override;
    // The player's position is the playhead's: it follows the renderer's.
    void PositionMoved() override;

private:
    SongPlayer& mPlayer;
    PlayerClockSong mClockSong;
};
