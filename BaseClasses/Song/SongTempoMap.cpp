// The tempo map: segments of constant tempo and beats per bar built from the fragment tree, and the
// conversions between ticks and time units (samples, or microseconds) that the render thread, the
// MIDI clock and the transport use. The conversions allocate nothing and take no lock: each reads one
// published map whole (TempoMapPin), whatever a rebuild on another thread does meanwhile.

#include "BaseClasses/Core/HostValues.h"
#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Core/VstBridgeMode.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Song/SongUpdater.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

template <typename Segments> void ComputeSampleTimes(Segments& list, int32 count, int32 rate) {
    int64 startSample = 0;
    for (int32 i = 0; i < count; ++i) {
        TempoSegment& segment = list(i);
        segment.rate = rate;
        if (i == 0)
            startSample = Truncate(TicksToUnits(segment.start, segment));
        segment.startSample = startSample;
        segment.sampleLength = Truncate(TicksToUnits(segment.length, segment));
        startSample += segment.sampleLength;
    }
}

void ComputeSampleTimes(std::vector<TempoSegment>& list, int32 rate) {
    auto at = [&list](int32 i) -> TempoSegment& { return list[size_t(i)]; };
    ComputeSampleTimes(at, int32(list.size()), rate);
}

// The map timed for the host tempo and base rate into out, which holds room for every segment: what a
// rebuild from the fragments would make, since host segments are never merged with others.
void RetimeInto(TempoMapImage& out, const TempoMapImage& from, float host, int32 baseRate) {
    out.segments.assign(from.segments.begin(), from.segments.end());
    out.baseRate = baseRate;
    out.engineRate = from.engineRate;
    out.speedFactor = from.speedFactor;
    out.hostTempo = host;
    const float tempo = ClampTempo(SongFragment::HostTempoOrDefault(host));
    for (TempoSegment& segment : out.segments) {
        if (segment.followsHost)
            segment.tempo = tempo;
    }
    ComputeSampleTimes(out.segments, ApplySpeedFactor(baseRate, out.speedFactor));
}

// Room the spares keep beyond the current map, so that a few new segments need no new spares.
constexpr size_t kSpareRoom = 16;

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

TempoMapPin::TempoMapPin(const Song& pinned) : song(pinned) {
    // Counted before the map is read: a publisher that then sees no reader knows none holds the old one.
    song.tempoMapReaders.fetch_add(1, std::memory_order_seq_cst);
    map = song.tempoMap.load(std::memory_order_seq_cst);
}

TempoMapPin::~TempoMapPin() {
    song.tempoMapReaders.fetch_sub(1, std::memory_order_seq_cst);
}

void Song::PublishTempoMap(TempoMapImage* map) {
    while (tempoMapPublishing.test_and_set(std::memory_order_acquire)) {
        // The render thread swaps a map in without waiting: a few steps at most.
    }
    tempoMapSerial.fetch_add(1, std::memory_order_seq_cst);
    const TempoMapImage* old = tempoMap.exchange(map, std::memory_order_seq_cst);
    tempoMapSerial.fetch_add(1, std::memory_order_seq_cst);
    tempoMapPublishing.clear(std::memory_order_release);
    if (old != nullptr) {
        std::lock_guard<std::mutex> upkeep(tempoMapUpkeepLock);
        retiredTempoMaps.push_back(old);
    }
    // A host tempo that changed while the map was made is timed in now.
    const float host = HostTempo.load(std::memory_order_seq_cst);
    if (host != map->hostTempo) {
        auto retimed = std::make_unique<TempoMapImage>();
        RetimeInto(*retimed, *map, host, map->engineRate ? EngineSampleRate() : map->baseRate);
        PublishTempoMap(retimed.release());
        return;
    }
    KeepTempoMapUpkeep();
}

void Song::KeepTempoMapUpkeep() {
    std::lock_guard<std::mutex> upkeep(tempoMapUpkeepLock);
    KeepTempoMapSpares();
    FreeRetiredTempoMaps();
}

