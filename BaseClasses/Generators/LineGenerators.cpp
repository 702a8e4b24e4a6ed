/*
 * Two processes turn a drawn curve, stored as the points of parameter 0, into notes. Line uses the
 * first two points as one straight segment, while Freehand walks through all points and carries
 * the last written note from segment to segment. Both convert a segment to one note per pitch
 * step, then filter by scale or chord, then snap the positions; this order matters, because
 * filtering spreads the remaining notes anew. Ticks are relative to the phrase start, 256 to a
 * beat, and are added to that start for harmony and snapping. At the end the definition's length
 * is set from its last note.
 */
#include "BaseClasses/Generators/LineGenerators.h"

#include "BaseClasses/Generators/GenerationHarmony.h"
#include "BaseClasses/Phrases/GeneratorSupport.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr int32 kLinePhraseLength = 1024;
constexpr uint32 kLineFlags = 0x40B00;
constexpr uint32 kFreehandFlags = 0x80B00;
// The curve parameter: hidden from the lanes, values are MIDI notes.
constexpr uint32 kCurveFlags = 64;
// Absolute pitch with semitone offsets, generated.
constexpr uint32 kCurveNoteFlags = 0x4810;
// Freehand raises lengths that are not 0 to at least this, while 0 stays 0.
constexpr int32 kShortestCurveNote = 16;
// Stands in where the distance between notes gives no usable length.
constexpr int32 kUnsnappedLength = 128;
// Minimum lengths by "Note Length" (the first two choices take no grid).
constexpr int32 kLengthDivisions[] = {2, 2, 512, 256, 128, 64, 32, 16, 8};
// The Note Length parameter admits values up to 9, but kLengthDivisions has nine entries, so the
// index is held to 8.
constexpr int32 kLastLengthChoice = 8;
constexpr int32 kLastSnapChoice = 8;
constexpr int32 kLastUsageChoice = 2;

// The numbers follow the order of the choices in NoteUsageSpec.
enum NoteUsage { kSemitones, kScaleNotes, kChordNotes };

const ParameterSpec kSnap = {.key = "hsnap",
                             .label = "Snap|No Snap|1/4|1/4 Offset By 1/8|Triplet|1/8|1/16|1/32|1/64|1/128",
                             .help = "Optional snap division.",
                             .kind = 3,
                             .maximum = 9.0f};
const ParameterSpec kNoteLength = {
    .key = "nlen",
    .label = "Note Length|Until Next Note|No Snap|Snap To 1/2|Snap To 1/4|Snap To 1/8|Snap To 1/16|Snap To "
             "1/32|Snap To 1/64|Snap To 1/128",
    .help = "Note length control. 'Snap' values are the minimum note lengths as well.",
    .kind = 3,
    .maximum = 9.0f,
    .value = 1.0f};

ParameterSpec NoteUsageSpec(const char* help) {
    return {.key = "vsnap",
            .label = "Note Usage|Semitones|Nearest Scale Note|Nearest Chord Note",
            .help = help,
            .kind = 3,
            .maximum = 2.0f,
            .value = 1.0f};
}

// The drawn curve's starting shape: a rise from note 48 at tick 0 to note 60 at tick 512.
void StartCurve(GeneratorDescriptor& descriptor) {
    descriptor.ClearPoints(0);
    descriptor.SetValueAt(0, 0, 48.0f);
    descriptor.SetValueAt(0, 512, 60.0f);
}

// Has to run before the parameters are defined: it creates the generator, without which
// DefineLineParameters and DefineFreehandParameters do nothing.
void DefineCurvePhrase(PhraseDefinition& definition, const char* name, const char* group, uint32 flags) {
    definition.length = kLinePhraseLength;
    definition.name = name;
    definition.group = group;
    definition.flags = flags;
    definition.ClearNotes();
    definition.EnsureCapacity(1);
    // The callers pass definitions without a generator; one that had a generator loses it here.
    definition.generator = std::make_unique<GeneratorDescriptor>();
}

