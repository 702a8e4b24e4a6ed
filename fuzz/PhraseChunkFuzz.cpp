// The 'phrs' chunk reader with everything nested in it: refusals change nothing, accepted chunks round-trip.
#include "fuzz/PhraseChunkFixtures.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static phrasechunks::Prototypes prototypes;
    if (!phrasechunks::CheckChunkReader<Phrase>(
            data, size,
            [] {
                auto phrase = std::make_unique<Phrase>(nullptr);
                phrase->start = 77;
                return phrase;
            },
            [](Phrase& phrase, CxBuffer& buffer) { return phrase.ReadChunk(buffer); },
            [](const Phrase& phrase, CxBuffer& buffer) { phrase.WriteChunk(buffer); }))
        std::abort();
    return 0;
}