bool Song::RetimeTempoMap() {
    const float host = HostTempo.load(std::memory_order_seq_cst);
    TempoMapImage* spare = nullptr;
    for (int32 i = 0; i < kTempoMapSpares && spare == nullptr; ++i)
        spare = spareTempoMaps[i].exchange(nullptr, std::memory_order_acq_rel);
    auto keepSpare = [this, &spare] {
        for (int32 i = 0; i < kTempoMapSpares && spare != nullptr; ++i) {
            TempoMapImage* empty = nullptr;
            if (spareTempoMaps[i].compare_exchange_strong(empty, spare, std::memory_order_acq_rel))
                spare = nullptr;
        }
        // Every slot refilled meanwhile: the spare goes with the maps retired, freed elsewhere.
        if (spare != nullptr) {
            spare->nextRetired = renderRetiredTempoMaps.load(std::memory_order_acquire);
            while (!renderRetiredTempoMaps.compare_exchange_weak(spare->nextRetired, spare,
                                                                 std::memory_order_acq_rel)) {
            }
            spare = nullptr;
        }
    };
    // While another thread swaps a map in, the current one may go: nothing is read then.
    if (tempoMapPublishing.test_and_set(std::memory_order_acquire)) {
        keepSpare();
        tempoMapRebuildWanted.store(true, std::memory_order_release);
        SongUpdater::Request(this);
        return false;
    }
    const TempoMapImage* current = tempoMap.load(std::memory_order_acquire);
    const int32 base = current == nullptr ? 0 : current->engineRate ? EngineSampleRate() : current->baseRate;
    if (current == nullptr || (current->hostTempo == host && current->baseRate == base)) {
        // Nothing to time again: the first build reads the host itself.
        tempoMapPublishing.clear(std::memory_order_release);
        keepSpare();
        return true;
    }
    if (spare == nullptr || spare->segments.capacity() < current->segments.size()) {
        tempoMapPublishing.clear(std::memory_order_release);
        keepSpare();
        tempoMapRebuildWanted.store(true, std::memory_order_release);
        SongUpdater::Request(this);
        return false;
    }
    RetimeInto(*spare, *current, host, base);
    tempoMapSerial.fetch_add(1, std::memory_order_seq_cst);
    tempoMap.store(spare, std::memory_order_seq_cst);
    tempoMapSerial.fetch_add(1, std::memory_order_seq_cst);
    tempoMapPublishing.clear(std::memory_order_release);
    // The replaced map may still be read: it is freed off this thread once no reader holds it.
    current->nextRetired = renderRetiredTempoMaps.load(std::memory_order_acquire);
    while (!renderRetiredTempoMaps.compare_exchange_weak(current->nextRetired, current,
                                                         std::memory_order_acq_rel)) {
    }
    // New spares for the next change, made without the song lock: a render of the next window never
    // finds the song held for them.
    if (!tempoMapUpkeepWanted.exchange(true, std::memory_order_acq_rel))
        SongUpdater::RequestUpkeep(this);
    return true;
}

void Song::KeepTempoMapSpares() {
    const TempoMapImage* current = tempoMap.load(std::memory_order_acquire);
    const size_t needed = (current != nullptr ? current->segments.size() : 0) + kSpareRoom;
    for (std::atomic<TempoMapImage*>& slot : spareTempoMaps) {
        TempoMapImage* spare = slot.load(std::memory_order_acquire);
        if (spare != nullptr && spare->segments.capacity() >= needed - kSpareRoom)
            continue;
        auto made = std::make_unique<TempoMapImage>();
        made->segments.reserve(needed);
        // The render thread takes spares, never puts one into a slot it did not empty: the exchange
        // gives back what the slot held, freed here.
        delete slot.exchange(made.release(), std::memory_order_acq_rel);
    }
}

void Song::FreeRetiredTempoMaps() {
    for (const TempoMapImage* map = renderRetiredTempoMaps.exchange(nullptr, std::memory_order_acq_rel);
         map != nullptr;) {
        const TempoMapImage* next = map->nextRetired;
        retiredTempoMaps.push_back(map);
        map = next;
    }
    // A reader that took a retired map counted itself before: none is left once the count is 0, and any
    // reader from now on finds the new map.
    if (retiredTempoMaps.empty() || tempoMapReaders.load(std::memory_order_seq_cst) != 0)
        return;
    for (const TempoMapImage* old : retiredTempoMaps)
        delete old;
    retiredTempoMaps.clear();
}

