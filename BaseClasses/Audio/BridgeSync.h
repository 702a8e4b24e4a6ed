#pragma once
// Bridge command 6: once per audio block of the companion's host, follow the host (sample rate, tempo,
// beats per bar, transport: stopped, started, playing on, jumped, looped) by mapping host sample
// positions to sample positions of the current composition, pass the host's MIDI to the MIDI input, and
// have the engine render the application's events for the block into the shared block.
//
// Two ways to follow the transport, chosen by "vst_use_relative_sync_to_host": absolute sync takes the
// song position from the host's musical position; relative sync starts the song where the user put the
// playhead and then moves in step with the host's samples.
//
// The composition, the engine, the MIDI input and the main window come through BridgeSyncHost.

#include "BaseClasses/Core/VstAbi.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>

class BridgeSyncHost {
public:
    virtual ~BridgeSyncHost() = default;
    // The main window, its audio engine and its transport exist: before that blocks have no effect.
    virtual bool IsReady() = 0;
    // The current composition's sample position of a musical position (256 ticks per quarter), and of a
    // tick, through its tempo map.
    virtual int64 QuarterToSample(double quarter) = 0;
    virtual int64 TickToSample(int32 tick) = 0;
    // The host tempo changed the composition's default tempo: rebuild the tempo map (and audio phrase
    // lengths).
    virtual void RebuildTempoMap() = 0;
    // The song editor's playhead, in ticks.
    virtual int32 PlayheadTick() = 0;
    virtual int32 EngineSampleRate() = 0;
    virtual void SetEngineSampleRate(int32 rate) = 0;
    virtual void RaiseTempoChanged() = 0;
    // The engine's bridge render: the client's events of the stretch [offset, offset + count) of the block,
    // appended at *eventCount (never beyond capacity).
    virtual void Render(bool playing, int64 songPosition, int32 offset, int32 count, int32* eventCount,
                        VstMidiEvent* events, int32 capacity, int32 client) = 0;
    // A short message as if from a MIDI input device (status | data 1 << 8 | data 2 << 16).
    virtual void MidiInput(uint32 message) = 0;
    // 'host' to the main window, with "sig" (beats per bar) or "srate".
    virtual void PostHostChange(const char* field, int32 value) = 0;
};

class BridgeSync {
public:
    static constexpr float kDefaultTempo = 120.0f;
    static constexpr float kMaxTempo = 400.0f;
    static constexpr int32 kDefaultBeatsPerBar = 4;
    static constexpr double kTempoTolerance = 0.001;
    static constexpr int32 kMinSampleRate = 8000;
    static constexpr int32 kMaxSampleRate = 192000;

    explicit BridgeSync(BridgeSyncHost* host) : mHost(host) {}

    // PluginBridgeProcess. time is read and partly written (ppqPos when snapped or wrapped); events hold
    // incomingCount records from the host, and the answer's records go after them.
    void Process(VstTimeInfo& time, int32 frames, int32 incomingCount, VstMidiEvent* events,
                 int32* eventCount, int32 capacity, int32 client);

    // Read by the composition's look-ups on any thread: the default tempo and beats per bar while above 0.
    float HostTempo() const { return mHostTempo.load(); }
    int32 HostBeatsPerBar() const { return mHostBeatsPerBar.load(); }
    // The playback position the song editor shows in bridge mode.
    int64 BlockSongPosition() const { return mBlockSongPosition.load(); }
    void SetRelativeSync(bool relative) { mRelativeSync = relative; }
    // "vst_reset_playback_position_when_relative_sync": every host start takes the playhead anew instead of
    // the start position kept since the user last placed it.
    void SetResetStartOnPlay(bool reset) { mResetStartOnPlay = reset; }
    // The song editor clears it when the user sets a new playback position.
    void ClearStartTick() { mStartTick = -1; }
    int32 StartTick() const { return mStartTick.load(); }
    int64 AnchorHostPosition() const { return mAnchorHost; }
    int64 AnchorSongPosition() const { return mAnchorSong; }

    // Positions in quarters within 0.00005 of a whole number become that number.
    static double Snap(double quarter);
    // The host sample position of a block: rounded as hosts count, held far from overflow.
    static int64 HostPosition(double samplePos);

private:
    int64 TakeStartSong();
    int64 SongOfQuarter(double quarter) { return mHost->QuarterToSample(quarter); }

    BridgeSyncHost* mHost;
    std::atomic<float> mHostTempo{0.0f};
    std::atomic<int32> mHostBeatsPerBar{0};
    int32 mLastBeatsField = 0;
    std::atomic<bool> mRelativeSync{false};
    std::atomic<bool> mResetStartOnPlay{false};
    std::atomic<int32> mStartTick{-1};
    int64 mAnchorHost = -1;
    int64 mAnchorSong = 0;
    int64 mLastHost = 0;
    int64 mRelativeOffset = 0;
    double mLastQuarter = 0.0;
    std::atomic<int64> mBlockSongPosition{0};
};
