/*
 * Draws a timeline's ruler from a spec passed in by the caller and keeps no state between calls.
 * One function decides which beats get a number at the current zoom and formats it; the drawing
 * function asks it beat by beat. Painting goes from back to front: background, selected range,
 * numbers with beat and bar lines, then the optional wedge past the right end. Positions are in
 * ticks, and the zoom is the width of a beat in pixels.
 */
#include "App/SongEditor/TimelineRuler.h"

#include "App/PhraseEditorElement/PianoRollColors.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/CxTextLayout.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/BlendColor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The tick-to-pixel conversion in DrawTimelineScale shifts by 8 instead of dividing by this, so
// the two must change together.
constexpr int32 kTicksPerBeat = 256;
constexpr uint32 kRulerBackground = 0x02;
constexpr uint32 kRulerText = 0x05;
constexpr uint32 kRulerSelectedText = 0x06;
constexpr uint32 kRulerGrid = 0x07;
constexpr uint32 kRulerSelectedGrid = 0x08;
constexpr uint32 kBlack = 0xFF000000;

bool CountsBars(int32 format) {
    return format >= 2 && format <= 4;
}

// The beat's numbering for the zoom: bar formats by bars from the signature's start, beat formats by the
// beat's index.
bool Labelled(const TimelineScaleSpec& spec, int32 beat, int32 bars) {
    const int32 zoom = spec.zoom;
    if (zoom <= 0)
        return false;
    if (CountsBars(spec.format)) {
        const int32 fromStart = beat - spec.signatureStart / kTicksPerBeat;
        // The second remainder keeps beats before the signature's start in step: for n = 4, -4
        // gives 0 and is labelled, -3 gives 1 and is not.
        auto every = [&](int32 n) { return ((fromStart % n) + n) % n == 0; };
        if (zoom >= 25)
            return !spec.barsOnly || every(bars);
        if (zoom >= 6)
            return every(bars);
        // From here numbers thin out by whole bars: every second bar at zooms 3 to 5, every
        // sixteenth below that, which is 64 beats in 4-beat bars.
        if (zoom >= 3)
            return every(2 * bars);
        return every(16 * bars);
    }
    if (zoom >= 23)
        return true;
    // The printed number is beat + 1, so three digits begin at beat 99. From there only odd
    // indexes are labelled, giving 100, 102, 104.
    if (zoom >= 17)
        return beat < 99 || beat % 2 != 0;
    if (zoom >= 11)
        return beat % 2 == 0;
    if (zoom >= 9)
        return beat < 99 ? beat % 2 == 0 : beat % 4 == 0;
    if (zoom >= 5)
        return beat % 4 == 0;
    if (zoom >= 3)
        return beat % 8 == 0;
    return beat % 20 == 0;
}

