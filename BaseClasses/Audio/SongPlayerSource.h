#pragma once
// The song player's view of a composition: the song's tempo map and RenderRange, and each track's
// instrument, channel, output and current event list.

#include "BaseClasses/Audio/PlayerSong.h"

#include <atomic>
#include <vector>

class Song;

class SongPlayerSource : public PlayerSong {
public:
    // ownsSong deletes the song with the source.
    SongPlayerSource(Song* song, bool ownsSong);
    ~SongPlayerSource() override;
    SongPlayerSource(const SongPlayerSource&) = delete;
    SongPlayerSource& operator=(const SongPlayerSource&) = delete;

    Song* GetSong() override { return song; }
    void SetSampleRate(int32 rate) override;
    int64 TickToSample(int32 tick) override;
    uint32 TempoMapSerial() override;
    int32 SampleToTick(int64 sample) override;
    float TempoAtTick(int32 tick) override;
    float FragmentTempoAt(int32 tick) override;
    int32 LengthTicks() override;
    void RenderRange(int32 fromTick, int32 toTick) override;
    bool TryRenderRange(int32 fromTick, int32 toTick) override;
    void AskForEditedUpdate() override;
    void SetRootChord(const Chord& chord) override;
    bool TryHoldTracks() override;
    void ReleaseTracks() override;
    bool HoldSong() override;
    void ReleaseSong() override;
    int32 CountTracks() override;
    bool GetTrack(int32 track, PlayerTrack& out) override;
    MIDIEventList* TrackEvents(int32 track) override;
    MIDIEventList* LockTrackEvents(int32 track, bool wait) override;
    void UnlockTrackEvents(int32 track, MIDIEventList* list) override;
    bool TakeTrackNotesOff(int32 track) override;
    void ResetTrackPlayback(int32 track) override;
    void CountTrackNote(int32 track, uint8 key, bool on) override;
    int32 TrackHeldNotes(int32 track, int16* keys, int32 max) override;
    void MixTrackAudio(int32 track, int64 songSample, float* mix, int32 frames) override;

private:
    Song* song;
    bool ownsSong;
    std::vector<int16> held; // TrackHeldNotes' scratch, room for every key made at once
    // The thread holding the tracks for a block, and how deep (0: none).
    std::atomic<uint32> holder{0};
    int32 holds = 0;
};
