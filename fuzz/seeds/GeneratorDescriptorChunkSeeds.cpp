#include "fuzz/FuzzSeeds.h"
#include "fuzz/PhraseChunkFixtures.h"

VELLATONE_FUZZ_SEEDS(GeneratorDescriptorChunk) {
    phrasechunks::Prototypes prototypes;
    GeneratorDescriptor values;
    phrasechunks::FillDescriptor(values);
    // The target reads an even first byte as the arpeggiator; chunks start with their size's low byte.
    seeds.Add("points", phrasechunks::Written(values));
    GeneratorDescriptor percussion;
    phrasechunks::FillPercussionDescriptor(percussion);
    seeds.Add("percussion", phrasechunks::Written(percussion));
    GeneratorDescriptor bare;
    seeds.Add("bare", phrasechunks::Written(bare));
}
