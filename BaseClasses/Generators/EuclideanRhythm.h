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
