// The 'pdef' chunk reader: refusals change nothing, accepted chunks round-trip.
#include "fuzz/PhraseChunkFixtures.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built on the first input and kept for the later ones, so the names a chunk refers to resolve
    // in each run.
    static phrasechunks::Prototypes prototypes;
    if (!phrasechunks::CheckChunkReader<PhraseDefinition>(
            data, size,
            [] {
                // Starts with a name and a note, so a refused read that cleared or replaced either
                // would change the stored image.
                auto definition = std::make_unique<PhraseDefinition>();
                definition->name = "before";
                definition->AddNote(PhraseNote(0, 256, 60, 100));
                return definition;
            },
            [](PhraseDefinition& definition, CxBuffer& buffer) { return definition.ReadChunk(buffer); },
            [](const PhraseDefinition& definition, CxBuffer& buffer) { definition.WriteChunk(buffer); }))
        std::abort();
    return 0;
}
