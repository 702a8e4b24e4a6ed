// Whole-slot edits of GeneratorDescriptor: removal and search, time edits, rhythm points and random values.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// For this kind Randomize draws the first value and sets the second to maximum minus the first, so
// the pair adds up to the maximum.
constexpr uint32 kKindTwoValues = 5;
// Here two values are drawn, each from its own range, and the third is what they leave of the
// maximum.
constexpr uint32 kKindThreeValues = 4;
// Stands in for a gap below one tick, so FillPointLengths never leaves a point with a zero or
// negative length.
constexpr int32 kShortestPointLength = 64;

// Removes the point at index i of a slot, moving the later points down.
void RemoveAt(ValueSlot& slot, int32 i) {
    // The caller has to pass 0 <= i < count, as nothing is checked here. The order of the
    // remaining points is kept.
    ValuePoint* list = slot.Points();
    std::move(list + i + 1, list + slot.count, list + i);
    --slot.count;
}

float DrawUnit() {
    // Uses the low 15 bits, so the result runs from 0 to 32767/32768 and never reaches 1.
    return float(RandomNext() & 0x7FFFu) * (1.0f / 32768.0f);
}

float DrawValue(float low, float high, bool wholeNumbers) {
    // An empty or reversed range gives low unchanged, without drawing a random number and without
    // rounding. FreezeRandomRanges relies on this to pin a value.
    if (low >= high)
        return low;
    const float u = DrawUnit();
    if (!wholeNumbers)
        return low + u * (high - low);
    // The added 0.99 lets high itself come up: for 0 to 4, u scales to just under 4.99 and floor
    // gives 0, 1, 2, 3 or 4. Without it, 4 would never be drawn.
    return std::floor(low + u * (high + 0.99f - low));
}

int8 LevelOf(float value) {
    // Exactly 1, 2 or 3, of either sign, becomes the negative codes -1, -2 and -3. Everything else
    // is truncated and held to 0..127, so 1.5 gives 1, -7 gives 0 and 200 gives 127.
    if (value == 1.0f || value == -1.0f)
        return -1;
    if (value == 2.0f || value == -2.0f)
        return -2;
    if (value == 3.0f || value == -3.0f)
        return -3;
    return int8(std::clamp(TruncateToInt32(value), 0, 127));
}

} // namespace

void GeneratorDescriptor::RemovePoint(int32 parameter, int32 index) {
    if (!IsSlot(parameter))
        return;
    ValueSlot& slot = slots[parameter];
    // A negative index drops all points but the first: five points become one, and an empty slot
    // stays empty. An index past the end changes nothing.
    if (index < 0)
        slot.count = std::min(slot.count, 1);
    else if (index < slot.count)
        RemoveAt(slot, index);
}

void GeneratorDescriptor::RemovePointsBetween(int32 parameter, int32 tickA, int32 tickB) {
    if (!IsSlot(parameter))
        return;
    // The ticks may come in either order, and both ends are exclusive: with 300 and 100, a point
    // at 200 goes while points at 100 and 300 stay.
    const int32 low = std::min(tickA, tickB);
    const int32 high = std::max(tickA, tickB);
    ValueSlot& slot = slots[parameter];
    // The index advances only when nothing was removed, because a removal brings the next point
    // down to the same index.
    for (int32 i = 0; i < slot.count;) {
        if (slot.Points()[i].tick > low && slot.Points()[i].tick < high)
            RemoveAt(slot, i);
        else
            ++i;
    }
}

int32 GeneratorDescriptor::EarliestPoint(int32 parameter, float* value) const {
    if (value != nullptr)
        *value = 0.0f;
    // An empty slot answers tick 0 and value 0, the same as a real point at tick 0 with value 0.
    // Callers that need to tell them apart must look at the count.
    if (!IsSlot(parameter) || slots[parameter].count <= 0 || slots[parameter].Points() == nullptr)
        return 0;
    const ValuePoint* list = slots[parameter].Points();
    int32 best = 0;
    // Every point is compared, so the slot need not be in tick order. Of several points at the
    // earliest tick, the one with the lowest index wins.
    for (int32 i = 1; i < slots[parameter].count; ++i) {
        if (list[i].tick < list[best].tick)
            best = i;
    }
    if (value != nullptr)
        *value = list[best].value;
    return list[best].tick;
}

