#pragma once
// Moving a chord's pitches along the chord's own notes, so that a voicing moves by chord tones: the
// editors draw and play the chords under a phrase this way.

#include "CORVEX/UtilityKit/CxTypes.h"

// Moves each of the n pitches by the number of chord tones the transposition spans (mode 2: counted from
// the chord's base for every pitch; mode 3: the amount's whole octaves; other modes: from each pitch). The
// chord's pitch classes are its pitches' classes. Only the first 12 pitches take part; the rest stay.
// Nothing for mode 0, amount 0 or no pitches.
void TransposePitchesByChordSteps(int32 mode, int32 amount, int32 n, int16* pitches);
