#pragma once
// A player of a fixed list of timed MIDI events for the SoundFont synthesiser: the event times count
// frames from the player's first block. It stops once the last event plus a release tail has passed.
// The command-line renderer and the engine tests drive the engine with it.

#include "BaseClasses/Audio/SongPlayer.h"

#include <vector>

struct TimedMidiEvent {
    uint64 time;  // frames after the player's first block
    uint8 status; // 0x90, 0x80, 0xB0 or 0xE0, without channel
    uint8 channel;
    uint8 data1;
    uint8 data2;
};

class NoteListPlayer : public SongPlayer {
public:
    // Events in time order; the list is copied. tailFrames are played after the last event.
    NoteListPlayer(std::vector<TimedMidiEvent> events, uint64 tailFrames);

    // Arms the player: the next block is its first.
    void Cue();
    void RenderBlock(uint64 position, uint32 frames, float* mix, float* scratchLeft,
                     float* scratchRight) override;

    uint64 StartPosition() const { return startPosition; }

private:
    std::vector<TimedMidiEvent> events;
    uint64 tailFrames;
    size_t nextEvent = 0;
    bool started = false;
    uint64 startPosition = 0;
};
