/*
 * Keeps one MIDI message's values over time as points sorted by tick, and reads, edits, records
 * and stores them. SetController or SetChannelMessage decides which message the lane carries, and
 * the definition describes its range and labels. The editing methods rely on the sorted order and
 * keep the first point, so a lane that has a value does not lose its last one. The shared-ticks
 * flag decides whether a new point replaces the one at its tick or stands beside it. The one-value
 * flag makes GetValueAt ignore all but the first point, which is why adding controller data or
 * recording clears it.
 */
#include "BaseClasses/Phrases/MidiControllerLane.h"

#include "BaseClasses/Core/StepCounter.h"
#include "BaseClasses/Phrases/ChunkFrame.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kChunkName = "mctr";

struct ControllerRow {
    int32 number;
    const char* label;
    int32 initialValue;
};

// The numbers have gaps: 3 and 9, for example, have no row, and SetController then makes up a
// label and starts the lane at 0.
constexpr ControllerRow kControllers[] = {
    {1, "Modulation", 0},
    {2, "Breath Controller", 0},
    {4, "Foot Controller", 0},
    {5, "Portamento Time", 0},
    {7, "Volume", 100},
    {8, "Balance", 64},
    {10, "Pan", 64},
    {11, "Expression", 100},
    {12, "CC12 Effect Controller 1", 0},
    {13, "CC13 Effect Controller 2", 0},
    {16, "CC16 General Purpose 1", 0},
    {17, "CC17 General Purpose 2", 0},
    {18, "CC18 General Purpose 3", 0},
    {19, "CC19 General Purpose 4", 0},
    {64, "Sustain", 0},
    {65, "Portamento", 0},
    {66, "Sostenuto", 0},
    {67, "Soft Pedal", 0},
    {68, "Legato FootSwitch", 0},
    {69, "Sustain 2", 0},
    {70, "CC70 Sound Controller 1/Variation", 0},
    {71, "CC71 Sound Controller 2/Resonance", 0},
    {72, "CC72 Sound Controller 3/Release Time", 0},
    {73, "CC73 Sound Controller 4/Attack Time", 0},
    {74, "CC74 Sound Controller 5/Freq Cutoff", 0},
    {75, "CC75 Sound Controller 6", 0},
    {76, "CC76 Sound Controller 7", 0},
    {77, "CC77 Sound Controller 8", 0},
    {78, "CC78 Sound Controller 9", 0},
    {79, "CC79 Sound Controller 10", 0},
    {80, "CC80 General Purpose Button 1", 0},
    {81, "CC81 General Purpose Button 2", 0},
    {82, "CC82 General Purpose Button 3", 0},
    {83, "CC83 General Purpose Button 4", 0},
    {84, "Portamento Amount", 0},
    {91, "CC91 Effect 1 Depth/Reverb", 0},
    {92, "CC92 Effect 2 Depth/Tremolo", 0},
    {93, "CC93 Effect 3 Depth/Chorus", 0},
    {94, "CC94 Effect 4 Depth/Celeste", 0},
    {95, "CC95 Effect 5 Depth/Phaser", 0},
};

const ControllerRow* FindController(int32 number) {
    for (const ControllerRow& row : kControllers) {
        if (row.number == number)
            return &row;
    }
    return nullptr;
}

bool IsControllerNumber(int32 number) {
    // The unsigned cast turns negative numbers into huge ones, so a single comparison rejects both
    // -1 and 128.
    return uint32(number) <= 127u;
}

} // namespace

MidiControllerLane::MidiControllerLane() {
    definition.label = "MIDI Controller";
    definition.help = "MIDI Controller ";
    definition.format = "%.0f";
    definition.flags = ParameterDefinition::kOneValue;
    definition.capabilities = ParameterDefinition::kMayBeOneValue | ParameterDefinition::kMayBeLane;
    definition.kind = ParameterDefinition::kKindNumber;
    definition.minimum = 0.0f;
    definition.maximum = 127.0f;
    definition.rowHeight = 48;
    definition.scaleTexts[0] = "0";
    definition.scaleTexts[2] = "127";
    // A lane starts with one point, so there is a first value to read and to replace before
    // anything is added.
    points.InitValue(0.0f);
}

