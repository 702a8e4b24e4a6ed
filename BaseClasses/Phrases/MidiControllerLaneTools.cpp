// The value tools of MidiControllerLane that the song editor's controller tools apply.

#include "BaseClasses/Phrases/MidiControllerLane.h"
#include "BaseClasses/Phrases/TimeGrid.h"

#include <algorithm>
#include <cmath>

namespace {

// Stands in for a scaling factor of exactly 0, by which the unscale branch could not divide.
constexpr float kSmallestFactor = 0.001f;

// The test is for exactly 0, so a factor of 0.0005 passes as it is.
float SafeFactor(float factor) {
    return factor == 0.0f ? kSmallestFactor : factor;
}

// The sine of the raised-cosine fade at a tick, or nothing where the full amount applies.
bool FadeSine(int32 tick, int32 a, int32 b, int32 c, int32 d, float& sine) {
    // x runs from 0 at the outer end of a fade to 1 where the full amount begins.
    float x = 0.0f;
    // An empty fade (a == b, or c == d below) is left out, which gives a hard edge and keeps the
    // divisor from being 0.
    if (a != b && tick < b)
        x = float(int64(tick) - a) / float(int64(b) - a);
    else if (c != d && tick > c)
        x = float(int64(d) - tick) / float(int64(d) - c);
    else
        return false;
    // Maps x from 0..1 to -pi/2..pi/2, so the sine runs from -1 to 1 and the caller's (sine + 1) /
    // 2 from 0 to 1. With a = 0, b = 100 and tick 25, x is 0.25, the sine about -0.707 and the
    // weight about 0.146.
    const float angle = float(double(x) * 3.1415926535 + -1.570796326794896);
    sine = std::sin(angle);
    return true;
}

float LineValue(int32 tick, int32 tickA, float valueA, int32 tickB, float valueB) {
    // A line of no length has no slope to divide by; the first value stands for it.
    if (tickA == tickB)
        return valueA;
    // The tick differences are taken in 64 bits, so ends far apart cannot overflow. From value 10
    // at tick 0 to 20 at tick 100, tick 25 gives 12.5.
    return float(int64(tick) - tickA) * (valueB - valueA) / float(int64(tickB) - tickA) + valueA;
}

// A linear search: the selection may be in any order, but each lookup costs its whole length at
// worst.
bool Contains(const IndexList& selection, int32 index) {
    return std::find(selection.begin(), selection.end(), index) != selection.end();
}

} // namespace

// Moves the points that exist between the two ticks, both included, onto the line and adds none.
// The ends may come in either order.
void MidiControllerLane::RampValues(int32 tick1, float value1, int32 tick2, float value2) {
    if (tick1 > tick2) {
        std::swap(tick1, tick2);
        std::swap(value1, value2);
    }
    ValuePoint* list = points.Points();
    for (int32 i = 0; i < points.count; ++i) {
        // Points are sorted by tick, so nothing after this one can be in the range.
        if (list[i].tick > tick2)
            break;
        if (list[i].tick >= tick1)
            list[i].value = LineValue(list[i].tick, tick1, value1, tick2, value2);
    }
}

// Works in two passes: the first puts the points already there on the line or removes them, the
// second fills the grid ticks that have none.
void MidiControllerLane::DrawLine(int32 tick1, float value1, int32 tick2, float value2, int32 division) {
    if (tick1 > tick2) {
        std::swap(tick1, tick2);
        std::swap(value1, value2);
    }
    for (int32 i = 0; i < points.count;) {
        ValuePoint& point = points.Points()[i];
        if (point.tick > tick2)
            break;
        const bool onGrid = SnapTimeRound(point.tick, division) == point.tick;
        // The first point holds the lane's initial value: it stays, off the grid or not.
        if (point.tick >= tick1 && (onGrid || i == 0)) {
            point.value = LineValue(point.tick, tick1, value1, tick2, value2);
            ++i;
        } else if (point.tick >= tick1) {
            // The index stays, because the next point has moved into this place.
            RemoveAt(i);
        } else {
            ++i;
        }
    }
    // The loop below could not advance with a step of 0 or less.
    if (division <= 0)
        return;
    const int32 last = SnapTimeFloor(tick2, division);
    // The counter is 64 bits wide so that the step past the last grid tick cannot wrap round and
    // keep the loop going.
    for (int64 g = SnapTimeCeil(tick1, division); g <= last; g += division) {
        // The first pass has already set the points found here. The check also keeps AddPoint from
        // putting a second one at the tick when flag 0x400 is set.
        if (FindPoint(int32(g)) < 0)
            AddPoint(int32(g), LineValue(int32(g), tick1, value1, tick2, value2), nullptr, 0);
    }
}

