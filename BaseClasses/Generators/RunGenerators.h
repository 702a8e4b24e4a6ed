#pragma once
// "Piano Run Generator" and "Dyads Run Generator". The piano run plays a chord-note figure read from a small
// table per technique up or down the keyboard on a fixed grid, octave after octave; it needs no rhythm. The
// dyads run takes its rhythm's onsets and walks them up or down the scale one degree per onset, adding a
// second note a chosen interval above and, for more voices, octave doublings below.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

void DefinePianoRunGenerator(GeneratorDescriptor& descriptor);
void DefineDyadsRunGenerator(GeneratorDescriptor& descriptor);

// Reads 'Clst' only (the first chord's size picks the waterfall tables).
void PianoRunProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values);
// Reads 'Slst' only.
void DyadsRunProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values);

// The piano run's grid: the next event's tick after one step, pulled up to the beat when it lands in the
// last five ticks before it (so the triplet grids keep to the beat).
int32 NextPianoRunTick(int32 tick, int32 step);
