#pragma once
// What the song editor's controller and envelope lanes are edited with: a lane row as a press sees it,
// the mapping between the row's view pixels and (tick, value), and the range selection of a controller
// lane with its fades.

#include "CORVEX/UtilityKit/CxTypes.h"

class GeneratorDescriptor;
class MidiControllerLane;
class Track;
struct SongEditorRow;

// A lane row copied at the press: a rebuild during the drag may move the view's row records.
struct LaneGeometry {
    static constexpr uint32 kSharedTicks = 0x400;
    static constexpr uint32 kFixedEvents = 0x800;
    static constexpr uint32 kEditedByHand = 0x10000000;
    static constexpr uint32 kDisplayOnly = 0x40;

    bool controllerLane = true;
    Track* track = nullptr;
    MidiControllerLane* lane = nullptr;
    GeneratorDescriptor* controller = nullptr;
    int32 parameterIndex = 0;
    int32 x = 0;
    int32 y = 0;
    int32 width = 0;
    int32 height = 0;
    int32 startTick = 0;
    int32 lengthTicks = 0;
    int32 pixelsPerBeat = 32;
    float minimum = 0.0f;
    float maximum = 1.0f;
    uint32 flags = 0;
    bool displayOnly = false;
    bool velocityLane = false;

    // False for a row that is no lane, or whose lane or descriptor is missing.
    bool From(const SongEditorRow& row, int32 zoom);
    bool FixedEvents() const { return (flags & kFixedEvents) != 0; }

    // View pixels (the view's content coordinates) and lane values. An empty range reads its minimum
    // and puts every value at the row's bottom line.
    int32 TickAt(float viewX) const;
    float XOfTick(int32 tick) const;
    float ValueAt(float viewY) const;
    float YOfValue(float value) const;
    float Bottom() const { return float(y + height - 2); }
    // A view point held to the lane: x from its first tick to its right edge (less the inset the tools
    // keep), y between its top and bottom lines.
    void Clamp(float* viewX, float* viewY, int32 rightInset) const;

    // The lane's points (controller lanes) or the parameter's (envelope lanes).
    int32 CountPoints() const;
    bool PointAt(int32 i, int32* tick, float* value) const;
    // The view position of a point: controller lanes keep x unrounded, envelope lanes round it down; y
    // is rounded down, with what was taken off in yFraction. Each pointer may be null.
    void PointPosition(int32 tick, float value, float* outX, float* outY, float* yFraction) const;
    // The index of the point nearest the view point, -1 when none lies in the visible range, with its
    // squared distance (controller lanes: in x alone).
    int32 NearestPoint(float px, float py, float* distance) const;
};

// One range selection per view: ticks a..d with a fade-in a..b and a fade-out c..d, optionally limited
// to a band of values. Low 0 with high 127 counts as every value, whatever the lane's range.
struct ControllerSelection {
    MidiControllerLane* lane = nullptr;
    int32 start = 0;
    int32 fadeInEnd = 0;
    int32 fadeOutStart = 0;
    int32 end = 0;
    float low = 0.0f;
    float high = 127.0f;

    bool AllValues() const { return low == 0.0f && high == 127.0f; }
    // A selection dragged from right to left is turned round, fades and all, so that the lane's tools
    // find its ticks.
    void PutInOrder();
};
