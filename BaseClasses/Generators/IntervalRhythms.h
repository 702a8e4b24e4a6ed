#pragma once
// Rhythm generators that lay regular or recursively divided grids over the span: "Simple Intervals" (one
// interval, straight, triplet or shuffled), "Toggle Intervals" (a set of intervals combined by parity),
// "Subdivision" (repeated splitting of the span) and "Polyrhythm" (up to three equal divisions merged).

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

void DefineSimpleIntervals(GeneratorDescriptor& descriptor);
void DefineToggleIntervals(GeneratorDescriptor& descriptor);
void DefineSubdivision(GeneratorDescriptor& descriptor);
void DefinePolyrhythm(GeneratorDescriptor& descriptor);

void SimpleIntervalsProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                            const int64* values);
void ToggleIntervalsProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                            const int64* values);
void SubdivisionProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                        const int64* values);
void PolyrhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                       const int64* values);
