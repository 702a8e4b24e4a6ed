#pragma once
// "Generic Rhythm": a number of events proportional to the phrase's beats, on the finest grid that the
// density and the allowed placement permit, metrically strong positions favoured by fixed weights times a
// draw.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

void DefineGenericRhythm(GeneratorDescriptor& descriptor);
void GenericRhythmProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                          const int64* values);
