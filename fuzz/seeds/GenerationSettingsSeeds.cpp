/*
 * Writes the generation chunk of a new song and of the fixture song, with a fresh song and buffer
 * for each so nothing carries over.
 */
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SongFileFixtures.h"

VELLATONE_FUZZ_SEEDS(GenerationSettings) {
    const StandardHarmonyLibraries libraries;
    for (bool withProgressions : {false, true}) {
        Song song;
        if (withProgressions)
            songfixture::BuildFixtureSong(song);
        CxBuffer out;
        song.WriteGenerationChunk(out);
        seeds.Add(withProgressions ? "two-progressions" : "defaults", out.buffer, size_t(out.offset));
    }
}