struct CurvePoint {
    int32 tick;
    float value;
};

// Values outside the pitch range (or NaN) are held to it.
float HeldValue(float value) {
    return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 127.0f);
}

// Reads the parameter's first stored point, whatever its tick is, not the value at the phrase's
// position. The outputs start at 0, which is the result when GetPoint leaves them untouched.
int32 FirstPointInt(const GeneratorDescriptor& descriptor, int32 parameter) {
    int32 tick = 0;
    float value = 0.0f;
    int32 length = 0;
    descriptor.GetPoint(parameter, 0, &tick, &value, &length);
    return TruncateToInt32(value);
}

int32 CountCurvePoints(const GeneratorDescriptor& descriptor) {
    return descriptor.parameterCount > 0 ? std::max(descriptor.slots[0].count, 0) : 0;
}

CurvePoint CurvePointAt(const GeneratorDescriptor& descriptor, int32 index) {
    CurvePoint point{0, 0.0f};
    int32 length = 0;
    descriptor.GetPoint(0, index, &point.tick, &point.value, &length);
    point.value = HeldValue(point.value);
    return point;
}

// Tick sums and differences are made in 64 bits and brought back here, so extreme positions stop
// at the limits of int32 instead of overflowing.
int32 ClampTick(int64 tick) {
    return int32(std::clamp<int64>(tick, INT32_MIN, INT32_MAX));
}

// Writes a note at the segment's start and one for each further pitch the curve reaches, ordered
// by time, and returns their number. With rounding, a rise from 48 to 60 over ticks 0 to 512 gives
// 13 notes: 48 at 0, 49 at 42, up to 60 at 512. Both arrays need room for kMaxSegmentNotes
// entries.
int32 SegmentToNotes(int32 tick0, float value0, int32 tick1, float value1, int32* ticks, int32* pitches,
                     bool flooring) {
    if (ticks == nullptr || pitches == nullptr)
        return 0;
    // A segment drawn from right to left is turned round, so the ticks are measured from its
    // earlier end.
    if (tick1 < tick0) {
        std::swap(tick0, tick1);
        std::swap(value0, value1);
    }
    const float early = HeldValue(value0);
    const float late = HeldValue(value1);
    const auto pitchOf = [flooring](float value) {
        return int32(flooring ? std::floor(value) : std::floor(value + 0.5f));
    };
    const int32 first = pitchOf(early);
    const int32 last = pitchOf(late);
    // A segment that stays on one pitch yields no notes at all, not even its first; both processes
    // treat that case themselves. It also keeps late - early from being 0 in tickOf.
    if (first == last)
        return 0;
    const float span = float(int64(tick1) - tick0);
    const auto tickOf = [&](int32 m) {
        return ClampTick(int64(TruncateToInt32((float(m) - early) / (late - early) * span)) + tick0);
    };
    int32 count = 0;
    const auto add = [&](int32 tick, int32 pitch) {
        // Notes beyond the arrays' room are dropped, so a very tall segment ends early.
        if (count >= kMaxSegmentNotes)
            return;
        ticks[count] = tick;
        pitches[count] = std::clamp(pitch, 0, 127);
        ++count;
    };
    add(tick0, first);
    if (last > first) {
        for (int32 m = first + 1; m <= last; ++m)
            add(tickOf(m), m);
    } else if (!flooring) {
        for (int32 m = first - 1; m >= last; --m)
            add(tickOf(m), m);
    } else {
        // When flooring, a falling curve takes the pitch m - 1 as it passes m. From 60.5 to 58.5
        // over 256 ticks it passes 60 at tick 64 and 59 at tick 192, which gives the pitches 59
        // and 58 there.
        for (int32 m = first; float(m) >= late; --m)
            add(tickOf(m), m - 1);
    }
    return count;
}

// One segment's notes while they are filtered, respaced and snapped.
struct SegmentNotes {
    int32 ticks[kMaxSegmentNotes];
    int32 pitches[kMaxSegmentNotes];
    int32 count = 0;

