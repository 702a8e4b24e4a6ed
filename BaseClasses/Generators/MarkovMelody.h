#pragma once
// "Markov Melody Generator": gives every onset of its rhythm a scale step chosen from the movement of the
// two notes before it. Each of eleven movement rules has a weight (relative probabilities) and most have a
// set of allowed step offsets (how far the next note may move).

#include "BaseClasses/Core/TArray.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"

using FloatArray = TArray<float>;

void DefineMarkovMelodyGenerator(GeneratorDescriptor& descriptor);
void MarkovMelodyProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values);

// The buttons of the generator panel. "Randomize!": every weight becomes one of 0, 25, 50, 75, 100 and
// every offset set one of 1, 3, 7, 6, from the process-wide random sequence (the seed stays). "Reset": the
// defaults.
void RandomizeMarkovMelody(GeneratorDescriptor& descriptor);
void ResetMarkovMelody(GeneratorDescriptor& descriptor);

FloatArray MakeRuleWeights(float a, float b, float c, float d, float e);
// Appends, in order, each element of from that into does not hold yet.
void AppendUnique(IndexList& into, const IndexList& from);
// The first index whose running sum of weights exceeds u x (sum of all weights); count - 1 when none does
// (-1 for an empty list).
int32 PickWeighted(const FloatArray& weights, RandomState* state);
// 0 below 0, count - 1 above 0.999, else trunc(u x count). Callers clamp the result.
int32 IndexForUnit(int32 count, float unit);
