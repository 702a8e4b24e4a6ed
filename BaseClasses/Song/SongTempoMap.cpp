// The tempo map: segments of constant tempo and beats per bar built from the fragment tree, and the
// conversions between ticks and time units (samples, or microseconds) that the render thread, the
// MIDI clock and the transport use. The conversions allocate nothing.

#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Core/VstBridgeMode.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"

#include <algorithm>
#include <cmath>

namespace {

float ClampTempo(float tempo) {
    if (!(tempo >= Song::kMinTempo))
        return Song::kMinTempo;
    return std::min(tempo, Song::kMaxTempo);
}

int64 Truncate(double value) {
    if (!(value > -9.2e18))
        return value != value ? 0 : INT64_MIN;
    if (value >= 9.2e18)
        return INT64_MAX;
    return int64(value);
}

// Time units of a span of ticks: ticks x rate x 15 in integers, over tempo x 64 in single precision.
double TicksToUnits(int64 ticks, const TempoSegment& segment) {
    const int64 product = ticks * int64(segment.rate) * 15;
    return double(product) / double(segment.tempo * 64.0f);
}

double UnitsToTicks(int64 units, const TempoSegment& segment) {
    return double(units) * 64.0 * double(segment.tempo) / (double(segment.rate) * 15.0);
}

int32 ApplySpeedFactor(int32 baseRate, int32 factor) {
    if (factor == 0)
        factor = 1;
    if (factor > 1)
        return baseRate / factor;
    if (factor < 1)
        return int32(std::min<int64>(int64(baseRate) * -factor, INT32_MAX));
    return baseRate;
}

void ComputeSampleTimes(CxOwningList<TempoSegment>& list, int32 rate) {
    int64 startSample = 0;
    for (int32 i = 0; i < list.CountItems(); ++i) {
        TempoSegment* segment = list.ItemAt(i);
        segment->rate = rate;
        if (i == 0)
            startSample = Truncate(TicksToUnits(segment->start, *segment));
        segment->startSample = startSample;
        segment->sampleLength = Truncate(TicksToUnits(segment->length, *segment));
        startSample += segment->sampleLength;
    }
}

} // namespace

// One engine rate for the whole model: audio phrases size their clips by the rate the tempo map counts in.
void Song::SetEngineSampleRate(int32 rate) {
    if (rate > 0)
        PhraseDefinition::SetEngineSampleRate(rate);
}

int32 Song::EngineSampleRate() {
    return PhraseDefinition::EngineSampleRate();
}

int32 Song::BaseRate() const {
    if (VstBridgeMode.load(std::memory_order_relaxed) || !IsMidiOnly())
        return EngineSampleRate();
    return kMicrosecondRate;
}

void Song::SetSpeedFactor(int32 factor) {
    speedFactor = factor == 0 ? 1 : factor;
    tempoMapDirty = 1;
}

void Song::RebuildTempoMap() {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    CxOwningList<TempoSegment> built;
    built.ownsItems = true;
    auto append = [&built](SongFragment* fragment) {
        TempoSegment* segment = new TempoSegment();
        segment->start = fragment->position;
        segment->length = fragment->length;
        segment->tempo = ClampTempo(fragment->GetTempo());
        segment->beatsPerBar = fragment->GetBeatsPerBar();
        segment->fragment = fragment;
        built.AddItem(segment);
    };
    append(root.get());
    root->ForEach([&](SongFragment* fragment) {
        if (fragment == root.get())
            return;
        const TempoSegment* last = built.ItemAt(built.CountItems() - 1);
        if (ClampTempo(fragment->GetTempo()) != last->tempo ||
            fragment->GetBeatsPerBar() != last->beatsPerBar)
            append(fragment);
    });
    // A deeper fragment's segment, appended later, replaces one that starts at the same tick.
    for (int32 i = 0; i + 1 < built.CountItems();) {
        TempoSegment* segment = built.ItemAt(i);
        const TempoSegment* next = built.ItemAt(i + 1);
        if (segment->start == next->start) {
            built.RemoveItem(i);
            delete segment;
            continue;
        }
        segment->length = next->start - segment->start;
        ++i;
    }
    TempoSegment* last = built.ItemAt(built.CountItems() - 1);
    last->length = int32(std::max<int64>(0, int64(root->position) + root->length - last->start));
    ComputeSampleTimes(built, ApplySpeedFactor(BaseRate(), speedFactor));
    tempoMapSerial.fetch_add(1, std::memory_order_acq_rel);
    tempoMap.SwapWith(built);
    tempoMapSerial.fetch_add(1, std::memory_order_release);
}

