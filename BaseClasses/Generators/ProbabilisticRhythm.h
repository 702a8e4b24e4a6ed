#pragma once
// "Probabilistic Rhythm": events on a division grid, the slots taken in order of a metric base probability
// mixed with a random draw per slot; and SelectTopWeights, the pick of the best candidates that track
// generation shares.

#include "BaseClasses/Core/TArray.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"

void DefineProbabilisticRhythm(GeneratorDescriptor& descriptor);
void ProbabilisticRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                                const uint32* codes, const int64* values);
// results[0 .. min(n, k) - 1] = the indexes of the largest weights above -1 in falling order (the lowest
// index among equals); each chosen weight becomes -1000; -1 where no weight above -1 is left.
void SelectTopWeights(int32 n, float* weights, int32 k, int32* results);

// The beats per bar a generator weighs positions by: the context's, 4 when absent or not positive.
int32 ContextBeatsPerBar(const uint32* codes, const int64* values);
// Slot indexes ordered by falling weight, the lowest index first among equals; only weights above floor.
void OrderByWeight(const float* weights, int32 n, float floor, IndexList& order);
