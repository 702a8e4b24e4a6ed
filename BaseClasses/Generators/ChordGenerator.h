#pragma once
// "Chord Generator": at every onset of its rhythm the notes of the chord in force, chord-relative, spread
// over octaves by one of nine fixed layouts, with optional added bass notes.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

void DefineChordGenerator(GeneratorDescriptor& descriptor);
void ChordGeneratorProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                           const int64* values);