int32 GeneratorDescriptor::LatestPoint(int32 parameter, float* value) const {
    if (value != nullptr)
        *value = 0.0f;
    if (!IsSlot(parameter) || slots[parameter].count <= 0 || slots[parameter].Points() == nullptr)
        return 0;
    const ValuePoint* list = slots[parameter].Points();
    int32 best = 0;
    for (int32 i = 1; i < slots[parameter].count; ++i) {
        // The strict comparison keeps the first of several points that share the latest tick.
        if (list[i].tick > list[best].tick)
            best = i;
    }
    if (value != nullptr)
        *value = list[best].value;
    return list[best].tick;
}

// Restores strictly rising ticks around one point that may have passed its neighbours, and returns
// where that point now stands. With ticks 0, 100, 200, 50 and index 3, the points at 200 and 100
// go and the result is 1. An invalid index comes back unchanged.
int32 GeneratorDescriptor::RemoveOvertakenPoints(int32 parameter, int32 index) {
    if (!IsSlot(parameter) || index < 0 || index >= slots[parameter].count)
        return index;
    ValueSlot& slot = slots[parameter];
    const int32 tick = slot.Points()[index].tick;
    for (int32 i = index + 1; i < slot.count;) {
        if (slot.Points()[i].tick <= tick)
            RemoveAt(slot, i);
        else
            ++i;
    }
    // Walking downwards keeps i valid after a removal, since only places already visited shift.
    // The kept point moves down as well, hence the matching step of index.
    for (int32 i = index - 1; i >= 0; --i) {
        if (slot.Points()[i].tick >= tick) {
            RemoveAt(slot, i);
            --index;
        }
    }
    return index;
}

void GeneratorDescriptor::InsertTime(int32 parameter, int32 tick, int32 timeLength) {
    if (!IsSlot(parameter))
        return;
    ValueSlot& slot = slots[parameter];
    for (int32 i = 0; i < slot.count; ++i) {
        // A point exactly at tick stays: inserting 128 at 256 leaves 256 alone and moves 300 to
        // 428. DeleteTime with the same arguments moves it back.
        if (slot.Points()[i].tick > tick)
            slot.Points()[i].tick += timeLength;
    }
}

void GeneratorDescriptor::DeleteTime(int32 parameter, int32 tick, int32 timeLength) {
    if (!IsSlot(parameter))
        return;
    ValueSlot& slot = slots[parameter];
    // Added in 64 bits, so a range near the top of the tick range cannot overflow.
    const int64 rangeEnd = int64(tick) + timeLength;
    for (int32 i = 0; i < slot.count;) {
        ValuePoint& point = slot.Points()[i];
        // The start is exclusive and the end inclusive, matching InsertTime. Deleting 128 at 256
        // removes points at 300 and 384, keeps 256 and moves 400 to 272.
        if (point.tick > tick && point.tick <= rangeEnd) {
            RemoveAt(slot, i);
            continue;
        }
        if (point.tick > rangeEnd)
            point.tick -= timeLength;
        ++i;
    }
}

void GeneratorDescriptor::DuplicateTime(int32 parameter, int32 tick, int32 timeLength) {
    if (!IsSlot(parameter))
        return;
    // The shift comes first and opens the gap that the copies fill. With tick 256 and length 128,
    // a point at 300 moves to 428 and is then copied back to 300.
    InsertTime(parameter, tick, timeLength);
    ValueSlot& slot = slots[parameter];
    const int64 low = int64(tick) + timeLength;
    const int64 high = low + timeLength;
    for (int32 i = 0; i < slot.count;) {
        // Taken by value, because SetValueAt may insert into this same slot while the point is
        // still in use.
        const ValuePoint point = slot.Points()[i];
        if (point.tick >= low && point.tick < high) {
            const int32 copyTick = point.tick - timeLength;
            const int32 before = slot.count;
            SetValueAt(parameter, copyTick, point.value);
            // A new copy stands before the scanned point, which then sits one place further on.
            i += slot.count > before ? 2 : 1;
        } else {
            ++i;
        }
    }
}