// A negative initial value or a null label asks for the default from the table. Number 7 with -1
// and null becomes "Volume" at 100 with the key "midi_ctrl_07"; number 3 becomes "MIDI Controller
// 3" at 0.
void MidiControllerLane::SetController(int32 number, int32 initialValue, const char* label) {
    controllerNumber = number;
    status = kControlChange;
    numBytes = 1;
    if (initialValue >= 0)
        SetFirstValue(float(initialValue));
    if (label != nullptr)
        definition.label = label;
    if (const ControllerRow* row = FindController(number)) {
        if (label == nullptr)
            definition.label = row->label;
        if (initialValue < 0)
            SetFirstValue(float(row->initialValue));
    } else {
        if (label == nullptr)
            definition.label = CxString("MIDI Controller %d", number);
        if (initialValue < 0)
            SetFirstValue(0.0f);
    }
    // The help text quotes the label, so it is built only after the label is settled.
    definition.help = CxString("%s\nMIDI Controller %d", definition.label.Text(), number);
    definition.key = CxString("midi_ctrl_%02X", number);
}

// Turns the lane into one for a message that is not a control change. The help text is made from
// the current label, so a new label has to be set before this call; the last two arguments are not
// used.
void MidiControllerLane::SetMessageNumbers(int32 messageStatus, int32 dataBytes, const char*, bool) {
    controllerNumber = kNotAController;
    status = messageStatus;
    numBytes = dataBytes;
    // Two data bytes of 7 bits each make a 14-bit value, hence 0 to 16383 with 8192 in the middle.
    // With another byte count the range stays as it was.
    if (numBytes == 2) {
        definition.kind = ParameterDefinition::kKindNumber;
        definition.minimum = 0.0f;
        definition.maximum = 16383.0f;
        definition.scaleTexts[0] = "0";
        definition.scaleTexts[1] = "";
        definition.scaleTexts[2] = "16383";
        definition.help = CxString("%s\nValue range: 0 to 16383\nCenter: 8192", definition.label.Text());
    } else {
        definition.help = definition.label;
    }
    definition.key = CxString("midi_ctrl_%02X", messageStatus);
}

// A negative initial value leaves the first value as it is, except for pitch bend, which then
// starts at its centre because 0 would mean fully bent down.
void MidiControllerLane::SetChannelMessage(int32 messageStatus, int32 dataBytes, int32 initialValue,
                                           const char* label) {
    if (initialValue >= 0)
        SetFirstValue(float(initialValue));
    if (label != nullptr)
        definition.label = label;
    if (messageStatus == kPitchBend && initialValue < 0)
        SetFirstValue(float(kPitchBendCentre));
    SetMessageNumbers(messageStatus, dataBytes, label, true);
}

// Gives the index where a point at the tick belongs, from 0 to the count. With points at 0, 10 and
// 20, tick 10 gives 1 without shared ticks and 2 with them.
int32 MidiControllerLane::InsertionIndex(int32 tick) const {
    const ValuePoint* list = points.Points();
    const int32 count = points.count;
    const bool shared = (definition.flags & ParameterDefinition::kSharedTicks) != 0;
    // Recording, the velocity rebuild and files add points in tick order: those go at the end at once.
    StepCounter::Step();
    if (count == 0 || list[count - 1].tick < tick || (shared && list[count - 1].tick == tick))
        return count;
    // The points are sorted, so the place is found by halving: before the first point at the tick (whose
    // value is then replaced) or, sharing ticks, after the last one.
    auto before = [](const ValuePoint& point, int32 t) {
        StepCounter::Step();
        return point.tick < t;
    };
    auto after = [](int32 t, const ValuePoint& point) {
        StepCounter::Step();
        return t < point.tick;
    };
    const ValuePoint* at = shared ? std::upper_bound(list, list + count, tick, after)
                                  : std::lower_bound(list, list + count, tick, before);
    return int32(at - list);
}

// Returns the index of the point that now holds the value. When an existing point is replaced,
// only its value changes: it keeps its owner and note index, and the ones passed in are dropped.
int32 MidiControllerLane::AddPoint(int32 tick, float value, void* owner, uint16 index) {
    // Room is made before the list pointer is taken, since growing may move the points.
    points.GrowForOne();
    ValuePoint* list = points.Points();
    const bool shared = (definition.flags & ParameterDefinition::kSharedTicks) != 0;
    const int32 at = InsertionIndex(tick);
    if (!shared && at < points.count && list[at].tick == tick) {
        list[at].value = value;
        return at;
    }
    StepCounter::Add(points.count - at);
    // The tail moves from its end backwards, because source and destination overlap by all but one
    // place.
    std::move_backward(list + at, list + points.count, list + points.count + 1);
    list[at] = ValuePoint();
    list[at].tick = tick;
    list[at].value = value;
    list[at].owner = owner;
    list[at].noteIndex = index;
    ++points.count;
    return at;
}

