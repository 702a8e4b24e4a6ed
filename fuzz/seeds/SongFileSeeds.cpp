#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/ScrambleBuffer.h"
#include "BaseClasses/Tracks/EngineLinks.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SongFileFixtures.h"

namespace {

// Links whose roster holds one plug-in instance of the song being written: its state goes into the image
// as a saved composition's does.
class OnePluginLinks : public NoEngineLinks {
public:
    std::vector<PluginState> SaveSongPluginStates(const Song*) override {
        PluginState saved;
        saved.number = 3;
        saved.boundTrack = 1;
        saved.fileName = "synth.so";
        saved.gain = 0.8f;
        saved.state = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        return {saved};
    }
};

} // namespace

VELLATONE_FUZZ_SEEDS(SongFile) {
    const StandardHarmonyLibraries libraries;
    // Seeds written at one fixed time stay the same bytes from one run to the next.
    CxManualClock clock;
    Song empty;
    seeds.Add("new-song", songfixture::Image(empty));
    Song fixture;
    songfixture::BuildFixtureSong(fixture);
    std::vector<uint8> image = songfixture::Image(fixture);
    seeds.Add("fixture", image);
    OnePluginLinks plugin;
    EngineLinks* previous = EngineLinks::SetCurrent(&plugin);
    seeds.Add("fixture-with-plugin-state", songfixture::Image(fixture));
    EngineLinks::SetCurrent(previous);
    ScrambleBuffer(image.data(), uint32(image.size()));
    seeds.Add("fixture-scrambled", image);
}
