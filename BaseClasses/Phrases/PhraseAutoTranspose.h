#pragma once
// Evens out the melodic line of selected phrases: the first and the last (in time) keep their transpose,
// and every phrase between is transposed so that its highest note lies nearest the straight line between
// theirs, measured over the start ticks.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

class Phrase;

// The order of phrases by position: -1 when a starts earlier, 1 later; at one start the one reaching
// further in its source's length comes after (0 when they are alike).
int32 ComparePhrasesByStart(const Phrase* a, const Phrase* b);
// The highest sounding pitch of the processed notes (0 without any).
int32 HighestRenderedPitch(const Phrase& phrase);
// Sorts the list by start tick, then source length, keeping the order of equal ones; then, with three or
// more phrases, transposes the middle ones with the transpose mode and marks their tracks for
// regeneration. When the outer two start at one tick there is no line to follow: the middle ones stay.
void AutoTransposePhrases(std::vector<Phrase*>& phrases, int32 transposeMode);
