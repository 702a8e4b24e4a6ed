#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/ScrambleBuffer.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SongFileFixtures.h"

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
    ScrambleBuffer(image.data(), uint32(image.size()));
    seeds.Add("fixture-scrambled", image);
}