int32 Song::CountRetiredTempoMaps() const {
    std::lock_guard<std::mutex> upkeep(tempoMapUpkeepLock);
    return int32(retiredTempoMaps.size());
}

TempoSegment Song::TempoSegmentAt(int32 index) const {
    const TempoMapPin map(*this);
    const TempoSegment* segment = map.ItemAt(index);
    return segment != nullptr ? *segment : TempoSegment();
}

void Song::RebuildTempoMap() {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    auto image = std::make_unique<TempoMapImage>();
    // Read before the fragments read it: a change meanwhile is timed in as the map is published.
    image->hostTempo = HostTempo.load(std::memory_order_seq_cst);
    std::vector<TempoSegment>& built = image->segments;
    auto followsHost = [](SongFragment* fragment) {
        SongFragment* source = nullptr;
        fragment->GetTempo(&source);
        return source == nullptr;
    };
    auto append = [&](SongFragment* fragment) {
        TempoSegment segment;
        segment.start = fragment->position;
        segment.length = fragment->length;
        segment.tempo = ClampTempo(fragment->GetTempo());
        segment.beatsPerBar = fragment->GetBeatsPerBar();
        segment.followsHost = followsHost(fragment);
        segment.fragment = fragment;
        built.push_back(segment);
    };
    append(root.get());
    // A segment of the host's tempo stays apart from a set tempo that equals it: it is timed again alone.
    root->ForEach([&](SongFragment* fragment) {
        if (fragment == root.get())
            return;
        const TempoSegment& last = built.back();
        if (ClampTempo(fragment->GetTempo()) != last.tempo ||
            fragment->GetBeatsPerBar() != last.beatsPerBar || followsHost(fragment) != last.followsHost)
            append(fragment);
    });
    // A deeper fragment's segment, appended later, replaces one that starts at the same tick.
    for (size_t i = 0; i + 1 < built.size();) {
        if (built[i].start == built[i + 1].start) {
            built.erase(built.begin() + std::ptrdiff_t(i));
            continue;
        }
        built[i].length = built[i + 1].start - built[i].start;
        ++i;
    }
    TempoSegment& last = built.back();
    last.length = int32(std::max<int64>(0, int64(root->position) + root->length - last.start));
    image->baseRate = BaseRate();
    image->engineRate = image->baseRate != kMicrosecondRate;
    image->speedFactor = speedFactor;
    ComputeSampleTimes(built, ApplySpeedFactor(image->baseRate, speedFactor));
    PublishTempoMap(image.release());
}

void Song::SetTempoMapRate(CxOwningList<TempoSegment>* list, int32 baseRate) {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked())
        return;
    const int32 rate = ApplySpeedFactor(baseRate, speedFactor);
    if (list != nullptr) {
        auto at = [list](int32 i) -> TempoSegment& { return *list->ItemAt(i); };
        ComputeSampleTimes(at, list->CountItems(), rate);
        return;
    }
    // The published map is never changed: the new rate goes into a copy.
    auto image = std::make_unique<TempoMapImage>();
    if (const TempoMapImage* current = tempoMap.load(std::memory_order_acquire)) {
        image->segments = current->segments;
        image->hostTempo = current->hostTempo;
    }
    image->baseRate = baseRate;
    image->engineRate = baseRate != kMicrosecondRate;
    image->speedFactor = speedFactor;
    ComputeSampleTimes(image->segments, rate);
    PublishTempoMap(image.release());
}

int32 Song::TempoMapEndTick() const {
    const TempoMapPin map(*this);
    if (map.IsEmpty())
        return -1;
    const TempoSegment& last = *map.ItemAt(map.CountItems() - 1);
    return int32(std::clamp<int64>(int64(last.start) + last.length, 0, INT32_MAX));
}

int32 Song::GetRate() const {
    const TempoMapPin map(*this);
    if (map.IsEmpty())
        return EngineSampleRate();
    return map.ItemAt(0)->rate;
}

