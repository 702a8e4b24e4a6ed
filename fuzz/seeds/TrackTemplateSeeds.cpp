/*
 * Writes the template chunks of the fixture's second track twice, each time after a four-byte
 * marker that also names the seed; the markers are each other's reverse.
 */
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SongFileFixtures.h"

VELLATONE_FUZZ_SEEDS(TrackTemplate) {
    const StandardHarmonyLibraries libraries;
    Song song;
    songfixture::BuildFixtureSong(song);
    for (const char* marker : {"QVBN", "NBVQ"}) {
        CxBuffer out;
        out.WriteBytes(marker, 4);
        song.TrackAt(1)->WriteTemplateChunks(out);
        seeds.Add(marker, out.buffer, size_t(out.offset));
    }
}
