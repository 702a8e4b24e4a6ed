// The bridge's request reader: the companion writes the shared block, so any bytes may stand in it. The
// input is the block's start (the rest stays zero); it is served twice, as a first request and as a
// second one over what the first answer left. The answers stay inside the block and inside the limits of
// the layout.
#include "BaseClasses/Audio/PluginBridge.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

class FuzzHost : public PluginBridgeHost {
public:
    void ProcessBlock(VstTimeInfo& time, int32 frames, int32 incomingCount, VstMidiEvent* events,
                      int32* eventCount, int32 capacity, int32 client) override {
        (void)time, (void)client;
        FUZZ_CHECK(incomingCount >= 0 && incomingCount <= BridgeBlock::kMaxEvents);
        FUZZ_CHECK(*eventCount == incomingCount && capacity == BridgeBlock::kMaxEvents && frames >= 0);
        // Read every incoming record and fill the rest, as a render that never stops early would.
        uint32 sum = 0;
        for (int32 i = 0; i < incomingCount; ++i)
            sum += uint8(events[i].midiData[0]);
        (void)sum;
        while (*eventCount < capacity)
            events[(*eventCount)++] = BridgeBlock::MakeMidiEvent(0, 0x90, 60, 100);
    }
    bool BuildCompositionChunk(CxBuffer& chunk) override {
        static const uint8 kComposition[1000] = {1, 2, 3};
        chunk.WriteBytes(kComposition, int32(sizeof kComposition));
        return true;
    }
    void Wait(Pause pause, int64 microseconds) override { (void)pause, (void)microseconds; }
};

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
    std::unique_ptr<uint64[]> words(new uint64[kSize / 8]());
    uint8* block = reinterpret_cast<uint8*>(words.get());
    if (size > 0)
        std::memcpy(block, data, std::min<size_t>(size, kSize));
    FuzzHost host;
    FuzzPorts ports;
    PluginBridge bridge(&host, "", &ports);
    for (int pass = 0; pass < 2; ++pass) {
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
            const uint32 total = Read<uint32>(block, kChunkTotalOffset);
            FUZZ_CHECK(total == 0 || total == 1000u);
        }
    }
    return 0;
}
