#pragma once
// "Arpeggiator": turns the onsets of its rhythm into a monophonic arpeggio of chord-note indexes taken from a
// shape, optionally filling the silences between repeats of a chord note with sustained notes.

#include "BaseClasses/Core/TArray.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"

constexpr int32 kMaxArpeggioPattern = 1023;
// Key ranges above this are taken as this many chord notes.
constexpr int32 kMaxArpeggioKeyRange = 16;

struct ArpeggioPattern {
    TArray<int8> indexes;
    bool bounce = false;
    bool repeatEnds = false;
};

void DefineArpeggiator(GeneratorDescriptor& descriptor);
void ArpeggiatorProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                        const int64* values);
// The pattern of a shape over n chord notes; the random shapes draw from random.
ArpeggioPattern BuildArpeggioPattern(int32 shape, int32 n, RandomState* random);