// Rounds towards minus infinity, where plain division rounds towards zero: -1 by 4 gives -1, not
// 0. The divisor must be positive.
int32 FloorDiv(int32 a, int32 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

// An empty string means the beat gets no number at this zoom; the drawing code still draws its
// line.
std::string TimelineScaleLabel(const TimelineScaleSpec& spec, int32 beat) {
    const int32 bars = spec.beatsPerBar >= 1 ? spec.beatsPerBar : 4;
    if (!Labelled(spec, beat, bars))
        return std::string();
    char text[32];
    if (CountsBars(spec.format)) {
        const int32 bar = FloorDiv(beat, bars) + 1;
        // Matches the zoom of 25 from which Labelled accepts single beats. In 4-beat bars, beat 5
        // reads "2.2" and beat -1 reads "0.4".
        if (!spec.barsOnly && spec.zoom > 24)
            std::snprintf(text, sizeof text, "%d.%d", int(bar), int(beat - FloorDiv(beat, bars) * bars + 1));
        else
            std::snprintf(text, sizeof text, "%d", int(bar));
    } else {
        std::snprintf(text, sizeof text, "%d", int(beat + 1));
    }
    return text;
}

void DrawTimelineScale(CxBufferWindow& target, const TimelineScaleSpec& spec, CxTextLayout& layout) {
    using PianoRollColors::Role;
    const CxRect& a = spec.area;
    const CxRect clip = target.clip;
    const float x0 = a.left + spec.scrollX;
    const float y0 = a.top;
    const float height = std::floor(a.Height());
    const float width = a.Width();
    const int32 bars = spec.beatsPerBar >= 1 ? spec.beatsPerBar : 4;
    const int32 signatureBeat = spec.signatureStart / kTicksPerBeat;
    const uint32 background = Role(kRulerBackground);
    const uint32 range = Role(spec.focused ? PianoRollColors::kTimelineSelectedRangeActive
                                           : PianoRollColors::kTimelineSelectedRangeInactive);
    const uint32 text = Role(kRulerText), regionText = Role(kRulerSelectedText);
    const uint32 grid = Role(kRulerGrid), regionGrid = Role(kRulerSelectedGrid);
    FillRect(target, a, kFillCopy, background);
    // Multiplies in 64 bits, so long songs at high zoom do not overflow. 512 ticks past the start
    // at zoom 20 lie 40 pixels in.
    auto xOf = [&](int32 tick) {
        return x0 + spec.xOffset + float((int64(tick) - spec.startTick) * spec.zoom >> 8);
    };
    const int32 end = spec.startTick + spec.lengthTicks;
    // An empty or reversed region, or one wholly outside the shown ticks, draws no band.
    const bool band = spec.showRegion && spec.regionStart < spec.regionEnd &&
                      spec.regionEnd > spec.startTick && spec.regionStart < end;
    if (band) {
        // Top half, from a lighter tint down to the range colour.
        const float left = xOf(std::max(spec.regionStart, spec.startTick));
        const float right = spec.regionEnd > end ? x0 + width : xOf(spec.regionEnd);
        const int32 rows = int32(std::floor(height * 0.5f));
        const uint32 top = BlendColor(range, 0x43FFFFFF);
        for (int32 row = 0; row < rows; ++row) {
            // Runs from 0 on the first row to 1 on the last; a single row takes the range colour
            // and avoids a division by zero.
            const float t = rows > 1 ? float(row) / float(rows - 1) : 1.0f;
            uint32 colour = 0xFF000000u;
            // Mixes the three colour bytes one at a time; alpha is already set to opaque. A byte
            // going from 200 to 100 is 175 at t = 0.25.
            for (int32 shift = 0; shift < 24; shift += 8) {
                const float from = float(top >> shift & 0xFF), to = float(range >> shift & 0xFF);
                colour |= uint32(std::lround(from + (to - from) * t)) << shift;
            }
            FillRect(target, CxRect(left, y0 + 1 + float(row), right, y0 + 2 + float(row)), kFillCopy,
                     colour);
        }
    }
    const int32 firstBeat = FloorDiv(spec.startTick, kTicksPerBeat);
    const int32 beats = spec.lengthTicks / kTicksPerBeat;
    float x = x0 + spec.xOffset;
    const int32 quarter = int32(height) / 4;
    // Stepping by the zoom agrees with xOf when the start tick lies on a beat. The loop ends at
    // the clip's right edge, and a leftover part of a beat gets no line.
    for (int32 i = 0; i < beats && x < clip.right && y0 < clip.bottom; ++i, x += float(spec.zoom)) {
        // A number that starts left of the clip may still reach into it.
        if (x < clip.left - 64)
            continue;
        const int32 b = firstBeat + i;
        const bool inRegion =
            band && int64(b) * kTicksPerBeat >= spec.regionStart && int64(b) * kTicksPerBeat < spec.regionEnd;
        const std::string label = TimelineScaleLabel(spec, b);
        if (!label.empty()) {
            layout.SetColor(inRegion ? regionText : text);
            layout.SetText(label.c_str());
            layout.Draw(target, CxPoint(x + 3, y0 + 1), 1);
        }
        // Bars count from the signature's beat in both directions: with signature beat 4 and 3
        // beats per bar, lines fall on 1, 4, 7 and 10.
        const bool barStart = (((b - signatureBeat) % bars) + bars) % bars == 0;
        if (!barStart) {
            FillRect(target, CxRect(x, y0 + height - float(quarter), x + 1, y0 + height), kFillCopy, grid);
        } else if (!inRegion) {
            FillRect(target, CxRect(x, y0 + 4, x + 1, y0 + height), kFillCopy, grid);
        } else {
            // The band covers just the upper half, so the line changes colour where it ends: at
            // height 24 both meet at y0 + 13.
            const float middle = y0 + float(int32(height) >> 1) + 1;
            FillRect(target, CxRect(x, y0 + 4, x + 1, middle), kFillCopy, regionGrid);
            FillRect(target, CxRect(x, middle, x + 1, y0 + height), kFillCopy, grid);
        }
    }
    // The wedge lies outside the area, reaching 10 pixels past its right edge, so it shows only
    // where the target's clip leaves room.
    if (spec.endWedge) {
        const float right = x0 + width;
        FillRect(target, CxRect(right, y0, right + 1, y0 + height), kFillCopy, kBlack);
        const uint32 inside = BlendColor(background, 0x40FFFFFF) | 0xFF000000u;
        for (int32 column = 1; column <= 8; ++column) {
            const float cx = right + float(column);
            const float top = y0 + float(column), bottom = y0 + height - float(column);
            // Each column loses a pixel at both ends. At height 10 the fourth is 2 pixels tall and
            // the fifth would be empty, so drawing stops there.
            if (bottom - top < 1)
                break;
            FillRect(target, CxRect(cx, top, cx + 1, bottom), kFillCopy, inside);
            FillRect(target, CxRect(cx, top, cx + 1, top + 1), kFillCopy, kBlack);
            FillRect(target, CxRect(cx, bottom - 1, cx + 1, bottom), kFillCopy, kBlack);
        }
        FillRect(target, CxRect(right + 9, y0 + 9, right + 10, std::max(y0 + 10, y0 + height - 9)), kFillCopy,
                 kBlack);
    }
    target.clip = clip;
}
