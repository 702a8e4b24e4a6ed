/*
 * Writes a library file as text, a header followed by one record per phrase, and seeds it. The
 * phrases come from shared fixtures, and the generated one needs the registry that the library
 * also uses. This function keeps ownership of both and deletes them after the file is made.
 */
#include "BaseClasses/Generators/GeneratorRegistry.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/PhraseSeedFixtures.h"

#include <string>

namespace {

using phrasefixture::GeneratedPhrase;
using phrasefixture::PlainPhrase;

// The records only borrow the definitions, which stay with the caller.
std::string PhraseFile(PhraseDB& library, std::initializer_list<PhraseDefinition*> definitions) {
    PropertyList out;
    library.WriteHeader(&out);
    for (PhraseDefinition* definition : definitions) {
        Record2 record;
        record.object = definition;
        record.taglist = TagSetParse("creationdate=\"2020-01-02\"; @riff");
        library.WriteRecord(&record, &out);
        out.EndLine();
        // Detaches the definition before the record goes out of scope, because the caller still
        // has to delete it.
        record.object = nullptr;
    }
    // Copied by explicit length, so the result does not depend on a terminating zero.
    return std::string(out.Text(), size_t(out.TextLength()));
}

} // namespace

VELLATONE_FUZZ_SEEDS(PhraseDB) {
    GeneratorRegistry registry;
    BuildGeneratorRegistry(registry);
    PhraseDB library(nullptr, nullptr, &registry);
    PhraseDefinition* plain = PlainPhrase();
    PhraseDefinition* generated = GeneratedPhrase(registry);
    seeds.Add("plain-and-generated", PhraseFile(library, {plain, generated}));
    delete plain;
    delete generated;
}
