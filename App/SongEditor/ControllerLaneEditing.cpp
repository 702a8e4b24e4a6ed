// The lane mapping, nearest points and the selection's order for the song editor's lane editing.

#include "App/SongEditor/ControllerLaneEditing.h"

#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/MidiControllerLane.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Maps a lane row between view pixels and ticks or values, and finds the point nearest a press.
// From copies the row's numbers and must succeed before the other methods are used; points are
// still read live from the lane or descriptor. It sets only the pointer of its own kind, and the
// point methods try lane first, so each row needs a fresh LaneGeometry. TickAt and XOfTick undo
// each other, as do ValueAt and YOfValue, and NearestPoint measures through PointPosition.
bool LaneGeometry::From(const SongEditorRow& row, int32 zoom) {
    const ParameterDefinition* definition = nullptr;
    if (row.kind == kControllerLaneRow && row.lane != nullptr) {
        controllerLane = true;
        lane = row.lane;
        definition = &row.lane->definition;
    } else if (row.kind == kEnvelopeLaneRow && row.controller != nullptr && row.parameterIndex >= 0 &&
               row.parameterIndex < row.controller->parameterCount) {
        controllerLane = false;
        controller = row.controller;
        parameterIndex = row.parameterIndex;
        definition = &row.controller->definitions[size_t(row.parameterIndex)];
    } else {
        return false;
    }
    track = row.track;
    x = row.x;
    y = row.y;
    width = row.width;
    height = row.height;
    startTick = row.startTick;
    lengthTicks = row.lengthTicks;
    // TickAt divides by this, so a zoom of zero or less becomes 1.
    pixelsPerBeat = std::max(1, zoom);
    minimum = definition->minimum;
    maximum = definition->maximum;
    flags = definition->flags;
    displayOnly = (definition->capabilities & kDisplayOnly) != 0;
    // Recognised by the exact label text, so a changed label would turn the flag off.
    velocityLane = controllerLane && definition->label == "Note On Velocity";
    return true;
}

// A beat is 256 ticks and the first tick lies 6 pixels inside the row. With x 0, start tick 512
// and 32 pixels per beat, view x 22 gives 16 / 32 * 256 = 128, so tick 640.
int32 LaneGeometry::TickAt(float viewX) const {
    return int32(std::trunc((viewX - 6.0f - float(x)) / float(pixelsPerBeat) * 256.0f)) + startTick;
}

// The subtraction is done in 64 bits so that ticks far apart cannot overflow.
float LaneGeometry::XOfTick(int32 tick) const {
    return float(x) + 6.0f + float(int64(tick) - startTick) * float(pixelsPerBeat) / 256.0f;
}

// The span runs from y + 3 down to Bottom(), which is height - 5 pixels. With y 0 and height 45,
// Bottom() is 43, so view y 23 is halfway: 63.5 in a range of 0 to 127. The result is not limited
// to the range; Clamp the point first where that matters.
float LaneGeometry::ValueAt(float viewY) const {
    const float span = float(height - 5);
    if (span <= 0.0f)
        return minimum;
    return minimum + (maximum - minimum) * (Bottom() - viewY) / span;
}

float LaneGeometry::YOfValue(float value) const {
    if (!(maximum > minimum))
        return Bottom();
    return Bottom() - float(height - 5) * (value - minimum) / (maximum - minimum);
}

// The inner max keeps each upper bound from falling below its lower one, which std::clamp
// requires. With x 0, width 20 and an inset of 30 the right bound would be -10, and becomes 6.
void LaneGeometry::Clamp(float* viewX, float* viewY, int32 rightInset) const {
    *viewX = std::clamp(*viewX, float(x) + 6.0f, std::max(float(x) + 6.0f, float(x + width - rightInset)));
    *viewY = std::clamp(*viewY, float(y) + 3.0f, std::max(float(y) + 3.0f, Bottom()));
}

int32 LaneGeometry::CountPoints() const {
    if (lane != nullptr)
        return lane->points.count;
    if (controller != nullptr)
        return controller->slots[size_t(parameterIndex)].count;
    return 0;
}

bool LaneGeometry::PointAt(int32 i, int32* tick, float* value) const {
    if (lane != nullptr)
        return lane->GetPoint(i, tick, value) == 0;
    int32 length = 0;
    return controller != nullptr && controller->GetPoint(parameterIndex, i, tick, value, &length) == 0;
}

void LaneGeometry::PointPosition(int32 tick, float value, float* outX, float* outY, float* yFraction) const {
    float px = XOfTick(tick);
    if (!controllerLane)
        px = std::floor(px);
    const float py = YOfValue(value);
    const float rounded = std::floor(py);
    if (outX != nullptr)
        *outX = px;
    if (outY != nullptr)
        *outY = rounded;
    if (yFraction != nullptr)
        *yFraction = py - rounded;
}

// Relies on points in tick order, since it stops at the first one past the row's last tick; a
// point exactly on that tick still counts. Points before the start are skipped but keep their
// numbers, so the result indexes the full list. On equal distances the earlier point wins. When
// none is found, the distance given back is 1e9.
int32 LaneGeometry::NearestPoint(float px, float py, float* distance) const {
    int32 best = -1;
    float bestDistance = 1e9f;
    float previousX = -100.0f;
    const int64 lastTick = int64(startTick) + lengthTicks;
    const int32 count = CountPoints();
    for (int32 i = 0; i < count; ++i) {
        int32 tick = 0;
        float value = 0.0f;
        PointAt(i, &tick, &value);
        if (tick < startTick)
            continue;
        if (tick > lastTick)
            break;
        float x = 0, y = 0;
        PointPosition(tick, value, &x, &y, nullptr);
        // Past the press, once the point before was not left of it, no later point can be nearer.
        if (x > px && previousX >= px)
            break;
        const float d = controllerLane ? (x - px) * (x - px) : (x - px) * (x - px) + (y - py) * (y - py);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
        previousX = x;
    }
    if (distance != nullptr)
        *distance = bestDistance;
    return best;
}

// Both pairs must be swapped together: 400, 350, 150, 100 becomes 100, 150, 350, 400, so the fades
// stay at their own ends.
void ControllerSelection::PutInOrder() {
    if (end >= start)
        return;
    std::swap(start, end);
    std::swap(fadeInEnd, fadeOutStart);
}
