#pragma once
// A player the audio engine drives block by block: it puts the events of each block into the
// instruments' queues and adds its audio tracks after the instruments are mixed. This is the engine's
// side of the player; playing a song (windows of ticks, loops, queues, previews) builds on it.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>

class SongPlayer {
public:
    SongPlayer() = default;
    virtual ~SongPlayer() = default;
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;

    // Called on the render thread (or the offline render) for the block of frames starting at position
    // on the engine's sample timeline. Runs under the engine lock; allocates nothing.
    virtual void RenderBlock(uint64 position, uint32 frames, float* mix, float* scratchLeft,
                             float* scratchRight) {
        (void)position, (void)frames, (void)mix, (void)scratchLeft, (void)scratchRight;
    }
    // Adds audio tracks into the mixed block.
    virtual void MixAudioTracks(uint64 position, uint32 frames, float* mix) {
        (void)position, (void)frames, (void)mix;
    }

    // Driven by the MIDI clock or the bridge: the render thread skips RenderBlock.
    std::atomic<bool> clockDriven{false};
    // Set when a temporary player is done; the engine takes it out and deletes it 3 s later.
    std::atomic<bool> disposeRequested{false};
    // Playback active; the transport and the audio export read it.
    std::atomic<bool> running{false};
    // The key the engine registered the player under.
    uint64 key = 0;
};