void Song::SetTempoMapRate(CxOwningList<TempoSegment>* list, int32 baseRate) {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    if (list != nullptr) {
        ComputeSampleTimes(*list, ApplySpeedFactor(baseRate, speedFactor));
        return;
    }
    tempoMapSerial.fetch_add(1, std::memory_order_acq_rel);
    ComputeSampleTimes(tempoMap, ApplySpeedFactor(baseRate, speedFactor));
    tempoMapSerial.fetch_add(1, std::memory_order_release);
}

int32 Song::GetRate() const {
    if (tempoMap.IsEmpty())
        return EngineSampleRate();
    return tempoMap.ItemAt(0)->rate;
}

int64 Song::TickToSample(int32 tick) const {
    const int32 count = tempoMap.CountItems();
    if (count == 0)
        return 0;
    // The segments follow one another in tick order: the one holding the tick is the last that starts at
    // or before it, found by halving, so a late tick costs what an early one does. A map that does not
    // hold the tick there is walked as before.
    int32 low = 0;
    int32 high = count;
    while (low < high) {
        StepCounter::Step();
        const int32 middle = low + (high - low) / 2;
        if (tempoMap.ItemAt(middle)->start <= tick)
            low = middle + 1;
        else
            high = middle;
    }
    if (low > 0) {
        const TempoSegment& segment = *tempoMap.ItemAt(low - 1);
        if (int64(tick) < int64(segment.start) + segment.length)
            return Truncate(double(segment.startSample) + TicksToUnits(int64(tick) - segment.start, segment));
    }
    // Before the first segment or after the last one the walk would find nothing either.
    const bool outside = low == 0 || low == count;
    for (int32 i = 0; i < count && !outside; ++i) {
        StepCounter::Step();
        const TempoSegment& segment = *tempoMap.ItemAt(i);
        if (tick < segment.start)
            break;
        if (int64(tick) < int64(segment.start) + segment.length)
            return Truncate(double(segment.startSample) + TicksToUnits(int64(tick) - segment.start, segment));
    }
    const TempoSegment& first = *tempoMap.ItemAt(0);
    if (tick < first.start)
        return Truncate(double(first.startSample) + TicksToUnits(int64(tick) - first.start, first));
    const TempoSegment& last = *tempoMap.ItemAt(count - 1);
    return Truncate(double(last.startSample + last.sampleLength) +
                    TicksToUnits(int64(tick) - (int64(last.start) + last.length), last));
}

int64 Song::BeatToSample(double beats) const {
    const int32 count = tempoMap.CountItems();
    if (count == 0)
        return 0;
    const double tick = std::trunc(beats * kTicksPerBeat);
    for (int32 i = 0; i < count; ++i) {
        const TempoSegment& segment = *tempoMap.ItemAt(i);
        if (tick < segment.start)
            break;
        if (tick < double(segment.start) + segment.length)
            return segment.startSample +
                   Truncate(segment.rate * 60.0 * (beats - segment.start / 256.0) / segment.tempo);
    }
    const TempoSegment& first = *tempoMap.ItemAt(0);
    if (tick < first.start)
        return first.startSample - Truncate(first.rate * 60.0 * (first.start / 256.0 - beats) / first.tempo);
    const TempoSegment& last = *tempoMap.ItemAt(count - 1);
    return last.startSample + last.sampleLength +
           Truncate(last.rate * 60.0 * (beats - (double(last.start) + last.length) / 256.0) / last.tempo);
}

