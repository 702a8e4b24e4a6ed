#pragma once
// The bar ruler above the master track: a tick line per beat and the bar number at every bar (every
// beat's position in bars.beats when the ruler shows more than bars and there is room), drawn over a
// timeline that starts `leftMargin` pixels into the area.

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>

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
