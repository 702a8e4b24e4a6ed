#pragma once
// A song for the player's tests: one tempo, tracks whose events are written by hand in ticks, and a
// record of the windows the player asked for. RenderRange fills each track's list with the events of
// the range, as a track renders its phrases; TryRenderRange does so only while songLock is free.

#include "BaseClasses/Audio/PlayerSong.h"
#include "BaseClasses/Core/MIDIEventList.h"
#include "BaseClasses/Harmony/Chord.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class FakePlayerSong : public PlayerSong {
public:
    struct Note {
        int32 tick;
        uint8 kind; // 0 note-on, 1 note-off, else a status
        uint8 number;
        uint8 value;
    };
    struct Track {
        PlayerTrack info;
        std::vector<Note> notes;
        MIDIEventList list{256};
        std::mutex lock;
        int32 resets = 0;
        float audioLevel = 0.0f; // an audio track adds this to every sample
    };

    FakePlayerSong(float bpm, int32 lengthTicks, bool* deleted = nullptr)
        : tempo(bpm), length(lengthTicks), deletedFlag(deleted) {}
    ~FakePlayerSong() override {
        if (deletedFlag != nullptr)
            *deletedFlag = true;
    }

    Track& AddTrack(int32 kind, uint8 channel, std::vector<Note> notes = {}) {
        tracks.push_back(std::make_unique<Track>());
        Track& track = *tracks.back();
        track.info.kind = kind;
        track.info.channel = channel;
        track.notes = std::move(notes);
        return track;
    }

    void SetSampleRate(int32 value) override { rate = value; }
    int64 TickToSample(int32 tick) override {
        return int64(std::trunc(double(tick) * 15.0 * rate / (64.0 * tempo)));
    }
    int32 SampleToTick(int64 sample) override {
        return int32(std::floor(double(sample) * 64.0 * tempo / (15.0 * rate)));
    }
    uint32 TempoMapSerial() override { return serial.load(std::memory_order_acquire); }
    // A new tempo, told to the player the way a composition's rebuilt tempo map tells it.
    void ChangeTempo(float bpm) {
        serial.fetch_add(1);
        tempo = bpm;
        serial.fetch_add(1);
    }
    float TempoAtTick(int32) override { return tempo; }
    float FragmentTempoAt(int32) override { return tempo; }
    int32 LengthTicks() override { return length; }
    void RenderRange(int32 from, int32 to) override {
        std::lock_guard<std::mutex> guard(songLock);
        Fill(from, to);
    }
    bool TryRenderRange(int32 from, int32 to) override {
        std::unique_lock<std::mutex> guard(songLock, std::try_to_lock);
        if (!guard.owns_lock())
            return false;
        Fill(from, to);
        return true;
    }
    void Fill(int32 from, int32 to) {
        renders.emplace_back(from, to);
        for (auto& track : tracks) {
            std::lock_guard<std::mutex> guard(track->lock);
            track->list.MakeEmpty();
            for (const Note& note : track->notes) {
                if (note.tick >= from && note.tick < to)
                    track->list.AddEvent(note.tick, note.kind, note.number, note.value);
            }
        }
    }
    void SetRootChord(const Chord& chord) override { rootChords.push_back(chord.base); }

    int32 CountTracks() override { return int32(tracks.size()); }
    bool GetTrack(int32 index, PlayerTrack& out) override {
        if (index < 0 || index >= CountTracks())
            return false;
        out = tracks[size_t(index)]->info;
        return true;
    }
    MIDIEventList* TrackEvents(int32 index) override { return &tracks[size_t(index)]->list; }
    MIDIEventList* LockTrackEvents(int32 index, bool wait) override {
        std::mutex& lock = tracks[size_t(index)]->lock;
        if (wait) {
            lock.lock();
            return &tracks[size_t(index)]->list;
        }
        return lock.try_lock() ? &tracks[size_t(index)]->list : nullptr;
    }
    void UnlockTrackEvents(int32 index, MIDIEventList*) override { tracks[size_t(index)]->lock.unlock(); }
    void ResetTrackPlayback(int32 index) override { ++tracks[size_t(index)]->resets; }
    void MixTrackAudio(int32 index, int64, float* mix, int32 frames) override {
        for (int32 i = 0; i < frames * 2; ++i)
            mix[i] += tracks[size_t(index)]->audioLevel;
    }

    float tempo;
    std::atomic<uint32> serial{0};
    int32 length;
    int32 rate = 48000;
    std::vector<std::unique_ptr<Track>> tracks;
    std::vector<std::pair<int32, int32>> renders;
    // The song's own lock, as an edit on another thread holds it.
    std::mutex songLock;
    std::vector<int32> rootChords;

private:
    bool* deletedFlag;
};