    // Closes the gap in both arrays, so the notes stay in time order. The index must be below
    // count.
    void RemoveAt(int32 index) {
        for (int32 i = index; i + 1 < count; ++i) {
            ticks[i] = ticks[i + 1];
            pitches[i] = pitches[i + 1];
        }
        --count;
    }
};

// Keeps the notes whose pitch class the scale (or chord) in force holds and spreads the rest evenly over
// the segment.
void ApplyNoteUsage(SegmentNotes& notes, int32 usage, const GenerationHarmony& harmony, int32 phraseStart,
                    int32 early, int32 late) {
    if (usage != kScaleNotes && usage != kChordNotes)
        return;
    // The index moves on only past a kept note, because RemoveAt brings the next one to the same
    // place.
    for (int32 i = 0; i < notes.count;) {
        // The harmony is looked up where the note lies on the curve, before the spreading below
        // moves it.
        const int32 at = ClampTick(int64(phraseStart) + notes.ticks[i]);
        const int16 pitch = int16(notes.pitches[i]);
        const bool kept = usage == kScaleNotes ? harmony.ScaleAt(at).ContainsPitchClass(pitch)
                                               : harmony.ChordAt(at).RenderedHasPitchClass(int16(pitch % 12));
        if (kept)
            ++i;
        else
            notes.RemoveAt(i);
    }
    // One remaining note keeps its tick; spreading it would divide by 0.
    if (notes.count < 2)
        return;
    const int64 span = int64(late) - early;
    // The first note lands on early and the last on late: three notes kept over 0 to 512 end up at
    // 0, 256 and 512, wherever they crossed the curve.
    for (int32 i = 0; i < notes.count; ++i)
        notes.ticks[i] = ClampTick(early + int64(i) * span / (notes.count - 1));
}

void ApplyPositionSnap(SegmentNotes& notes, int32 snap, int32 phraseStart) {
    for (int32 i = 0; i < notes.count; ++i) {
        // The grid belongs to the absolute time, not to the phrase. With a phrase start of 100 and
        // a 1/4 snap, tick 200 is 300 absolute, goes to 256 and comes back as 156.
        const int64 absolute = int64(phraseStart) + notes.ticks[i];
        notes.ticks[i] = ClampTick(int64(SnapCurvePosition(ClampTick(absolute), snap)) - phraseStart);
    }
}

// The pitch is held to the MIDI range, so it fits the int8 note index.
PhraseNote CurveNote(int32 start, int32 length, int32 pitch) {
    PhraseNote note;
    note.startbeat = start;
    note.notelength = length;
    note.noteflags = kCurveNoteFlags;
    note.noteindex = int8(std::clamp(pitch, 0, 127));
    note.level = -1;
    return note;
}

// The "Snap To" lengths: the distance on the grid, never below one grid step; 0 when it rounds to 0.
int32 SnappedLength(int64 distance, int32 choice) {
    const int32 division = kLengthDivisions[choice];
    const int32 snapped = SnapTimeRound(ClampTick(distance), division);
    // A distance of 100 with Snap To 1/4 rounds to 0 and comes out as 256. Freehand has its own
    // rule, which lets the 0 through.
    return snapped == 0 ? division : snapped;
}

// Without notes the definition keeps the length it had.
void SetLengthToLastEnd(PhraseDefinition& definition) {
    int32 first = -1;
    int32 last = -1;
    definition.FindFirstLastNotes(first, last);
    if (last >= 0)
        definition.length = definition.notes[last].End();
}

} // namespace

// Rounds to the nearest pitch, so a note changes halfway between two semitones.
int32 LineSegmentToNotes(int32 tick0, float value0, int32 tick1, float value1, int32* ticks, int32* pitches) {
    return SegmentToNotes(tick0, value0, tick1, value1, ticks, pitches, false);
}

