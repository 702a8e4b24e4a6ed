#pragma once
// "Piano Chord Pattern Generator": a two-handed piano accompaniment on the onsets of its rhythm. The right
// hand plays block chords or one of 29 arpeggio patterns, joined by the 7th, 9th, 11th and 13th where asked;
// the left hand adds bass notes with the right hand, on every Nth onset or as one of 18 bar patterns.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

constexpr const char* kPianoChordPatternName = "Piano Chord Pattern Generator";

void DefinePianoChordPattern(GeneratorDescriptor& descriptor);
void PianoChordPatternProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target,
                              const uint32* codes, const int64* values);
