/*
 * Seeds the written form of four phrase definitions: empty, with notes, generated and audio.
 */
#include "fuzz/FuzzSeeds.h"
#include "fuzz/PhraseChunkFixtures.h"

VELLATONE_FUZZ_SEEDS(PhraseDefinitionChunk) {
    // Declared first, so it stays alive until after the definitions below are destroyed.
    phrasechunks::Prototypes prototypes;
    PhraseDefinition empty;
    seeds.Add("empty", phrasechunks::Written(empty));
    PhraseDefinition plain;
    phrasechunks::FillPlainDefinition(plain);
    seeds.Add("notes", phrasechunks::Written(plain));
    PhraseDefinition generated;
    phrasechunks::FillGeneratedDefinition(generated);
    seeds.Add("generated", phrasechunks::Written(generated));
    PhraseDefinition audio;
    // The audio case has a frame count and a file name where the others have notes or a generator.
    audio.flags = PhraseDefinition::kAudio;
    audio.length = 4096;
    audio.frames = 96000;
    audio.audiofile = "Loops/beat.wav";
    seeds.Add("audio", phrasechunks::Written(audio));
}
