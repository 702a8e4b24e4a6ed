#pragma once

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

class CxBufferWindow;
class CxTextLayout;

// A bar and beat scale numbered at a density that follows the zoom, with the timeline region's band and
// the composition's end wedge when asked for. Ticks are on the caller's time axis.
struct TimelineScaleSpec {
    CxRect area;
    float xOffset = 0.0f;
    float scrollX = 0.0f;
    int32 startTick = 0;
    int32 lengthTicks = 0;
    int32 zoom = 32;
    bool showRegion = false;
    int32 regionStart = 0;
    int32 regionEnd = 0;
    // The primary timecode format: 2 to 4 count bars and beats, the others beats.
    int32 format = 2;
    bool barsOnly = false;
    bool endWedge = false;
    // The signature in force at the start tick (below 1 counts as 4) and the tick it began at.
    int32 beatsPerBar = 4;
    int32 signatureStart = 0;
    // The timeline has the keyboard focus: the region band in the active colour.
    bool focused = false;
};

// Whether a beat gets its number, and the number's text (empty when it gets none).
std::string TimelineScaleLabel(const TimelineScaleSpec& spec, int32 beat);
void DrawTimelineScale(CxBufferWindow& target, const TimelineScaleSpec& spec, CxTextLayout& layout);
