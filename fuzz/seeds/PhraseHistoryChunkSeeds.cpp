/*
 * Seeds the history chunk of a phrase filled by the fixture and of one without entries.
 */
#include "fuzz/FuzzSeeds.h"
#include "fuzz/PhraseChunkFixtures.h"

VELLATONE_FUZZ_SEEDS(PhraseHistoryChunk) {
    phrasechunks::Prototypes prototypes;
    Phrase generated(nullptr);
    phrasechunks::FillGeneratedPhrase(generated);
    CxBuffer buffer;
    generated.WriteHistoryChunk(buffer);
    seeds.Add("two-entries", phrasechunks::BytesOf(buffer));
    Phrase emptyHistory(nullptr);
    emptyHistory.definition.flags = PhraseDefinition::kGenerated;
    // Selects entry 3 although no entry has been added, so the index points past the end of the
    // history.
    emptyHistory.historyindex = 3;
    CxBuffer empty;
    emptyHistory.WriteHistoryChunk(empty);
    seeds.Add("empty", phrasechunks::BytesOf(empty));
}
