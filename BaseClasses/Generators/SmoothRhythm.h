#pragma once
// "Smooth Rhythm" (durations that change by at most one step and fit the position they start on) and "Bass
// Rhythm" (every beat filled with one of up to five short bass patterns), both driven by the random state of
// their first parameter.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

void DefineSmoothRhythm(GeneratorDescriptor& descriptor);
void DefineBassRhythm(GeneratorDescriptor& descriptor);
void SmoothRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                         const int64* values);
void BassRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                       const int64* values);
