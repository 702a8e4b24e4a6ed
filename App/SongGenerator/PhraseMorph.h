#pragma once
// The morph behind "Rodave Variruv": fills the morpher phrase with repetitions of the source phrase, one per
// source length, in which the source notes turn step by step into the target's. Shared notes slide in time
// and pitch; the others are removed or added a few at a time in a random order. Every call keeps its work
// in its own buffers and leaves both phrases' notes untouched, so phrases may regenerate on several threads.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

class Phrase;
struct RandomState;

// Installed at start-up with SetPhraseMorphFunction. Nothing happens without a morpher, a source or the
// source's track; a null target morphs the source into itself.
void MorphPhrases(Phrase* morpher, Phrase* source, Phrase* target, uint32 options, RandomState* state);

// How many of the changes have happened by each step: one entry per source length from the source's end
// until the target starts.
std::vector<int32> MorphStepThresholds(int32 sourceStart, int32 sourceLength, int32 targetStart,
                                       int32 changes);
