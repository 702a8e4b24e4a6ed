#pragma once
// "Bass Generator": a monophonic bass line over the onsets of its rhythm. A pool of bass notes chosen by the
// note usage is laid over the onsets in a global movement, neighbouring groups may trade places, lead-in
// notes may lead to the first note of the following phrase, and the line is moved down by whole octaves.

#include "BaseClasses/Core/TArray.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"

constexpr const char* kBassGeneratorName = "Bass Generator";
// The most entries a pool of bass notes holds.
constexpr int32 kMaxBassPool = 128;

void DefineBassGenerator(GeneratorDescriptor& descriptor);
void BassGeneratorProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                          const int64* values);

// For n < m: out[0 .. n-1] = the pool positions kept, ascending. Random positions other than the first are
// dropped until n remain.
void PickPoolSubset(int32 n, int32 m, RandomState* random, int32* out);
// For n > m: out[0 .. n-1] = the pool position of each note, non-decreasing, every position 0 .. m-1 used.
// Neighbouring notes are merged into groups n - m times, the cheapest pairs of groups (by the sum of their
// lengths) first.
void GroupNotesOntoPool(int32 n, const int32* lengths, int32 m, int32* out);
// The first note of the cheapest window (a group with the group after it) of the grouping in out that is
// not among the excluded starts; -1 when there is none.
int32 FindCheapestGroupWindow(int32 n, const int32* lengths, const int32* out, int32 excludedCount,
                              const int32* excluded);
