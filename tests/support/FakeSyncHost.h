#pragma once
// The bridge's view of the program, faked: a composition at a fixed 120 bpm and 48000 Hz, recording what
// the bridge asks of it.

#include "BaseClasses/Audio/BridgeSync.h"

#include <string>
#include <vector>

// A composition at a fixed 120 bpm and 48000 Hz: 24,000 samples per quarter, 93.75 per tick.
class FakeSyncHost : public BridgeSyncHost {
public:
    struct RenderCall {
        bool playing;
        int64 position;
        int32 offset;
        int32 count;
        int32 client;
    };
    bool IsReady() override { return ready; }
    int64 QuarterToSample(double quarter) override { return int64(quarter * 24000.0); }
    int64 TickToSample(int32 tick) override { return int64(tick) * 24000 / 256; }
    void RebuildTempoMap() override { ++tempoMaps; }
    int32 PlayheadTick() override { return playhead; }
    int32 EngineSampleRate() override { return rate; }
    void SetEngineSampleRate(int32 value) override { rate = value; }
    void RaiseTempoChanged() override { ++tempoChanges; }
    void Render(bool playing, int64 songPosition, int32 offset, int32 count, int32* eventCount,
                VstMidiEvent* events, int32 capacity, int32 client) override {
        (void)eventCount, (void)events, (void)capacity;
        renders.push_back({playing, songPosition, offset, count, client});
    }
    void MidiInput(uint32 message) override { input.push_back(message); }
    void PostHostChange(const char* field, int32 value) override {
        posts.push_back(std::string(field) + "=" + std::to_string(value));
    }

    bool ready = true;
    int32 playhead = 0;
    int32 rate = 48000;
    int tempoMaps = 0;
    int tempoChanges = 0;
    std::vector<RenderCall> renders;
    std::vector<uint32> input;
    std::vector<std::string> posts;
};
