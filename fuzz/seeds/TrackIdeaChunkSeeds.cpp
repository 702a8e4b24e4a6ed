/*
 * Writes the idea chunk of one track twice, first as created and then with a rule set name, a
 * possible phrase and a rhythm pattern filled in.
 */
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SongFileFixtures.h"

VELLATONE_FUZZ_SEEDS(TrackIdeaChunk) {
    const StandardHarmonyLibraries libraries;
    Song song;
    Track* track = song.CreateTrack(nullptr, 0);
    CxBuffer defaults;
    track->WriteIdeaChunk(defaults);
    seeds.Add("defaults", defaults.buffer, size_t(defaults.offset));
    track->idea.ruleSetName.SetTo("Pop Rules");
    track->idea.possiblePhrases.AddItem(songfixture::ChordPhrase(1));
    auto pattern = std::make_unique<PhraseDefinition>();
    const std::unique_ptr<Phrase> drums(songfixture::DrumPhrase(1));
    // The drum phrase is freed when this function ends, so the list receives a separate definition
    // copied from it.
    pattern->CopyFrom(drums->definition, false);
    track->idea.rhythmPatterns.AddItem(pattern.release());
    CxBuffer filled;
    track->WriteIdeaChunk(filled);
    seeds.Add("phrase-and-pattern", filled.buffer, size_t(filled.offset));
}
