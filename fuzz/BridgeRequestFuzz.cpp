// The bridge's request reader: the companion writes the shared block, so any bytes may stand in it. The
// input is the block's start (the rest stays zero); it is served twice, as a first request and as a
// second one over what the first answer left. Host blocks go through the real host sync and the
// engine's bridged block work, with a fixed-tempo song and one player. The answers stay inside the block
// and inside the limits of the layout.
#include "BaseClasses/Audio/BridgeBlockProcessor.h"
#include "BaseClasses/Audio/BridgeSync.h"
#include "BaseClasses/Audio/PluginBridge.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Answers each query with one fixed state, so a run depends on the input alone, and adds up to 300
// notes per call, so repeated stretches can run into the capacity limit.
class FuzzPlayer : public BridgeBlockPlayer {
public:
    // Event times wrap within the stretch: with offset 10 and frames 4 they run 10, 11, 12, 13,
    // 14, then 10 again. The remainder is taken by frames + 1, so a stretch of 0 frames divides by
    // 1 and puts its notes on offset.
    void RenderBridgeBlock(bool transportStarted, bool tempoChanged, bool mainPlayer, int64 position,
                           int32 frames, int32* eventCount, VstMidiEvent* events, int32 capacity, int32 port,
                           int32 offset) override {
        (void)transportStarted, (void)tempoChanged, (void)mainPlayer, (void)position, (void)port;
        FUZZ_CHECK(frames >= 0 && offset >= 0 && *eventCount >= 0 && *eventCount <= capacity);
        // A busy player: a few notes in every stretch, as long as there is room.
        for (int32 i = 0; i < 300 && *eventCount < capacity; ++i)
            events[(*eventCount)++] = BridgeBlock::MakeMidiEvent(offset + i % (frames + 1), 0x90, 60, 100);
    }
    bool IsRunning() override { return true; }
    bool DisposeRequested() override { return false; }
    bool PortStopPending(int32) override { return false; }
    bool IsFresh() override { return false; }
    void SetStartTime(int64) override {}
};

// The sample counter is a plain variable that moves only when the block work sets it, so no audio
// device or clock is involved.
class FuzzEngine : public BridgeBlockEngine {
public:
    uint64 OutputSampleCounter() override { return counter; }
    void SetOutputSampleCounter(uint64 value) override { counter = value; }
    int32 CountPlayers() override { return 1; }
    BridgeBlockPlayer* PlayerAt(int32) override { return &player; }
    bool DisposePlayerAt(int32) override { return false; }
    void PurgeDisposedPlayers() override {}
    bool IsBridged() override { return true; }
    bool ApplicationTransportLeads() override { return false; }
    uint64 counter = 0;
    FuzzPlayer player;
};

// Plays both host roles: the bridge hands a block to ProcessBlock, which passes it to the sync;
// the sync calls back into Render, and from there the block work reaches the player. Each step
// checks what the one before it passed on.
class FuzzHost : public PluginBridgeHost, public BridgeSyncHost {
public:
    FuzzHost() : sync(this), blocks(&engine, nullptr) {}

    void ProcessBlock(VstTimeInfo& time, int32 frames, int32 incomingCount, VstMidiEvent* events,
                      int32* eventCount, int32 capacity, int32 client) override {
        FUZZ_CHECK(incomingCount >= 0 && incomingCount <= BridgeBlock::kMaxEvents);
        // The event count comes in already holding the incoming events, so the check after the
        // sync expects it never to drop below that number.
        FUZZ_CHECK(*eventCount == incomingCount && capacity == BridgeBlock::kMaxEvents && frames >= 0);
        // Has to be set before the sync runs, because Render measures its stretches against it.
        mFrames = frames;
        sync.Process(time, frames, incomingCount, events, eventCount, capacity, client);
        FUZZ_CHECK(*eventCount >= incomingCount && *eventCount <= capacity);
    }
    // The chunk has a fixed size of 1000 bytes, which the checks on the chunk answer rely on;
    // change both together.
    bool BuildCompositionChunk(CxBuffer& chunk) override {
        static const uint8 kComposition[1000] = {1, 2, 3};
        chunk.WriteBytes(kComposition, int32(sizeof kComposition));
        return true;
    }
    // Returns at once, so a pause costs no fuzzing time.
    void Wait(Pause pause, int64 microseconds) override { (void)pause, (void)microseconds; }