// Rounds down, so a note changes where the curve passes a whole semitone.
int32 CurveSegmentToNotes(int32 tick0, float value0, int32 tick1, float value1, int32* ticks,
                          int32* pitches) {
    return SegmentToNotes(tick0, value0, tick1, value1, ticks, pitches, true);
}

// Choices that have no case, such as 0 and 9, leave the position as it is.
int32 SnapCurvePosition(int32 position, int32 snap) {
    switch (snap) {
    case 1:
        return SnapTimeRound(position, 256);
    case 2: {
        // Finds the nearest multiple of 128 and keeps it if it lies between two beats. If it is a
        // beat, the position moves to the offbeat on its own side: 300 goes from 256 to 384, and
        // 200 goes from 256 to 128. A position exactly on a beat moves to the later offbeat.
        const int32 s = SnapTimeRound(position, 128);
        if ((s & 255) != 0)
            return s;
        return s > position ? s - 128 : s + 128;
    }
    case 3: {
        // The remainder within two beats is made non-negative, so positions before 0 snap on the
        // same grid. Three steps fill 512 ticks, at 0, 170 and 341, with the borders about halfway
        // between. Position 600 has remainder 88 and goes to 512 + 170 = 682.
        const int32 r = int32(((int64(position) % 512) + 512) % 512);
        const int64 base = int64(position) - r;
        const int32 offset = r < 85 ? 0 : (r < 256 ? 170 : (r < 426 ? 341 : 512));
        return ClampTick(base + offset);
    }
    case 4:
        return SnapTimeRound(position, 128);
    case 5:
        return SnapTimeRound(position, 64);
    case 6:
        return SnapTimeRound(position, 32);
    case 7:
        return SnapTimeRound(position, 16);
    case 8:
        return SnapTimeRound(position, 8);
    default:
        return position;
    }
}

// LineProcess reads these parameters by index, 0 for the curve up to 5 for the transpose amount,
// so their order must not change. The first four have the same places as in Freehand.
void DefineLineDescriptor(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Line", 0);
    AddParameters(
        descriptor,
        {{.key = "line", .label = "Line", .flags = kCurveFlags, .options = 0, .maximum = 127.0f},
         kSnap,
         NoteUsageSpec("Note filtering; use only scale or chord notes\nImportant: if the line crosses "
                       "more than one\nchords, the first chord will be used!"),
         kNoteLength,
         {.key = "xpose",
          .label = "Transpose Every 2nd Note|By Semitones:|By Scale Notes:",
          .help = "You can transpose every other note by the amount specified.",
          .kind = 3,
          .maximum = 1.0f,
          .value = 1.0f},
         {.key = "+12",
          .label = "Transpose",
          .help = "Amount to transpose every second note.",
          .format = "%.0f",
          .flags = 4097,
          .options = 1,
          .minimum = -12.0f,
          .maximum = 12.0f}});
    // The curve is set after the parameters are added, because its points belong to parameter 0.
    StartCurve(descriptor);
    descriptor.process = LineProcess;
}

void DefineFreehandDescriptor(GeneratorDescriptor& descriptor) {
    BeginDefinition(descriptor, "Freehand", 0);
    AddParameters(
        descriptor,
        {{.key = "free", .label = "Freehand", .flags = kCurveFlags, .options = 0, .maximum = 127.0f},
         kSnap,
         NoteUsageSpec("Note filtering; use only scale or chord notes"),
         kNoteLength});
    StartCurve(descriptor);
    // The process keeps the farthest drawn point's index here.
    descriptor.definitions[0].randomLow2 = -1.0f;
    descriptor.process = FreehandProcess;
}

// Fills a generator that already exists; a definition without one is left unchanged.
void DefineLineParameters(PhraseDefinition& definition) {
    if (definition.generator != nullptr)
        DefineLineDescriptor(*definition.generator);
}

void DefineFreehandParameters(PhraseDefinition& definition) {
    if (definition.generator != nullptr)
        DefineFreehandDescriptor(*definition.generator);
}