int32 Song::SampleToTick(int64 sample) const {
    const int32 count = tempoMap.CountItems();
    if (count == 0)
        return 0;
    auto contains = [this](int32 index, int64 value) {
        const TempoSegment& segment = *tempoMap.ItemAt(index);
        return segment.startSample <= value && value < segment.startSample + segment.sampleLength;
    };
    auto tickIn = [this](int32 index, int64 value) {
        const TempoSegment& segment = *tempoMap.ItemAt(index);
        const int64 ticks = Truncate(UnitsToTicks(value - segment.startSample, segment));
        return int32(std::clamp<int64>(int64(segment.start) + ticks, INT32_MIN, INT32_MAX));
    };
    int32 searchFrom = 0;
    int32 hint = lastTempoSegment.load(std::memory_order_relaxed);
    if (hint >= 0 && hint < count) {
        const TempoSegment& segment = *tempoMap.ItemAt(hint);
        bool forward = false;
        if (sample < segment.startSample) {
            --hint;
        } else if (sample >= segment.startSample + segment.sampleLength) {
            ++hint;
            forward = true;
        }
        if (hint >= 0 && hint < count && contains(hint, sample)) {
            lastTempoSegment.store(hint, std::memory_order_relaxed);
            return tickIn(hint, sample);
        }
        searchFrom = forward && hint < count ? hint : 0;
    }
    for (int32 i = searchFrom; i < count; ++i) {
        if (contains(i, sample)) {
            lastTempoSegment.store(i, std::memory_order_relaxed);
            return tickIn(i, sample);
        }
    }
    const TempoSegment& last = *tempoMap.ItemAt(count - 1);
    const int64 endSample = last.startSample + last.sampleLength;
    if (sample < endSample) {
        lastTempoSegment.store(-1, std::memory_order_relaxed);
        return 0;
    }
    lastTempoSegment.store(count - 1, std::memory_order_relaxed);
    // Past the end: counted on from the end itself, so the end sample gives the end tick exactly.
    const int64 ticks = Truncate(UnitsToTicks(sample - endSample, last));
    return int32(std::clamp<int64>(int64(last.start) + last.length + ticks, INT32_MIN, INT32_MAX));
}

bool Song::IsSampleInTickRange(int64 sample, int32 from, int32 to) const {
    return TickToSample(from) <= sample && sample < TickToSample(to);
}

namespace {

// The segment holding the tick; the first one before the map, the last one after it; -1 when empty.
int32 SegmentIndexAt(const CxOwningList<TempoSegment>& map, int32 tick) {
    const int32 count = map.CountItems();
    if (count == 0)
        return -1;
    for (int32 i = 0; i < count; ++i) {
        const TempoSegment& segment = *map.ItemAt(i);
        if (tick < segment.start)
            return i == 0 ? 0 : i - 1;
        if (int64(tick) < int64(segment.start) + segment.length)
            return i;
    }
    return count - 1;
}

} // namespace

float Song::TempoAtTick(int32 tick) const {
    const int32 index = SegmentIndexAt(tempoMap, tick);
    return index < 0 ? 0.0f : tempoMap.ItemAt(index)->tempo;
}

int32 Song::BeatsPerBarAtTick(int32 tick) const {
    const int32 index = SegmentIndexAt(tempoMap, tick);
    return index < 0 ? 0 : tempoMap.ItemAt(index)->beatsPerBar;
}

int32 Song::BarOriginAtTick(int32 tick) const {
    const int32 count = tempoMap.CountItems();
    if (count == 0 || tick < tempoMap.ItemAt(0)->start)
        return 0;
    int32 anchor = 0;
    for (int32 i = 0; i < count; ++i) {
        const TempoSegment& segment = *tempoMap.ItemAt(i);
        if (i == 0 || segment.beatsPerBar != tempoMap.ItemAt(i - 1)->beatsPerBar)
            anchor = segment.start;
        if (tick >= segment.start && int64(tick) < int64(segment.start) + segment.length)
            return anchor;
    }
    return anchor;
}
