/*
 * Writes a default progression, one of four chords and one of three back to back into one buffer,
 * which becomes a single seed.
 */
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SongFileFixtures.h"

VELLATONE_FUZZ_SEEDS(ChordProgressionChunk) {
    const StandardHarmonyLibraries libraries;
    CxBuffer out;
    ChordProgression().WriteChunk(out);
    songfixture::Progression("Four", {"C", "G", "Am", "F"})->WriteChunk(out);
    songfixture::Progression("Sevenths", {"Dm7", "G7", "Cmaj7"})->WriteChunk(out);
    seeds.Add("three-progressions", out.buffer, size_t(out.offset));
}