void DefineLineGenerator(PhraseDefinition& definition) {
    DefineCurvePhrase(definition, "Line", "Generators", kLineFlags);
    DefineLineParameters(definition);
}

void DefineFreehandGenerator(PhraseDefinition& definition) {
    DefineCurvePhrase(definition, "Freehand", "", kFreehandFlags);
    DefineFreehandParameters(definition);
}

// Makes the notes of one straight segment. When fewer than two notes come out of it, a single note
// stands for the whole line.
void LineProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                 const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    PhraseDefinition& definition = phrase.definition;
    // A snap value of 9 passes this clamp and means no snapping in SnapCurvePosition.
    const int32 snap = ClampParameter(FirstPointInt(*descriptor, 1), 0, kLastSnapChoice + 1);
    const int32 usage = ClampParameter(FirstPointInt(*descriptor, 2), 0, kLastUsageChoice);
    const int32 lengthChoice = ClampParameter(FirstPointInt(*descriptor, 3), 0, kLastLengthChoice);
    const int32 byScaleSteps = FirstPointInt(*descriptor, 4);
    // The range makes the later casts to int8 exact.
    const int32 amount = ClampParameter(FirstPointInt(*descriptor, 5), -127, 127);

    definition.ClearNotes();
    const int32 pointCount = CountCurvePoints(*descriptor);
    if (pointCount < 1)
        return;
    CurvePoint a = CurvePointAt(*descriptor, 0);
    // A curve with one point becomes a segment of no width, which ends in the single-note case
    // below.
    CurvePoint b = pointCount > 1 ? CurvePointAt(*descriptor, 1) : a;
    if (b.tick < a.tick)
        std::swap(a, b);
    const int32 start = phrase.Start();
    const GenerationHarmony harmony(codes, values, start);
    SegmentNotes notes;
    notes.count = LineSegmentToNotes(a.tick, a.value, b.tick, b.value, notes.ticks, notes.pitches);
    ApplyNoteUsage(notes, usage, harmony, start, a.tick, b.tick);
    const int64 span = int64(b.tick) - a.tick;
    // The spacing counts the notes that passed the filter but is taken before snapping, so
    // snapping does not change it. A span of 512 with 5 notes gives 128.
    const int64 spacing = notes.count >= 2 ? span / (notes.count - 1) : span;
    ApplyPositionSnap(notes, snap, start);

    // Reached by a flat line, and also when the filter leaves one note or none. The note then
    // takes the pitch and tick of the earlier point, neither filtered nor snapped.
    if (notes.count < 2) {
        int32 length;
        if (lengthChoice <= 1)
            length = span == 0 ? kUnsnappedLength : ClampTick(span);
        else
            length = SnappedLength(span, lengthChoice);
        definition.InsertNote(CurveNote(a.tick, length, TruncateToInt32(a.value)), false);
    } else {
        for (int32 i = 0; i < notes.count; ++i) {
            int32 length;
            if (lengthChoice == 0) {
                // The last note has no successor and repeats the gap before it. Snapping can put
                // two notes on the same tick, and their gap of 0 is replaced by 128.
                const int64 gap = i + 1 < notes.count ? int64(notes.ticks[i + 1]) - notes.ticks[i]
                                                      : int64(notes.ticks[i]) - notes.ticks[i - 1];
                length = gap <= 0 ? kUnsnappedLength : ClampTick(gap);
            } else if (lengthChoice == 1) {
                length = ClampTick(spacing);
            } else {
                length = SnappedLength(spacing, lengthChoice);
            }
            PhraseNote note = CurveNote(notes.ticks[i], length, notes.pitches[i]);
            // The second, fourth and further even-numbered notes are transposed, counted after the
            // filter. The offset goes in a separate field, and the note's own pitch stays as
            // drawn.
            if ((i & 1) != 0 && amount != 0) {
                if (byScaleSteps == 0)
                    note.noteoffsetsemi = int8(amount);
                else
                    note.noteoffsetsteps = int8(amount);
            }
            definition.InsertNote(note, false);
        }
    }
    SetLengthToLastEnd(definition);
}