    bool IsReady() override { return true; }
    // 24000 samples to a quarter is 120 BPM at 48000 Hz. TickToSample uses the same tempo with 256
    // ticks to a quarter: quarter 1.5 and tick 384 both give sample 36000. Neither follows a
    // changed rate.
    int64 QuarterToSample(double quarter) override { return int64(quarter * 24000.0); }
    int64 TickToSample(int32 tick) override { return int64(tick) * 24000 / 256; }
    void RebuildTempoMap() override {}
    int32 PlayheadTick() override { return 0; }
    int32 EngineSampleRate() override { return rate; }
    void SetEngineSampleRate(int32 value) override {
        FUZZ_CHECK(value >= BridgeSync::kMinSampleRate && value <= BridgeSync::kMaxSampleRate);
        rate = value;
    }
    void RaiseTempoChanged() override { blocks.RaiseTempoChanged(); }
    void Render(bool playing, int64 songPosition, int32 offset, int32 count, int32* eventCount,
                VstMidiEvent* events, int32 capacity, int32 client) override {
        // A stretch may pass the block's end by up to 4 frames: with 512 frames, offset + count
        // may reach 516.
        FUZZ_CHECK(offset >= 0 && count >= 0 && offset + count <= mFrames + 4);
        blocks.Process(playing, songPosition, offset, count, eventCount, events, capacity, client);
    }
    // The low byte is the MIDI status. Only channel messages, 0x80 to 0xEF, may arrive here; data
    // bytes and system messages fail the check.
    void MidiInput(uint32 message) override {
        FUZZ_CHECK((message & 0xFF) >= 0x80 && (message & 0xFF) < 0xF0);
    }
    void PostHostChange(const char*, int32) override {}

    int32 rate = 48000;
    int32 mFrames = 0;
    // Declared before blocks, whose constructor takes its address.
    FuzzEngine engine;
    BridgeSync sync;
    BridgeBlockProcessor blocks;
};

// Opening succeeds for whatever process id and token the block holds, without touching a real
// process.
class FuzzPorts : public BridgeReplyPorts {
public:
    struct Port : BridgeReplyPort {
        void Release() override {}
    };
    std::unique_ptr<BridgeReplyPort> Open(uint32 processId, uint64 token) override {
        (void)processId, (void)token;
        return std::make_unique<Port>();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace BridgeBlock;
    // Allocated as uint64 so the block is aligned to 8 bytes; the trailing parentheses zero it,
    // which defines what a short input leaves unwritten.
    std::unique_ptr<uint64[]> words(new uint64[kSize / 8]());
    uint8* block = reinterpret_cast<uint8*>(words.get());
    // An empty input may come with a null pointer, which memcpy must not get. Input beyond kSize
    // is cut off.
    if (size > 0)
        std::memcpy(block, data, std::min<size_t>(size, kSize));
    // Host and ports are declared before the bridge, which is given their addresses, so they are
    // destroyed after it.
    FuzzHost host;
    FuzzPorts ports;
    PluginBridge bridge(&host, "", &ports);
    for (int pass = 0; pass < 2; ++pass) {
        // Read before serving, since the answer is written into the same block and could change
        // the command the checks below depend on.
        const uint32 command = Read<uint32>(block, kCommandOffset);
        bridge.Serve(block);
        FUZZ_CHECK(bridge.CountClients() <= 1);
        if (command == kProcess) {
            const int32 count = Read<int32>(block, kEventCountOffset);
            FUZZ_CHECK(count >= 0 && count <= kMaxEvents);
        }
        if (command == kGetChunk) {
            FUZZ_CHECK(Read<uint32>(block, kDataOffsetOffset) == kChunkOffset);
            FUZZ_CHECK(Read<uint32>(block, kDataLengthOffset) <= std::min(kMaxChunkPiece, 1000u));
            // The total describes the whole chunk even when the piece is shorter; 0 is accepted as
            // an answer without a chunk.
            const uint32 total = Read<uint32>(block, kChunkTotalOffset);
            FUZZ_CHECK(total == 0 || total == 1000u);
        }
    }
    return 0;
}