// Adds many points with one sort instead of one shift per point. Only tick and value are taken
// over; owner and note index stay as a new point has them.
void MidiControllerLane::AddPoints(const ValuePoint* added, int32 n) {
    if (added == nullptr || n <= 0)
        return;
    const int32 old = points.count;
    points.Reserve(old + n);
    ValuePoint* list = points.Points();
    for (int32 i = 0; i < n; ++i) {
        list[old + i] = ValuePoint();
        list[old + i].tick = added[i].tick;
        list[old + i].value = added[i].value;
    }
    points.count = old + n;
    const bool shared = (definition.flags & ParameterDefinition::kSharedTicks) != 0;
    // What one AddPoint after another gives: one stable sort by tick (none when the points came in order,
    // as they do from a file), then, without shared ticks, each run of equal ticks kept as its first point
    // holding the run's last value.
    auto earlier = [](const ValuePoint& a, const ValuePoint& b) {
        StepCounter::Step();
        return a.tick < b.tick;
    };
    ValuePoint* end = list + points.count;
    if (!std::is_sorted(list, end, earlier))
        std::stable_sort(list, end, earlier);
    if (shared)
        return;
    // Ticks 0, 10, 10, 20 with values 1, 2, 3, 4 become 0, 10, 20 with values 1, 3, 4. The stable
    // sort matters here: it keeps equal ticks in the order they were added, so the latest value
    // wins.
    int32 kept = 0;
    for (int32 i = 1; i < points.count; ++i) {
        StepCounter::Step();
        if (list[i].tick == list[kept].tick)
            list[kept].value = list[i].value;
        else
            list[++kept] = list[i];
    }
    points.count = std::min(points.count, kept + 1);
}

void MidiControllerLane::AddControllerData(const ValuePoint* events, int32 n) {
    AddPoints(events, n);
    // With the flag still set, GetValueAt would go on returning the first point's value at every
    // tick.
    definition.flags &= ~ParameterDefinition::kOneValue;
}

// Overwrites what the recording passes over. A negative last tick means nothing has been recorded
// yet, so only the event's own tick is cleared; after that everything past the last event goes
// too. With the last event at 100 and a new one at 150, ticks 101 to 150 are cleared.
void MidiControllerLane::RecordEvent(int32 tick, float value) {
    if (lastRecordedTick < 0)
        ErasePoints(tick, true, tick, true);
    else
        ErasePoints(lastRecordedTick, false, tick, true);
    lastRecordedTick = tick;
    // ErasePoints may have kept a first point at this very tick; without shared ticks its value is
    // replaced here.
    AddPoint(tick, value, nullptr, 0);
    definition.flags &= ~ParameterDefinition::kOneValue;
}

// Gives the count when every point lies before the tick, so the result may be one past the last
// point.
int32 MidiControllerLane::FirstPointFrom(int32 tick) const {
    const ValuePoint* list = points.Points();
    if (list == nullptr || points.count <= 0)
        return 0;
    auto before = [](const ValuePoint& point, int32 t) {
        StepCounter::Step();
        return point.tick < t;
    };
    return int32(std::lower_bound(list, list + points.count, tick, before) - list);
}

// Returns 0 for a valid index. Otherwise it returns -1 and sets the outputs to zero, so a caller
// does not read stale values. Either output may be null.
int32 MidiControllerLane::GetPoint(int32 i, int32* tick, float* value) const {
    if (i >= 0 && i < points.count) {
        if (tick != nullptr)
            *tick = points.Points()[i].tick;
        if (value != nullptr)
            *value = points.Points()[i].value;
        return 0;
    }
    if (tick != nullptr)
        *tick = 0;
    if (value != nullptr)
        *value = 0.0f;
    return -1;
}

// The search can stop at the first later tick because the points are sorted. Among points sharing
// a tick the first one is found.
int32 MidiControllerLane::FindPoint(int32 tick) const {
    for (int32 i = 0; i < points.count; ++i) {
        if (points.Points()[i].tick == tick)
            return i;
        if (points.Points()[i].tick > tick)
            return -1;
    }
    return -1;
}

