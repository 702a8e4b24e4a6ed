#pragma once
// "Ostinato Generator": a repeating figure of chord notes on an even grid. A fixed pattern of chord-note
// positions (with a few scale-step offsets) is played note after note, each step optionally repeated, the
// pattern restarted after a set number of quarter notes, a root note an octave down added every few events,
// and a chosen number of events per pattern length moved by a random interval.

#include "BaseClasses/Core/TArray.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"

void DefineOstinatoGenerator(GeneratorDescriptor& descriptor);
void OstinatoProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values);

// The events of one pattern length that may change (1) or keep their pattern value (0): `changes` of the
// changeable ones drawn at random, then the first three events and every bar's first event kept.
TArray<int8> BuildOstinatoChangeMask(int32 eventsPerQuarter, int32 quarters, int32 beatsPerBar, int32 changes,
                                     RandomState* state);
