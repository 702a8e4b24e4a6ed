#pragma once
// "Euclidean Rhythm": pulses spread as evenly as possible over a cycle of steps (Bjorklund's construction),
// optionally mirrored and rotated, the cycle laid over the span one step per division.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

constexpr int32 kMaxEuclideanSteps = 32;

void DefineEuclideanRhythm(GeneratorDescriptor& descriptor);
void EuclideanRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                            const int64* values);
// The cycle of max(steps, 1) entries (steps taken into 1..32), true for a pulse; pulses taken into 1..steps.
// Returns the number of entries written into pattern (room for kMaxEuclideanSteps).
int32 BuildEuclideanPattern(int32 steps, int32 pulses, bool* pattern);

// The working state of one construction: Bjorklund's count and remainder per level, and the pattern
// written so far (room for kMaxEuclideanSteps entries, which bounds the writing).
struct EuclideanLevels {
    static constexpr int32 kLevels = kMaxEuclideanSteps + 2;
    int32 counts[kLevels] = {};
    int32 remainders[kLevels] = {};
    bool* pattern = nullptr;
    int32 written = 0;
};
// The construction's recursive step: level -1 appends a rest, -2 a pulse; a level from 0 appends its count
// of the level below and then, when its remainder is not 0, the level two below. Other levels append
// nothing, and nothing is appended once the pattern is full.
void BuildEuclideanLevel(EuclideanLevels& levels, int32 level);