int64 Song::TickToSample(int32 tick) const {
    const TempoMapPin map(*this);
    const int32 count = map.CountItems();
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
        if (map.ItemAt(middle)->start <= tick)
            low = middle + 1;
        else
            high = middle;
    }
    if (low > 0) {
        const TempoSegment& segment = *map.ItemAt(low - 1);
        if (int64(tick) < int64(segment.start) + segment.length)
            return Truncate(double(segment.startSample) + TicksToUnits(int64(tick) - segment.start, segment));
    }
    // Before the first segment or after the last one the walk would find nothing either.
    const bool outside = low == 0 || low == count;
    for (int32 i = 0; i < count && !outside; ++i) {
        StepCounter::Step();
        const TempoSegment& segment = *map.ItemAt(i);
        if (tick < segment.start)
            break;
        if (int64(tick) < int64(segment.start) + segment.length)
            return Truncate(double(segment.startSample) + TicksToUnits(int64(tick) - segment.start, segment));
    }
    const TempoSegment& first = *map.ItemAt(0);
    if (tick < first.start)
        return Truncate(double(first.startSample) + TicksToUnits(int64(tick) - first.start, first));
    const TempoSegment& last = *map.ItemAt(count - 1);
    return Truncate(double(last.startSample + last.sampleLength) +
                    TicksToUnits(int64(tick) - (int64(last.start) + last.length), last));
}

int64 Song::BeatToSample(double beats) const {
    const TempoMapPin map(*this);
    const int32 count = map.CountItems();
    if (count == 0)
        return 0;
    const double tick = std::trunc(beats * kTicksPerBeat);
    for (int32 i = 0; i < count; ++i) {
        const TempoSegment& segment = *map.ItemAt(i);
        if (tick < segment.start)
            break;
        if (tick < double(segment.start) + segment.length)
            return segment.startSample +
                   Truncate(segment.rate * 60.0 * (beats - segment.start / 256.0) / segment.tempo);
    }
    const TempoSegment& first = *map.ItemAt(0);
    if (tick < first.start)
        return first.startSample - Truncate(first.rate * 60.0 * (first.start / 256.0 - beats) / first.tempo);
    const TempoSegment& last = *map.ItemAt(count - 1);
    return last.startSample + last.sampleLength +
           Truncate(last.rate * 60.0 * (beats - (double(last.start) + last.length) / 256.0) / last.tempo);
}

int32 Song::SampleToTick(int64 sample) const {
    const TempoMapPin map(*this);
    const int32 count = map.CountItems();
    if (count == 0)
        return 0;
    auto contains = [&map](int32 index, int64 value) {
        const TempoSegment& segment = *map.ItemAt(index);
        return segment.startSample <= value && value < segment.startSample + segment.sampleLength;
    };
    auto tickIn = [&map](int32 index, int64 value) {
        const TempoSegment& segment = *map.ItemAt(index);
        const int64 ticks = Truncate(UnitsToTicks(value - segment.startSample, segment));
        return int32(std::clamp<int64>(int64(segment.start) + ticks, INT32_MIN, INT32_MAX));
    };
    int32 searchFrom = 0;
    int32 hint = lastTempoSegment.load(std::memory_order_relaxed);
    if (hint >= 0 && hint < count) {
        const TempoSegment& segment = *map.ItemAt(hint);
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
    const TempoSegment& last = *map.ItemAt(count - 1);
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
int32 SegmentIndexAt(const TempoMapPin& map, int32 tick) {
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
    const TempoMapPin map(*this);
    const int32 index = SegmentIndexAt(map, tick);
    return index < 0 ? 0.0f : map.ItemAt(index)->tempo;
}

int32 Song::BeatsPerBarAtTick(int32 tick) const {
    const TempoMapPin map(*this);
    const int32 index = SegmentIndexAt(map, tick);
    return index < 0 ? 0 : map.ItemAt(index)->beatsPerBar;
}

int32 Song::BarOriginAtTick(int32 tick) const {
    const TempoMapPin map(*this);
    const int32 count = map.CountItems();
    if (count == 0 || tick < map.ItemAt(0)->start)
        return 0;
    int32 anchor = 0;
    for (int32 i = 0; i < count; ++i) {
        const TempoSegment& segment = *map.ItemAt(i);
        if (i == 0 || segment.beatsPerBar != map.ItemAt(i - 1)->beatsPerBar)
            anchor = segment.start;
        if (tick >= segment.start && int64(tick) < int64(segment.start) + segment.length)
            return anchor;
    }
    return anchor;
}