void GeneratorDescriptor::CopyPoints(int32 parameter, int32 from, int32 rangeLength, int32 to) {
    if (!IsSlot(parameter))
        return;
    // The points of the range are taken first, so copies landing inside it are not copied again.
    std::vector<ValuePoint> range;
    for (int32 i = 0; i < slots[parameter].count; ++i) {
        const ValuePoint& point = slots[parameter].Points()[i];
        // The start is inclusive and the end exclusive, with the end computed in 64 bits.
        if (point.tick >= from && int64(point.tick) < int64(from) + rangeLength)
            range.push_back(point);
    }
    // Each copy keeps its distance from the range start: from 0 to 512, a point at 100 lands at
    // 612.
    for (const ValuePoint& point : range)
        SetValueAt(parameter, int32(int64(point.tick) + to - from), point.value);
}

void GeneratorDescriptor::PointsToNotes(int32 parameter, PhraseDefinition& container) const {
    // The container is emptied and given its length before the slot is checked, so a missing or
    // empty slot yields a container without notes rather than leaving the old ones.
    container.ClearNotes();
    container.flags = 1;
    container.length = length * kTicksPerBeat;
    if (!IsSlot(parameter) || slots[parameter].count <= 0 || slots[parameter].Points() == nullptr)
        return;
    int32 lastEnd = 0;
    for (int32 i = 0; i < slots[parameter].count; ++i) {
        const ValuePoint& point = slots[parameter].Points()[i];
        PhraseNote note;
        note.startbeat = point.tick;
        note.notelength = point.length;
        note.noteflags = PhraseNote::kAbsolute | PhraseNote::kSemitoneOffset;
        note.level = LevelOf(point.value);
        container.AddNote(note);
        lastEnd = std::max(lastEnd, point.tick + point.length);
    }
    // A descriptor of length 0 sets no length of its own, so the latest note end, snapped to the
    // beat, decides. It is tracked as a maximum because a long early note may end after the last
    // one starts.
    if (container.length == 0)
        container.length = SnapTimeCeil(lastEnd, kTicksPerBeat);
}

void GeneratorDescriptor::SetPointsFromNotes(int32 parameter, const PhraseDefinition& container,
                                             int32 lengthTicks) {
    if (!IsSlot(parameter))
        return;
    ClearPoints(parameter);
    PhraseDefinition rhythm;
    container.ExtractRhythm(rhythm);
    const int32 period = rhythm.length;
    // A positive lengthTicks wins over the rhythm's own length. The division drops any part of a
    // beat.
    length = (lengthTicks > 0 ? lengthTicks : std::max(period, 0)) / kTicksPerBeat;
    // The onsets are gathered first and laid down in tick order, a later onset at a tick replacing an
    // earlier one: inserting each in place was quadratic, and a short period below a long length (a damaged
    // file) took minutes. The rhythm repeats only as often as kMaxRhythmPoints onsets allow.
    std::vector<const PhraseNote*> starts;
    for (int32 i = 0; i < rhythm.notes.count; ++i) {
        // Of neighbouring notes with the same start, only the first counts. The pointers refer
        // into rhythm, which must stay unchanged until the onsets are built.
        if (i == 0 || rhythm.notes[i].startbeat != rhythm.notes[i - 1].startbeat)
            starts.push_back(&rhythm.notes[i]);
    }
    if (starts.size() > size_t(kMaxRhythmPoints))
        starts.resize(size_t(kMaxRhythmPoints));
    int64 end = lengthTicks;
    // The end is cut to as many whole periods as the limit allows, at least one, so that all
    // onsets repeat equally often instead of the first ones using up the limit.
    if (period > 0 && !starts.empty())
        end = std::min(end, int64(period) * std::max<int64>(kMaxRhythmPoints / int64(starts.size()), 1));
    std::vector<ValuePoint> onsets;
    auto add = [&onsets](int64 tick, const PhraseNote& note) {
        ValuePoint point;
        point.tick = int32(tick);
        point.value = float(note.level);
        point.length = note.notelength;
        onsets.push_back(point);
    };
    // Onsets are gathered note by note, not in time order. With period 512, starts 0 and 300 and
    // length 1024, they come as 0, 512, 300, 812.
    for (const PhraseNote* note : starts) {
        if (lengthTicks <= 0) {
            add(note->startbeat, *note);
            continue;
        }
        // A rhythm without a length has no period: each onset is set once.
        for (int64 tick = note->startbeat; tick < end && onsets.size() < size_t(kMaxRhythmPoints);
             tick += period) {
            add(tick, *note);
            if (period <= 0)
                break;
        }
    }
    // The sort must be stable, since the loop below keeps the last onset of each tick. With period
    // 256 and starts 0 and 256, the second note wins over the first one's repeat at 256.
    std::stable_sort(onsets.begin(), onsets.end(),
                     [](const ValuePoint& a, const ValuePoint& b) { return a.tick < b.tick; });
    for (size_t i = 0; i < onsets.size(); ++i) {
        if (i + 1 < onsets.size() && onsets[i + 1].tick == onsets[i].tick)
            continue;
        AppendPoint(parameter, onsets[i].tick, onsets[i].value, onsets[i].length);
    }
}

