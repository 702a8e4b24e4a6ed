// The 'hist' chunk reader: refusals change nothing, accepted chunks round-trip.
#include "fuzz/PhraseChunkFixtures.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static phrasechunks::Prototypes prototypes;
    if (!phrasechunks::CheckChunkReader<Phrase>(
            data, size,
            [] {
                // Only a generated phrase writes its history.
                auto phrase = std::make_unique<Phrase>(nullptr);
                phrase->definition.flags = PhraseDefinition::kGenerated;
                phrase->history.AddItem(new PhraseDefinition());
                return phrase;
            },
            [](Phrase& phrase, CxBuffer& buffer) { return phrase.ReadHistoryChunk(buffer); },
            [](const Phrase& phrase, CxBuffer& buffer) { phrase.WriteHistoryChunk(buffer); }))
        std::abort();
    return 0;
}
