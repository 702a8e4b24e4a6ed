/*
 * Serialises two controller lanes into seeds, one filled by the shared fixture and one set up here
 * as pitch bend.
 */
#include "fuzz/FuzzSeeds.h"
#include "fuzz/PhraseChunkFixtures.h"

VELLATONE_FUZZ_SEEDS(MidiControllerLaneChunk) {
    MidiControllerLane volume;
    phrasechunks::FillLane(volume);
    seeds.Add("volume", phrasechunks::Written(volume));
    MidiControllerLane bend;
    bend.SetChannelMessage(MidiControllerLane::kPitchBend, 2, -1, "Pitch Bend");
    bend.definition.flags = ParameterDefinition::kSharedTicks;
    // 8192 is the centre of MIDI's 14-bit bend range, so the lane starts bent upwards and is back
    // at rest by 96.
    bend.AddPoint(0, 9000.0f, nullptr, 0);
    bend.AddPoint(96, 8192.0f, nullptr, 0);
    seeds.Add("pitch-bend", phrasechunks::Written(bend));
}
