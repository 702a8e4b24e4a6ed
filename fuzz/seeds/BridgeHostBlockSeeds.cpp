/*
 * Builds two streams of fixed-size records, each a time info followed by a frame count and a
 * client number. One stream advances steadily for two clients; the other strings together changes
 * of position, tempo and flags for a single client.
 */
#include "BaseClasses/Core/VstAbi.h"
#include "fuzz/FuzzSeeds.h"

#include <cstring>
#include <vector>

namespace {

// Blocks as a companion writes them for its host: the time info, the frames and the client.
void AddBlock(std::vector<uint8_t>& out, const VstTimeInfo& time, int32_t frames, int32_t client) {
    // An offset is kept rather than a pointer, since resize may move the storage.
    const size_t at = out.size();
    out.resize(at + sizeof time + 8);
    std::memcpy(out.data() + at, &time, sizeof time);
    std::memcpy(out.data() + at + sizeof time, &frames, 4);
    std::memcpy(out.data() + at + sizeof time + 4, &client, 4);
}

VstTimeInfo Playing(double sample, double tempo) {
    VstTimeInfo time = {};
    time.samplePos = sample;
    time.sampleRate = 48000;
    // Quarter notes from samples: 48000 samples at tempo 120 give 2.0.
    time.ppqPos = sample * tempo / (60.0 * 48000);
    time.tempo = tempo;
    time.timeSigNumerator = 4;
    time.timeSigDenominator = 4;
    time.flags = 2;
    return time;
}

} // namespace

VELLATONE_FUZZ_SEEDS(BridgeHostBlock) {
    std::vector<uint8_t> steady;
    // Both clients get the same position before it moves on by 1024, the block's frame count.
    for (int32_t block = 0; block < 48; ++block)
        for (int32_t client = 0; client < 2; ++client)
            AddBlock(steady, Playing(block * 1024.0, 120), 1024, client);
    seeds.Add("two-clients-playing", steady);

    std::vector<uint8_t> moves;
    AddBlock(moves, Playing(-700, 120), 512, 0); // pre-roll
    // Follows on from the block before: -700 + 512 is -188, and this block crosses sample 0 on its
    // way to 324.
    AddBlock(moves, Playing(-188, 120), 512, 0);
    AddBlock(moves, Playing(324, 120), 512, 0);
    AddBlock(moves, Playing(96000, 120), 512, 0); // a jump
    // The sample position continues without a gap, but the quarter-note position is worked out
    // anew from 90 and falls from 4.0 to about 3.02.
    AddBlock(moves, Playing(96512, 90), 512, 0);  // a tempo change
    AddBlock(moves, Playing(48000, 90), 512, 0);  // back
    // Sample 95900 is about 3.996 quarters and 512 frames add about 0.021, so this block runs
    // across the cycle end at 4.
    VstTimeInfo loop = Playing(95900, 120);
    loop.cycleStartPos = 2;
    loop.cycleEndPos = 4;
    loop.flags = 2 | 4;
    AddBlock(moves, loop, 512, 0);
    VstTimeInfo stopped = Playing(0, 120);
    stopped.flags = 0;
    AddBlock(moves, stopped, 512, 0);
    seeds.Add("preroll-jump-tempo-loop-stop", moves);
}
