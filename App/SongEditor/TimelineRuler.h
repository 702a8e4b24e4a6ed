#pragma once
// The bar ruler above the master track: a tick line per beat and the bar number at every bar (every
// beat's position in bars.beats when the ruler shows more than bars and there is room), drawn over a
// timeline that starts `leftMargin` pixels into the area.

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxBufferWindow;
class CxTextLayout;

struct TimelineRulerSpec {
    CxRect area;
    float leftMargin = 6.0f;
    // Window x of content x 0 minus the area's left: the horizontal scroll.
    float scroll = 0.0f;
    int32 firstTick = 0;
    int32 lengthTicks = 0;
    int32 pixelsPerBeat = 32;
    int32 beatsPerBar = 4;
    bool barsOnly = false;
};

void DrawTimelineRuler(CxBufferWindow& target, const TimelineRulerSpec& spec, CxTextLayout& layout);
