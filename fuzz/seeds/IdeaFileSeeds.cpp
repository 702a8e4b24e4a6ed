/*
 * Saves the idea settings of tracks to files and uses their bytes as seeds. One track is saved
 * fresh and again with a phrase and a rhythm pattern; a second one holds a generated phrase, a
 * morpher and a rhythm. The idea's lists receive heap objects, which are handed over rather than
 * kept.
 */
#include "App/SongEditor/IdeaSettingsFile.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/GeneratorSetups.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SongFileFixtures.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

std::string Saved(const Track& track, const char* name) {
    const std::string path = IdeaSettingsFile::Save(track, (FuzzScratchFolder() + "/" + name).c_str());
    // Save returns the path of the file, which is opened instead of the one passed in.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A generated phrase with a rhythm generator, which a rhythm pattern of the ideas replaces.
Phrase* GeneratedPhrase(int32 length) {
    Phrase* phrase = songfixture::ChordPhrase(1);
    PhraseDefinition& definition = phrase->definition;
    // The two flags go with the two descriptors set below; they belong together.
    definition.flags |= PhraseDefinition::kGenerated | PhraseDefinition::kHasRhythmGenerator;
    definition.generator = std::make_unique<GeneratorDescriptor>();
    DefineDummyGenerator(*definition.generator);
    definition.rgenerator = std::make_unique<GeneratorDescriptor>();
    DefineManualEditingGenerator(*definition.rgenerator);
    definition.length = length;
    return phrase;
}

} // namespace

VELLATONE_FUZZ_SEEDS(IdeaFile) {
    const StandardHarmonyLibraries libraries;
    Song song;
    Track* track = song.CreateTrack(nullptr, 0);
    // Saved before the idea is touched, so this seed holds the defaults.
    seeds.Add("new-track", Saved(*track, "new-track"));
    track->idea.ruleSetName.SetTo("Pop Rules");
    track->idea.magnet = 0x81;
    track->idea.possiblePhrases.AddItem(songfixture::ChordPhrase(1));
    auto pattern = std::make_unique<PhraseDefinition>();
    // Only the definition is copied from the drum phrase, so the phrase stays owned here and
    // serves both tracks.
    const std::unique_ptr<Phrase> drums(songfixture::DrumPhrase(1));
    pattern->CopyFrom(drums->definition, false);
    track->idea.rhythmPatterns.AddItem(pattern.release());
    seeds.Add("phrase-and-pattern", Saved(*track, "phrase-and-pattern"));

    // Generation takes the pattern's rhythm for the generated phrase, and a morpher fills between phrases.
    Track* generating = song.CreateTrack(nullptr, 0);
    generating->idea.possiblePhrases.AddItem(GeneratedPhrase(1024));
    Phrase* morpher = songfixture::ChordPhrase(1);
    morpher->definition.flags |= PhraseDefinition::kForceRegenerate;
    generating->idea.possiblePhrases.AddItem(morpher);
    // The counts match the two phrases and one pattern that the lists end up with.
    generating->idea.phrasesToUse = 2;
    generating->idea.rhythmPatternsToUse = 1;
    auto rhythm = std::make_unique<PhraseDefinition>();
    rhythm->CopyFrom(drums->definition, false);
    generating->idea.rhythmPatterns.AddItem(rhythm.release());
    seeds.Add("generated-phrase-rhythm-and-morpher",
              Saved(*generating, "generated-phrase-rhythm-and-morpher"));
}
