// The 'mctr' chunk reader: refusals change nothing, accepted chunks round-trip.
#include "fuzz/PhraseChunkFixtures.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!phrasechunks::CheckChunkReader<MidiControllerLane>(
            data, size,
            [] {
                // Every lane is built the same way, with the same controller set before reading,
                // so two lanes can differ only by what a chunk put into them. The checker's false
                // becomes an abort, which the fuzzer reports.
                auto lane = std::make_unique<MidiControllerLane>();
                lane->SetController(10, -1, nullptr);
                return lane;
            },
            [](MidiControllerLane& lane, CxBuffer& buffer) { return lane.ReadChunk(buffer); },
            [](const MidiControllerLane& lane, CxBuffer& buffer) { lane.WriteChunk(buffer); }))
        std::abort();
    return 0;
}
