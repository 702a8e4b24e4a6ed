#include "App/SongEditor/IdeaSettingsFile.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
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
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

VELLATONE_FUZZ_SEEDS(IdeaFile) {
    const StandardHarmonyLibraries libraries;
    Song song;
    Track* track = song.CreateTrack(nullptr, 0);
    seeds.Add("new-track", Saved(*track, "new-track"));
    track->idea.ruleSetName.SetTo("Pop Rules");
    track->idea.magnet = 0x81;
    track->idea.possiblePhrases.AddItem(songfixture::ChordPhrase(1));
    auto pattern = std::make_unique<PhraseDefinition>();
    const std::unique_ptr<Phrase> drums(songfixture::DrumPhrase(1));
    pattern->CopyFrom(drums->definition, false);
    track->idea.rhythmPatterns.AddItem(pattern.release());
    seeds.Add("phrase-and-pattern", Saved(*track, "phrase-and-pattern"));
}
