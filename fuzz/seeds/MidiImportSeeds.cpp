/*
 * Seeds the fixture's song built with 96 and with 480, then its damaged inputs, each under its own
 * name.
 */
#include "fuzz/FuzzSeeds.h"
#include "fuzz/MidiImportFuzz.h"

VELLATONE_FUZZ_SEEDS(MidiImport) {
    seeds.Add("song-96", midiseeds::Song(96));
    seeds.Add("song-480", midiseeds::Song(480));
    for (const auto& [name, bytes] : midiseeds::Damaged())
        seeds.Add(name, bytes);
}