void GeneratorDescriptor::FillPointLengths(int32 parameter, int32 endTick) {
    if (!IsSlot(parameter))
        return;
    ValueSlot& slot = slots[parameter];
    for (int32 i = 0; i < slot.count; ++i) {
        ValuePoint& point = slot.Points()[i];
        // A point lasts until the next one, and the last until endTick, which relies on tick
        // order. Ticks 0, 256, 256 with end 512 get lengths 256, 64 and 256.
        const int32 next = i + 1 < slot.count ? slot.Points()[i + 1].tick : endTick;
        point.length = next - point.tick;
        if (point.length < 1)
            point.length = kShortestPointLength;
    }
}

void GeneratorDescriptor::ReseedParameter(int32 parameter) {
    if (!IsSlot(parameter))
        return;
    // One draw feeds both fields, so the current state starts out equal to the seed.
    const uint32 seed = RandomNext();
    definitions[parameter].random.seed = seed;
    definitions[parameter].random.current = seed;
}

void GeneratorDescriptor::FreezeRandomRanges() {
    for (int32 i = 0; i < parameterCount; ++i) {
        ParameterDefinition& definition = definitions[i];
        const ValueSlot& slot = slots[i];
        // With low equal to high, DrawValue returns exactly this value, so Randomize repeats it.
        // Derived last values need no range, as they follow from the maximum.
        if (slot.count >= 1 && slot.Points() != nullptr)
            definition.randomLow = definition.randomHigh = slot.Points()[0].value;
        if (definition.kind == kKindThreeValues && slot.count >= 2)
            definition.randomLow2 = definition.randomHigh2 = slot.Points()[1].value;
    }
}

void GeneratorDescriptor::Randomize() {
    for (int32 i = 0; i < parameterCount; ++i) {
        const ParameterDefinition& definition = definitions[i];
        if (definition.kind != ParameterDefinition::kKindNumber && definition.kind != kKindTwoValues &&
            definition.kind != kKindThreeValues)
            continue;
        ValueSlot& slot = slots[i];
        if (slot.Points() == nullptr || slot.count < 1)
            continue;
        // A format without decimals marks a parameter whose drawn values must be whole.
        const bool wholeNumbers = definition.format == "%.0f";
        const float first = DrawValue(definition.randomLow, definition.randomHigh, wholeNumbers);
        slot.Points()[0].value = first;
        if (definition.kind == kKindTwoValues && slot.count >= 2) {
            // With a maximum of 100 and a first value of 30, the second becomes 70.
            slot.Points()[1].value = definition.maximum - first;
        } else if (definition.kind == kKindThreeValues && slot.count >= 3) {
            const float second = DrawValue(definition.randomLow2, definition.randomHigh2, wholeNumbers);
            slot.Points()[1].value = second;
            slot.Points()[2].value = definition.maximum - first - second;
        }
    }
}
