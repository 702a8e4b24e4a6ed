#pragma once
// TempoSegment: one stretch of the tempo map over which tempo and beats per bar stay the same, with its
// place in ticks and in time units of the map's rate (samples, or microseconds at 1,000,000).
//
// A song publishes its map whole: each rebuild makes a new TempoMapImage and swaps it in, and the one it
// replaces is freed only once no reader holds it. A TempoMapPin holds the current image for its scope,
// so the render thread reads a complete map, never one being rebuilt or freed, without a lock or an
// allocation.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

class Song;
class SongFragment;

class TempoSegment {
public:
    // Time units per second, after the speed factor.
    int32 rate = 0;
    int32 start = 0;
    int32 length = 0;
    float tempo = 120.0f;
    int32 beatsPerBar = 4;
    // The tempo is the host's (the default one when there is no host): no fragment above sets one.
    bool followsHost = false;
    // The fragment whose tempo or signature starts the segment; not owned.
    SongFragment* fragment = nullptr;
    int64 startSample = 0;
    int64 sampleLength = 0;
};

// One published map: the segments in tick order, never changed once published.
class TempoMapImage {
public:
    std::vector<TempoSegment> segments;
    // What the rates and the host's segments were made from, so that the render thread can time the map
    // again for a new host tempo or engine rate without the fragment tree.
    int32 baseRate = 0;
    bool engineRate = false;
    int32 speedFactor = 1;
    float hostTempo = 0.0f;
    // The next map retired by the render thread, which frees nothing itself.
    mutable const TempoMapImage* nextRetired = nullptr;
};

// The song's current map, held for the scope (any thread; lock-free, allocates nothing).
class TempoMapPin {
public:
    explicit TempoMapPin(const Song& song);
    ~TempoMapPin();
    TempoMapPin(const TempoMapPin&) = delete;
    TempoMapPin& operator=(const TempoMapPin&) = delete;

    int32 CountItems() const { return map != nullptr ? int32(map->segments.size()) : 0; }
    bool IsEmpty() const { return CountItems() == 0; }
    // Null outside 0..count-1.
    const TempoSegment* ItemAt(int32 index) const {
        return index >= 0 && index < CountItems() ? &map->segments[size_t(index)] : nullptr;
    }

private:
    const Song& song;
    const TempoMapImage* map;
};
