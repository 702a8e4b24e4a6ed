/*
 * Seeds the written form of four phrases: untouched, with notes, generated, and a ghost that
 * refers to another phrase.
 */
#include "fuzz/FuzzSeeds.h"
#include "fuzz/PhraseChunkFixtures.h"

VELLATONE_FUZZ_SEEDS(PhraseChunk) {
    phrasechunks::Prototypes prototypes;
    Phrase empty(nullptr);
    seeds.Add("empty", phrasechunks::Written(empty));
    Phrase plain(nullptr);
    phrasechunks::FillPhrase(plain);
    seeds.Add("notes", phrasechunks::Written(plain));
    Phrase generated(nullptr);
    phrasechunks::FillGeneratedPhrase(generated);
    seeds.Add("generated", phrasechunks::Written(generated));
    Phrase ghost(nullptr);
    // The ghost only points at plain, which is declared earlier and therefore outlives it.
    ghost.source = &plain;
    seeds.Add("ghost", phrasechunks::Written(ghost));
}
