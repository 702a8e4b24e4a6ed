#pragma once
// TempoSegment: one stretch of the tempo map over which tempo and beats per bar stay the same, with its
// place in ticks and in time units of the map's rate (samples, or microseconds at 1,000,000).

#include "CORVEX/UtilityKit/CxTypes.h"

class SongFragment;

class TempoSegment {
public:
    // Time units per second, after the speed factor.
    int32 rate = 0;
    int32 start = 0;
    int32 length = 0;
    float tempo = 120.0f;
    int32 beatsPerBar = 4;
    // The fragment whose tempo or signature starts the segment; not owned.
    SongFragment* fragment = nullptr;
    int64 startSample = 0;
    int64 sampleLength = 0;
};
