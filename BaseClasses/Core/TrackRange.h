#pragma once
// The target a track hands to a variation that runs once over a range of the track instead of once per
// phrase: the track's phrases in start order and the range being rendered.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxList;

struct TrackRange {
    // Phrase pointers in start order; not owned.
    CxList* phrases = nullptr;
    int32 firstTick = 0;
    // Exclusive.
    int32 endTick = 0;
};