// Changes every point at the tick and returns the index of the first. The hint saves the search
// when it already points at that tick. A result of 0 does not prove a change, since it is also
// returned when no point has the tick.
int32 MidiControllerLane::SetValueAtTick(int32 tick, float value, int32 hint) {
    ValuePoint* list = points.Points();
    if (hint < 0 || hint >= points.count)
        hint = 0;
    if (points.count > 0 && list[hint].tick == tick) {
        // The hint may lie inside a run of equal ticks, so it steps back to the start of the run.
        while (hint > 0 && list[hint - 1].tick == tick)
            --hint;
        for (int32 i = hint; i < points.count && list[i].tick == tick; ++i)
            list[i].value = value;
        return hint;
    }
    for (int32 i = 0; i < points.count; ++i) {
        if (list[i].tick > tick)
            return 0;
        if (list[i].tick == tick) {
            for (int32 k = i; k < points.count && list[k].tick == tick; ++k)
                list[k].value = value;
            return i;
        }
    }
    return 0;
}

// Interpolates in a straight line between the neighbouring points. Before the first point its
// value holds, and after the last point that one's value does. An empty lane gives 0.
float MidiControllerLane::GetValueAt(int32 tick) const {
    const ValuePoint* list = points.Points();
    if (points.count <= 0 || list == nullptr)
        return 0.0f;
    if ((definition.flags & ParameterDefinition::kOneValue) != 0)
        return list[0].value;
    const ValuePoint* before = nullptr;
    const ValuePoint* after = nullptr;
    for (int32 i = 0; i < points.count; ++i) {
        const ValuePoint& point = list[i];
        if (point.tick <= tick) {
            // Equal ticks pass this test, so the last point of a run counts as the value from that
            // tick on.
            if (point.tick >= 0 && (before == nullptr || point.tick >= before->tick))
                before = &point;
        } else if (after == nullptr || point.tick < after->tick) {
            after = &point;
        }
    }
    if (before == nullptr)
        return list[0].value;
    if (after == nullptr || after == before)
        return before->value;
    // With value 0 at tick 0 and 100 at tick 256, tick 64 gives 100 + (0 - 100) * (-192) / (-256)
    // = 25. The differences are taken in 64 bits so that distant ticks do not overflow. The
    // divisor is not 0, as one point lies at or before the tick and the other after it.
    return after->value + (before->value - after->value) * float(int64(tick) - after->tick) /
                              float(int64(before->tick) - after->tick);
}

// The index must be valid; callers check it, and they also keep index 0 away from here.
void MidiControllerLane::RemoveAt(int32 i) {
    ValuePoint* list = points.Points();
    std::move(list + i + 1, list + points.count, list + i);
    --points.count;
}

// Index 0 or below does not remove the first point but everything after it, leaving the lane one
// value.
void MidiControllerLane::RemovePoint(int32 i) {
    if (i <= 0)
        points.count = std::min(points.count, 1);
    else if (i < points.count)
        RemoveAt(i);
}

// Each end of the range can be included or left out. Erasing stops when one point is left.
void MidiControllerLane::ErasePoints(int32 from, bool fromInclusive, int32 to, bool toInclusive) {
    const ValuePoint* list = points.Points();
    int32 i = 0;
    while (i < points.count && (fromInclusive ? list[i].tick < from : list[i].tick <= from))
        ++i;
    while (i < points.count && points.count >= 2 && (toInclusive ? list[i].tick <= to : list[i].tick < to)) {
        // The first point is stepped over. After a removal the next point slides into index i, so
        // i does not advance.
        if (i == 0)
            ++i;
        else
            RemoveAt(i);
    }
}

// Points exactly at the tick stay; only later ones move, all by the same amount, so with a
// positive length the order holds.
void MidiControllerLane::InsertTime(int32 tick, int32 timeLength) {
    for (int32 i = 0; i < points.count; ++i) {
        if (points.Points()[i].tick > tick)
            points.Points()[i].tick += timeLength;
    }
}

void MidiControllerLane::DeleteTime(int32 tick, int32 timeLength) {
    const int64 rangeEnd = int64(tick) + timeLength;
    // Only the range itself goes; the first point is never removed and stays where it is.
    for (int32 i = 0; i < points.count;) {
        ValuePoint& point = points.Points()[i];
        // The range leaves out its start and includes its end. Deleting 256 ticks from 256 removes
        // later points of the lane at 300 and 512, moves 600 to 344 and leaves 256 alone.
        if (point.tick > tick && point.tick <= rangeEnd) {
            if (i == 0) {
                ++i;
                continue;
            }
            RemoveAt(i);
            continue;
        }
        if (point.tick > rangeEnd)
            point.tick -= timeLength;
        ++i;
    }
}

