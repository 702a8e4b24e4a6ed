#pragma once
// "Fingerpicking Generator": a guitar picking pattern on a grid of beats or half beats over the whole phrase:
// one or two bass strings placed by bar patterns (or Travis picking), and treble strings picked in a random
// order that never repeats a string twice in a row, optionally pinched with the bass.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

constexpr const char* kFingerpickingName = "Fingerpicking Generator";

void DefineFingerpicking(GeneratorDescriptor& descriptor);
void FingerpickingProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                          const int64* values);

// The index of the largest of the n values, the first on ties, compared from -1.0 (so -1 when none is
// larger than -1.0).
int32 IndexOfLargest(const float* values, int32 n);
// out[i] = IndexOfLargest of the values for i below k (k held to n), each found value then overwritten with
// -1000.0.
void PickLargestIndexes(float* values, int32 n, int32 k, int32* out);