namespace {

// The Freehand length rule for a distance.
int32 FreehandLength(int64 distance, int32 lengthChoice) {
    // With Snap To 1/4 a distance of 100 gives 0 and one of 200 gives 256. The 0 is kept on
    // purpose through the minimum below, as a mark of an empty note.
    int64 length;
    if (lengthChoice <= 1) {
        length = distance;
    } else {
        const int32 division = kLengthDivisions[lengthChoice];
        const int32 snapped = SnapTimeRound(ClampTick(distance), division);
        length = snapped == 0 ? 0 : std::max(snapped, division);
    }
    if (length != 0 && length < kShortestCurveNote)
        length = kShortestCurveNote;
    return ClampTick(length);
}

// The same minimum without the grid, for lengths that are still provisional or are stretched over
// a flat segment.
int32 AtLeastShortest(int64 length) {
    return length != 0 && length < kShortestCurveNote ? kShortestCurveNote : ClampTick(length);
}

} // namespace

// Walks through the curve segment by segment, in either time direction. The variable written links
// the segments: it is the index of the note that later points may still lengthen or move.
void FreehandProcess(GeneratorDescriptor* descriptor, const ProcessTarget& target, const uint32* codes,
                     const int64* values) {
    if (descriptor == nullptr || target.phrase == nullptr)
        return;
    Phrase& phrase = *target.phrase;
    PhraseDefinition& definition = phrase.definition;
    const int32 snap = ClampParameter(FirstPointInt(*descriptor, 1), 0, kLastSnapChoice + 1);
    const int32 usage = ClampParameter(FirstPointInt(*descriptor, 2), 0, kLastUsageChoice);
    const int32 lengthChoice = ClampParameter(FirstPointInt(*descriptor, 3), 0, kLastLengthChoice);
    definition.ClearNotes();

    const int32 pointCount = CountCurvePoints(*descriptor);
    int32 farthest = -1;
    // Fewer than two points make no segment: the notes stay cleared and the farthest index stays
    // -1.
    if (pointCount >= 2) {
        const int32 start = phrase.Start();
        const GenerationHarmony harmony(codes, values, start);
        const CurvePoint origin = CurvePointAt(*descriptor, 0);
        double farthestDistance = 0.0;
        farthest = 0;
        // The note written last, by index, and the length the last note was written with.
        int32 written = -1;
        int32 initialLength = 0;
        bool backward = false;
        int32 early = 0;
        int32 late = 0;
        SegmentNotes notes;
        for (int32 k = 1; k < pointCount; ++k) {
            const CurvePoint from = CurvePointAt(*descriptor, k - 1);
            const CurvePoint to = CurvePointAt(*descriptor, k);
            const double dt = double(int64(to.tick) - origin.tick) / 256.0;
            const double dv = double(to.value) - origin.value;
            // Weighs time against pitch so that one beat counts as much as two semitones. A point
            // 2 beats and 3 semitones from the origin is sqrt(16 + 9) = 5 away.
            const double distance = std::sqrt(4.0 * dt * dt + dv * dv);
            // Of points equally far away the first one stays.
            if (distance > farthestDistance) {
                farthestDistance = distance;
                farthest = k;
            }
            backward = to.tick < from.tick;
            const CurvePoint& first = backward ? to : from;
            early = std::min(from.tick, to.tick);
            late = std::max(from.tick, to.tick);
            notes.count =
                CurveSegmentToNotes(from.tick, from.value, to.tick, to.value, notes.ticks, notes.pitches);
            // The point shared with the segment before already has its note. In time order it
            // comes first in a forward segment and last in a backward one, so that end is dropped.
            if (k > 1 && notes.count >= 2) {
                if (backward)
                    --notes.count;
                else
                    notes.RemoveAt(0);
            }
            ApplyNoteUsage(notes, usage, harmony, start, early, late);
            ApplyPositionSnap(notes, snap, start);

            // The segment is flat or its notes were all filtered out. The first segment still gets
            // a note, so that later ones have something to extend; later segments stretch the note
            // written last.
            if (notes.count == 0) {
                if (k == 1) {
                    const int32 length = backward ? AtLeastShortest(int64(late) - early) : kShortestCurveNote;
                    written =
                        definition.InsertNote(CurveNote(early, length, TruncateToInt32(first.value)), false);
                    initialLength = length;
                } else if (written >= 0) {
                    PhraseNote& last = definition.notes[written];
                    if (!backward) {
                        last.notelength = AtLeastShortest(int64(late) - last.startbeat);
                    } else {
                        // Going backward the note's end stays and its start moves: start 300 and
                        // length 100 with early at 200 become start 200 and length 200.
                        const int64 moved = int64(last.startbeat) - early;
                        last.startbeat = early;
                        last.notelength = AtLeastShortest(last.notelength + moved);
                    }
                }
                continue;
            }
            for (int32 i = 0; i < notes.count; ++i) {
                const int32 tick = notes.ticks[i];
                int32 length;
                if (!backward) {
                    // A forward note's length is known once the next note's tick is, so the note
                    // before gets its length here. The gap is taken without sign, because after a
                    // backward stretch that note may lie later.
                    if (written >= 0) {
                        PhraseNote& last = definition.notes[written];
                        const int64 gap = int64(tick) - last.startbeat;
                        last.notelength = FreehandLength(gap < 0 ? -gap : gap, lengthChoice);
                    }
                    // A provisional length, replaced when the next forward note or the end of the
                    // curve sets the real one.
                    length = AtLeastShortest(initialLength);
                } else {
                    const int64 gap = written >= 0 ? int64(definition.notes[written].startbeat) - tick : 0;
                    length = FreehandLength(gap, lengthChoice);
                }
                written = definition.InsertNote(CurveNote(tick, length, notes.pitches[i]), false);
                initialLength = length;
            }
        }
        // The last note has no successor, so the end of the last segment closes it: forward by its
        // length, backward by moving its start to the segment's early tick.
        if (written >= 0) {
            PhraseNote& last = definition.notes[written];
            if (!backward) {
                last.notelength = FreehandLength(int64(late) - last.startbeat, lengthChoice);
            } else if (early < last.startbeat) {
                const int64 moved = int64(last.startbeat) - early;
                last.startbeat = early;
                last.notelength = FreehandLength(last.notelength + moved, lengthChoice);
            }
        }
    }
    // Index 0 means that no point lies away from the origin, and it is stored as -1 like a curve
    // with too few points.
    descriptor->definitions[0].randomLow2 = farthest < 1 ? -1.0f : float(farthest);
    // Marking has to come before removing. Both come before the length is set, so that dropped
    // notes do not count towards the phrase's end.
    definition.MarkEmptyNotes();
    definition.RemoveMarkedNotes();
    // A backward stretch may have moved the last note before notes written earlier.
    definition.SortNotes();
    SetLengthToLastEnd(definition);
}

namespace {

// Replaces the starting curve with the same rise one octave higher, from 60 to 72.
void SetRegisteredCurve(GeneratorDescriptor& descriptor) {
    descriptor.ClearPoints(0);
    descriptor.SetValueAt(0, 0, 60.0f);
    descriptor.SetValueAt(0, 512, 72.0f);
}

} // namespace

// The curve is set last, because DefineLineDescriptor puts in its own starting curve.
void DefineRegisteredLine(GeneratorDescriptor& descriptor) {
    DefineLineDescriptor(descriptor);
    SetRegisteredCurve(descriptor);
}

// Here too the order counts, and the stored farthest index keeps the -1 from
// DefineFreehandDescriptor.
void DefineRegisteredFreehand(GeneratorDescriptor& descriptor) {
    DefineFreehandDescriptor(descriptor);
    SetRegisteredCurve(descriptor);
}
