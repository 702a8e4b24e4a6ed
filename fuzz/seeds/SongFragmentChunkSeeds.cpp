/*
 * Writes two object trees as seeds, the built fixture song's root and the root of a song nothing
 * was added to, each taking its buffer up to the write offset.
 */
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SongFileFixtures.h"

VELLATONE_FUZZ_SEEDS(SongFragmentChunk) {
    const StandardHarmonyLibraries libraries;
    Song fixture;
    songfixture::BuildFixtureSong(fixture);
    CxBuffer tree;
    fixture.GetRoot()->Write(tree);
    seeds.Add("fixture-tree", tree.buffer, size_t(tree.offset));
    CxBuffer empty;
    Song song;
    song.GetRoot()->Write(empty);
    seeds.Add("empty-root", empty.buffer, size_t(empty.offset));
}
