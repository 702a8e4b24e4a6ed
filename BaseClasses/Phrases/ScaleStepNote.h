#pragma once
// Relative note fields from computed pitches, and the ascending order of 16-bit pitches. Generators turn
// the pitches they compute into chord- or bass-relative notes counted in semitones or in scale steps.

#include "CORVEX/UtilityKit/CxTypes.h"

// Three-way order of two 16-bit pitches (pointers to int16), ascending: *a - *b.
int32 ComparePitches(const void* a, const void* b);

// Expresses pitch relative to base: without intervals as a semitone offset (flags 0x11, or 0x90 for the
// bass); with intervals as a signed count of scale steps (flags 0x41, or 0xC0). False when pitch is no scale
// note; offset then holds the steps counted up to the first scale note beyond it.
bool PitchToScaleStepNote(int16 pitch, bool useBass, int16 base, uint32& flags, int32& secondValue,
                          int32& offset, int32 intervalCount, const int16* intervals);