// Opens a gap and fills it with copies of the points that moved out of it. For tick 256 and length
// 256, a point at 300 moves to 556 and gets a copy at 300; one at 512 moves to 768, which is past
// the copied stretch.
void MidiControllerLane::DuplicateTime(int32 tick, int32 timeLength) {
    InsertTime(tick, timeLength);
    const int64 copyEnd = int64(tick) + 2 * int64(timeLength);
    for (int32 i = 0; i < points.count; ++i) {
        // Held by value, because AddPoint shifts the array and may move it.
        const ValuePoint point = points.Points()[i];
        if (point.tick >= int64(tick) + timeLength && point.tick < copyEnd) {
            const int32 index = AddPoint(point.tick - timeLength, point.value, nullptr, 0);
            // The copy went in at or before i and pushed the source one place up; without this
            // step the loop would meet the same source again.
            if (index <= i)
                ++i;
        }
    }
}

// ReadChunk takes the fields in this same order, and each point as value before tick. Owner and
// note index are not stored.
int32 MidiControllerLane::WriteChunk(CxBuffer& buffer) const {
    const int32 start = ChunkBeginWrite(buffer, kChunkName, nullptr, 0);
    buffer.WriteInt32(kChunkVersion);
    buffer.WriteInt32(controllerNumber);
    buffer.WriteInt32(status);
    buffer.WriteInt32(numBytes);
    buffer.WriteInt32(int32(definition.flags));
    buffer.WriteInt32(definition.rowHeight);
    buffer.WriteInt32(points.count);
    for (int32 i = 0; i < points.count; ++i) {
        buffer.WriteFloat(points.Points()[i].value);
        buffer.WriteInt32(points.Points()[i].tick);
    }
    ChunkEndWrite(buffer, start);
    return kCxOk;
}

void MidiControllerLane::CopyFrom(const MidiControllerLane& other) {
    definition = other.definition;
    points.CopyFrom(other.points);
    controllerNumber = other.controllerNumber;
    status = other.status;
    numBytes = other.numBytes;
    lastRecordedTick = other.lastRecordedTick;
}

// The buffer's offset moves past the chunk only on success, so after an error the caller still
// stands at its start.
int32 MidiControllerLane::ReadChunk(CxBuffer& buffer) {
    ChunkSpan span;
    if (!PeekChunk(buffer, kChunkName, span) || span.end <= span.start + 8)
        return kCxError;
    CxBuffer in = span.View(buffer);
    const int32 version = ChunkReadInt32(in);
    if (version != 1 && version != 2)
        return kCxError;
    // A lane as constructed, then what the chunk says; the reader's lane changes only on success.
    MidiControllerLane read;
    const int32 number = ChunkReadInt32(in);
    if (IsControllerNumber(number))
        read.SetController(number, -1, nullptr);
    else if (version == 1)
        // Version 1 knew only control changes, which carry one data byte; the lane stays as constructed
        // otherwise, so it is written and read back the same.
        read.numBytes = 1;
    if (version == 2) {
        const int32 storedStatus = ChunkReadInt32(in);
        const int32 storedBytes = ChunkReadInt32(in);
        if (!IsControllerNumber(number)) {
            // The centre is set before the stored points are read, so it remains only when the
            // chunk holds none.
            if (storedStatus == kPitchBend)
                read.SetFirstValue(float(kPitchBendCentre));
            read.SetMessageNumbers(storedStatus, storedBytes, nullptr, false);
        }
    }
    // The flags have to be restored before the points are added, because the shared-ticks flag
    // decides whether AddPoints merges equal ticks.
    read.definition.flags = ChunkReadUInt32(in);
    read.definition.rowHeight = ChunkReadInt32(in);
    const int32 stored = ChunkReadInt32(in);
    if (stored >= 1) {
        // Points are bounded by what the chunk holds; they are read whole, then placed as AddPoint would.
        const int32 count = std::min(stored, (in.Remaining() + 7) / 8);
        std::vector<ValuePoint> file(size_t(std::max(count, 0)));
        for (ValuePoint& point : file) {
            point.value = ChunkReadFloat(in);
            point.tick = ChunkReadInt32(in);
        }
        read.points.count = 0;
        read.AddPoints(file.data(), count);
        // A chunk that claims points but has no bytes left for them still yields a lane with one
        // point.
        if (read.points.count == 0)
            read.points.InitValue(0.0f);
    }
    // The recording position comes from the fresh lane too, so a recording does not carry on
    // across a load.
    CopyFrom(read);
    buffer.offset = span.Next();
    return kCxOk;
}
