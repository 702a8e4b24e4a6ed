#pragma once
// The application's side of the bridge over the real engine and the current composition: command 6
// follows the host (BridgeSync) into the engine's bridged block, the composition the companion fetches
// is Song::Write of the current song, the host's tempo and beats per bar become the compositions'
// defaults, and the host's sample rate becomes the engine's.
//
// What only the program's shell knows (its window, its quit, the song editor's playhead, the connection
// work) comes in as hooks; each may stay empty. Everything here runs on "VSTProcessor" except where said.

#include "BaseClasses/Audio/BridgeSync.h"
#include "BaseClasses/Audio/PluginBridge.h"

#include <functional>

class RTAudioEngine;
class Song;

class BridgeSongHost : public PluginBridgeHost, public BridgeSyncHost {
public:
    struct Hooks {
        // The current composition, or null. Empty: the song of the engine's main player (its first).
        std::function<Song*()> currentSong;
        // Before the composition is written for the companion (under the song's lock): the editor's
        // view state into the song.
        std::function<void(Song*)> storeViewState;
        // The song editor's playhead in ticks, where relative sync starts. Empty: 0.
        std::function<int32()> playheadTick;
        // 'host' to the main window: "sig" (beats per bar) or "srate".
        std::function<void(const char* field, int32 value)> hostChanged;
        std::function<void()> bringToFront;
        // The last companion left and none came back.
        std::function<void()> quit;
        // After a registration, or an unregistration that leaves clients.
        std::function<void()> connectionChanged;
    };

    // A null engine means the process's engine (RTAudioEngine::Get) at each call.
    BridgeSongHost(RTAudioEngine* engine, Hooks hooks);

    BridgeSync& Sync() { return mSync; }

    // PluginBridgeHost.
    void ProcessBlock(VstTimeInfo& time, int32 frames, int32 incomingCount, VstMidiEvent* events,
                      int32* eventCount, int32 capacity, int32 client) override;
    bool BuildCompositionChunk(CxBuffer& chunk) override;
    void ApplyBridgeConnection() override;
    void SetSampleRate(int32 rate) override;
    void BringMainWindowToFront() override;
    void PostQuit() override;

    // BridgeSyncHost.
    bool IsReady() override;
    int64 QuarterToSample(double quarter) override;
    int64 TickToSample(int32 tick) override;
    void RebuildTempoMap() override;
    int32 PlayheadTick() override;
    int32 EngineSampleRate() override;
    void SetEngineSampleRate(int32 rate) override;
    void RaiseTempoChanged() override;
    void Render(bool playing, int64 songPosition, int32 offset, int32 count, int32* eventCount,
                VstMidiEvent* events, int32 capacity, int32 client) override;
    void MidiInput(uint32 message) override;
    void PostHostChange(const char* field, int32 value) override;

private:
    RTAudioEngine* Engine() const;
    Song* CurrentSong();

    RTAudioEngine* mEngine;
    Hooks mHooks;
    BridgeSync mSync;
};
