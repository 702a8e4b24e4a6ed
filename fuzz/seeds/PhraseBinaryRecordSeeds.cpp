/*
 * Writes one plain and one generated phrase as binary library records, each becoming a seed. The
 * library is made the current lookup while the records are written and withdrawn afterwards.
 */
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/PhraseSeedFixtures.h"

using phrasefixture::GeneratedPhrase;
using phrasefixture::PlainPhrase;

VELLATONE_FUZZ_SEEDS(PhraseBinaryRecord) {
    GeneratorRegistry registry;
    BuildGeneratorRegistry(registry);
    PhraseDB library(nullptr, nullptr, &registry);
    PhraseLibraryLookup::SetCurrent(&library);
    for (PhraseDefinition* definition : {PlainPhrase(), GeneratedPhrase(registry)}) {
        Record2 record;
        record.object = definition;
        record.taglist = TagSetParse("group2=\"Rock\"; @riff");
        CxBuffer data;
        library.WriteBinaryRecord(&record, &data);
        // The phrases are told apart by length alone: 1024 means the plain one, so the fixtures
        // must keep their lengths different. The definition is read here, before DeleteObject gets
        // the record.
        seeds.Add(definition->length == 1024 ? "plain" : "generated", data.buffer, size_t(data.offset));
        library.DeleteObject(&record);
    }
    // The library is a local, so the lookup must not keep its address once this function returns.
    PhraseLibraryLookup::SetCurrent(nullptr);
}
