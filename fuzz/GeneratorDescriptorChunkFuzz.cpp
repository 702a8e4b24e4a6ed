// The 'ctrl' chunk reader with its 'cont' sub-chunks, nested material and voices, read over a descriptor set
// up from its prototype: refusals change nothing, accepted chunks round-trip.
#include "fuzz/PhraseChunkFixtures.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static phrasechunks::Prototypes prototypes;
    // The first byte picks the kind the chunk is read as.
    const bool percussion = size > 0 && (data[0] & 1) != 0;
    if (!phrasechunks::CheckChunkReader<GeneratorDescriptor>(
            data, size,
            [percussion] {
                return std::make_unique<GeneratorDescriptor>(percussion
                                                                 ? phrasechunks::MakePercussionPrototype()
                                                                 : phrasechunks::MakeArpeggiatorPrototype());
            },
            [](GeneratorDescriptor& descriptor, CxBuffer& buffer) { return descriptor.ReadChunk(buffer); },
            [](const GeneratorDescriptor& descriptor, CxBuffer& buffer) { descriptor.WriteChunk(buffer); }))
        std::abort();
    return 0;
}
