/*
 * Produces one seed per kind of request by letting the BridgeRequests writers fill a full-size
 * block, then cutting off its trailing zeros. The lambdas differ only in the request they write;
 * the block, its header and the trimming are shared.
 */
#include "BaseClasses/Audio/BridgeCompanion.h"
#include "fuzz/FuzzSeeds.h"

#include <vector>

namespace {

// The block up to its last byte that is not zero: the reader sees zeros beyond the input.
std::vector<uint8_t> Trimmed(const std::vector<uint8_t>& block) {
    size_t end = block.size();
    // A zero inside the data stays, as the scan stops at the last nonzero byte; a block of zeros
    // alone would give an empty vector.
    while (end > 0 && block[end - 1] == 0)
        --end;
    return std::vector<uint8_t>(block.begin(), block.begin() + long(end));
}

template <typename Fn> std::vector<uint8_t> MadeRequest(Fn write) {
    // The vector starts out zeroed, so whatever the writers leave untouched at the end can be
    // trimmed. The header goes in first and the request is written over the same block.
    std::vector<uint8_t> block(BridgeBlock::kSize);
    BridgeBlock::WriteHeader(block.data());
    write(block.data());
    return Trimmed(block);
}

} // namespace

VELLATONE_FUZZ_SEEDS(BridgeRequest) {
    using namespace BridgeBlock;
    seeds.Add("register",
              MadeRequest([](uint8* b) { BridgeRequests::WriteRegister(b, 7, 1234, 99, "Host"); }));
    // Differs from the seed above in the first number, 0 instead of 7, and in a name that contains
    // a space.
    seeds.Add("register-key-0",
              MadeRequest([](uint8* b) { BridgeRequests::WriteRegister(b, 0, 1234, 99, "Some Host"); }));
    seeds.Add("unregister",
              MadeRequest([](uint8* b) { BridgeRequests::WriteCommand(b, 7, 1234, 99, kUnregister, 0); }));
    seeds.Add("sample-rate", MadeRequest([](uint8* b) {
                  BridgeRequests::WriteCommand(b, 7, 1234, 99, kSetSampleRate, 44100);
              }));
    seeds.Add("chunk-first",
              MadeRequest([](uint8* b) { BridgeRequests::WriteCommand(b, 7, 1234, 99, kGetChunk, 0); }));
    // The same command as the seed before, with a nonzero last argument.
    seeds.Add("chunk-later",
              MadeRequest([](uint8* b) { BridgeRequests::WriteCommand(b, 7, 1234, 99, kGetChunk, 229224); }));
    seeds.Add("front",
              MadeRequest([](uint8* b) { BridgeRequests::WriteCommand(b, 7, 1234, 99, kBringToFront, 0); }));
    seeds.Add(
        "process", MadeRequest([](uint8* b) {
            VstTimeInfo time = {};
            time.samplePos = 48000;
            time.sampleRate = 48000;
            // Agrees with the other fields: 48000 samples at 48000 per second are one second,
            // which is 2 quarters at tempo 120. That lies before the cycle from 4 to 8.
            time.ppqPos = 2.0;
            time.tempo = 120;
            time.cycleStartPos = 4;
            time.cycleEndPos = 8;
            time.timeSigNumerator = 3;
            time.timeSigDenominator = 4;
            time.flags = 2 | 4;
            // A note on for key 60 and its note off; the count passed to WriteProcess has to match
            // this array.
            const VstMidiEvent events[2] = {MakeMidiEvent(0, 0x90, 60, 100), MakeMidiEvent(10, 0x80, 60, 0)};
            BridgeRequests::WriteProcess(b, 7, 1234, 99, 512, time, events, 2);
        }));
}
