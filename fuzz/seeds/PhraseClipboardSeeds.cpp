/*
 * Builds phrases of several kinds, passes selections of them through the clipboard's copy,
 * normalise and write steps, and seeds the resulting bytes. The selections differ in whether a
 * ghost travels with its source, and one result is cut short.
 */
#include "fuzz/FuzzSeeds.h"
#include "fuzz/PhraseChunkFixtures.h"

#include "BaseClasses/Phrases/PhraseClipboard.h"

namespace {

// Works on copies owned by the local vector, so the selected phrases can be reused in later
// selections. Normalising takes the whole set at once and has to come before writing.
std::vector<uint8_t> Copied(const std::vector<Phrase*>& selection) {
    std::vector<std::unique_ptr<Phrase>> clipboard = phrase_clipboard::CopyForClipboard(selection);
    phrase_clipboard::Normalise(clipboard);
    CxBuffer bytes;
    phrase_clipboard::Write(clipboard, bytes);
    return phrasechunks::BytesOf(bytes);
}

} // namespace

VELLATONE_FUZZ_SEEDS(PhraseClipboard) {
    phrasechunks::Prototypes prototypes;
    Phrase plain(nullptr);
    phrasechunks::FillPhrase(plain);
    Phrase generated(nullptr);
    phrasechunks::FillGeneratedPhrase(generated);
    Phrase ghost(nullptr);
    ghost.source = &generated;
    ghost.start = 8192;
    Phrase secondGhost(nullptr);
    secondGhost.source = &generated;
    secondGhost.start = 12288;
    Phrase container(nullptr);
    phrasechunks::FillGeneratedPhrase(container);
    // Relies on FillGeneratedPhrase having created a generator, which is then turned into one that
    // carries phrases of its own.
    container.definition.generator->flags |= GeneratorDescriptor::kNestedMaterial;
    container.definition.generator->phraseDefinitions = std::make_unique<CxOwningList<PhraseDefinition>>();
    // With ownership switched on, the list frees the nested definition allocated below, so nothing
    // here deletes it.
    container.definition.generator->phraseDefinitions->ownsItems = true;
    auto* nested = new PhraseDefinition();
    phrasechunks::FillPlainDefinition(*nested);
    container.definition.generator->phraseDefinitions->AddItem(nested);
    Phrase percussion(nullptr);
    percussion.definition.flags = PhraseDefinition::kGenerated;
    percussion.definition.length = 1024;
    percussion.definition.generator = std::make_unique<GeneratorDescriptor>();
    phrasechunks::FillPercussionDescriptor(*percussion.definition.generator);

    seeds.Add("ghosts-with-source", Copied({&generated, &ghost, &secondGhost}));
    // The source is left out of this selection, so the ghost refers to a phrase that is not copied
    // along with it.
    seeds.Add("ghost-alone", Copied({&ghost}));
    seeds.Add("container", Copied({&container, &plain}));
    seeds.Add("percussion", Copied({&percussion}));
    std::vector<uint8_t> truncated = Copied({&plain, &generated, &ghost});
    // Drops the last 40 bytes so the data ends early. The subtraction is unsigned, so the written
    // selection has to be longer than that.
    truncated.resize(truncated.size() - 40);
    seeds.Add("truncated", truncated);
}