// The common body of the six offset and scale tools. A null selection means no filter; otherwise a
// point must be both in the range and in the selection.
void MidiControllerLane::ChangeValues(const IndexList* selection, Change change, float amount, float centre,
                                      int32 a, int32 b, int32 c, int32 d) {
    // With a and d both negative, b and c are not looked at and no point is skipped for its tick.
    const bool wholeLane = a < 0 && d < 0;
    ValuePoint* list = points.Points();
    for (int32 i = 0; i < points.count; ++i) {
        ValuePoint& point = list[i];
        if (!wholeLane && point.tick > d)
            break;
        if ((!wholeLane && point.tick < a) || (selection != nullptr && !Contains(*selection, i)))
            continue;
        float sine = 0.0f;
        const bool fading = !wholeLane && FadeSine(point.tick, a, b, c, d, sine);
        if (change == Change::kOffset) {
            // Halfway through a fade the sine is 0, so an amount of 10 adds 5.
            point.value = fading ? point.value + (sine + 1.0f) * amount * 0.5f : point.value + amount;
            continue;
        }
        const float factor = SafeFactor(amount);
        // Fades the factor from 1, which changes nothing, to its full size: a factor of 3 acts as
        // 2 halfway through.
        const float g = fading ? (sine + 1.0f) * (factor - 1.0f) * 0.5f + 1.0f : factor;
        // Scaling works on the distance from the centre, which itself stays put. With centre 64
        // and g = 2, a value of 80 scales to 96 and unscales to 72.
        const float distance = point.value - centre;
        point.value = (change == Change::kScale ? distance * g : distance / g) + centre;
    }
}

void MidiControllerLane::OffsetValues(float delta, int32 a, int32 b, int32 c, int32 d) {
    ChangeValues(nullptr, Change::kOffset, delta, 0.0f, a, b, c, d);
}

void MidiControllerLane::ScaleValues(float factor, int32 a, int32 b, int32 c, int32 d) {
    ChangeValues(nullptr, Change::kScale, factor, 0.0f, a, b, c, d);
}

void MidiControllerLane::UnscaleValues(float factor, int32 a, int32 b, int32 c, int32 d) {
    ChangeValues(nullptr, Change::kUnscale, factor, 0.0f, a, b, c, d);
}

void MidiControllerLane::OffsetSelectedValues(const IndexList& selection, float delta, int32 a, int32 b,
                                              int32 c, int32 d) {
    ChangeValues(&selection, Change::kOffset, delta, 0.0f, a, b, c, d);
}

void MidiControllerLane::ScaleSelectedValues(const IndexList& selection, float factor, float centre, int32 a,
                                             int32 b, int32 c, int32 d) {
    ChangeValues(&selection, Change::kScale, factor, centre, a, b, c, d);
}

void MidiControllerLane::UnscaleSelectedValues(const IndexList& selection, float factor, float centre,
                                               int32 a, int32 b, int32 c, int32 d) {
    ChangeValues(&selection, Change::kUnscale, factor, centre, a, b, c, d);
}

void MidiControllerLane::ClampValues(int32 from, int32 to, float minimum, float maximum) {
    ValuePoint* list = points.Points();
    for (int32 i = 0; i < points.count; ++i) {
        if (list[i].tick > to)
            break;
        if (list[i].tick < from)
            continue;
        // The maximum is applied last, so it wins if the two limits are crossed: with minimum 100
        // and maximum 50, a value of 20 goes to 100 and then to 50.
        if (list[i].value < minimum)
            list[i].value = minimum;
        if (list[i].value > maximum)
            list[i].value = maximum;
    }
}

// Adds to what the selection already holds, with all four limits included. The indexes name points
// by position, so they go stale once points are inserted or removed.
void MidiControllerLane::SelectPoints(IndexList& selection, int32 from, int32 to, float minValue,
                                      float maxValue) const {
    const ValuePoint* list = points.Points();
    for (int32 i = 0; i < points.count; ++i) {
        if (list[i].tick > to)
            break;
        if (list[i].tick >= from && list[i].value >= minValue && list[i].value <= maxValue)
            selection.Add(i);
    }
}
