// Phrase operations that move or rescale notes in time: beat alignment, tempo detection, fitting the phrase
// to its notes, clipping to the length and anticipation marks.

#include "BaseClasses/Phrases/Phrase.h"

#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <algorithm>
#include <climits>

namespace {

// These limits span 256 offsets, one for each tick position in a beat, so every alignment is tried
// once.
constexpr int32 kLowestAlignOffset = -127;
constexpr int32 kHighestAlignOffset = 128;
// Tempo detection: onsets closer than this belong to one chord; at most this many onsets are used.
constexpr int32 kOnsetSeparation = 64;
constexpr int32 kMaxOnsets = 16;
constexpr int32 kClusterHalfWidth = 32;
// A detected interval is halved or doubled until it lies between these limits.
constexpr int32 kShortestDetectedBeat = 128;
constexpr int32 kLongestDetectedBeat = 512;

// The mask needs a power-of-two beat. It also maps negative ticks into the beat: with 256 ticks,
// -1 becomes 255, where the % operator would give -1.
int32 BeatPosition(int64 tick) {
    return int32(uint64(tick) & uint64(kTicksPerBeat - 1));
}

// The offset in -127..128 whose mean cost over the notes' beat positions is smallest (the first on a tie).
// Notes are counted per beat position, so the search costs 256 x 256 steps whatever the note count.
template <typename Cost> int32 BestBeatOffset(const PhraseNoteArray& notes, Cost cost) {
    if (notes.count == 0)
        return kLowestAlignOffset;
    int64 perPosition[kTicksPerBeat] = {};
    for (const PhraseNote& note : notes)
        ++perPosition[BeatPosition(note.startbeat)];
    int32 best = kLowestAlignOffset;
    int32 bestCost = INT32_MAX;
    for (int32 offset = kLowestAlignOffset; offset <= kHighestAlignOffset; ++offset) {
        int64 sum = 0;
        for (int32 position = 0; position < kTicksPerBeat; ++position) {
            if (perPosition[position] != 0)
                sum += perPosition[position] * cost(BeatPosition(int64(position) + offset));
        }
        // The mean is truncated before it is compared, so offsets that differ by less than one
        // unit of cost tie and the lower offset wins.
        const int32 meanCost = TruncateToInt32(float(sum) / float(notes.count));
        if (meanCost < bestCost) {
            bestCost = meanCost;
            best = offset;
        }
    }
    return best;
}

// Gives INT32_MAX for no notes; both callers return before that can happen.
int32 SmallestStart(const PhraseNoteArray& notes) {
    int32 smallest = INT32_MAX;
    for (const PhraseNote& note : notes)
        smallest = std::min(smallest, note.startbeat);
    return smallest;
}

void ShiftAll(PhraseDefinition& definition, int32 delta) {
    definition.ShiftNotesFrom(0, delta);
}

// The first note (by index) with the smallest start and with the greatest end.
void FindExtremes(const PhraseNoteArray& notes, int32& smallestStart, int32& greatestEnd) {
    // Note 0 seeds both values, so the array must not be empty. The whole array is scanned because
    // a long early note may end after the last one.
    smallestStart = notes[0].startbeat;
    greatestEnd = notes[0].End();
    for (const PhraseNote& note : notes) {
        smallestStart = std::min(smallestStart, note.startbeat);
        greatestEnd = std::max(greatestEnd, note.End());
    }
}

} // namespace

void Phrase::AlignToBeats() {
    PhraseNoteArray& notes = definition.notes;
    if (notes.count == 0)
        return;
    const int32 offset = BestBeatOffset(notes, [](int32 r) {
        // Distance to the nearest beat on either side: position 250 is 6 ticks before the next
        // beat and costs 36, not 62500.
        const int32 d = r > 128 ? kTicksPerBeat - r : r;
        return d * d;
    });
    ShiftAll(definition, offset);
    const int32 smallest = SmallestStart(notes);
    // The offset can push the first note below zero: a start of 10 moved by -30 lands on -20, and
    // one beat more makes it 236. Shifting by a whole beat keeps the alignment just found.
    if (smallest < 0)
        ShiftAll(definition, kTicksPerBeat);
    else if (smallest >= kTicksPerBeat)
        ShiftAll(definition, -kTicksPerBeat);
}

void Phrase::AlignRenderedToBeats(bool shiftByBeat, bool clampNegative) {
    PhraseNoteArray& notes = flattened.notes;
    if (notes.count == 0)
        return;
    // Near the half beat the cost grows far more slowly than the squared distance (1024 at the half beat,
    // meeting it at 64 and 192), so notes played off the beat pull the offset less than notes near it.
    const int32 offset = BestBeatOffset(notes, [](int32 r) {
        // At position 128 this gives 1024 where the square would be 16384. The cost falls again
        // from 4096 at 64 towards the half beat, which makes the half beat a second, shallower
        // resting point.
        if (r >= 64 && r <= 191)
            return 3 * (r - 128) * (r - 128) / 4 + 1024;
        const int32 e = std::min(r, kTicksPerBeat - r);
        return e * e;
    });
    ShiftAll(flattened, offset);
    const int32 smallest = SmallestStart(notes);
    if (smallest < 0) {
        if (shiftByBeat)
            ShiftAll(flattened, kTicksPerBeat);
        // Runs after the optional beat shift, so it touches only notes that are still negative.
        // Their lengths stay as they are, so their ends move later too.
        if (clampNegative) {
            for (PhraseNote& note : notes)
                note.startbeat = std::max(note.startbeat, 0);
        }
    } else if (smallest >= kTicksPerBeat && shiftByBeat) {
        ShiftAll(flattened, -kTicksPerBeat);
    }
}

namespace {

struct IntervalCluster {
    int64 sum = 0;
    int32 count = 0;
    // Needs a count above zero. DetectBeat asks only clusters below clusterCount, and each of
    // those has received at least one interval.
    int32 Mean() const { return int32(sum / count); }
};

// The detected beat in ticks, or 0 when the onsets show no repeated interval.
int32 DetectBeat(const PhraseNoteArray& notes) {
    if (notes.count == 0)
        return 0;
    int32 onsets[kMaxOnsets];
    int32 onsetCount = 0;
    onsets[onsetCount++] = notes[0].startbeat;
    for (int32 i = 1; i < notes.count && onsetCount < kMaxOnsets; ++i) {
        // The gap is measured from the previous note, not from the last onset, so a slow strum at
        // 0, 50 and 100 is a single onset.
        if (int64(notes[i].startbeat) - notes[i - 1].startbeat > kOnsetSeparation)
            onsets[onsetCount++] = notes[i].startbeat;
    }
    if (onsetCount < 2)
        return 0;
    IntervalCluster clusters[kMaxOnsets];
    int32 clusterCount = 0;
    for (int32 k = 1; k < onsetCount; ++k) {
        const int32 d = onsets[k] - onsets[k - 1];
        int32 c = 0;
        // An interval joins the first cluster whose mean is less than 32 ticks away: with a mean
        // of 250, 281 joins and 282 does not. The mean moves as intervals join, so their order
        // matters.
        while (c < clusterCount &&
               !(clusters[c].Mean() - kClusterHalfWidth < d && d < clusters[c].Mean() + kClusterHalfWidth))
            ++c;
        // No cluster matched, so c is the next unused, zeroed entry. At most 15 intervals come
        // from 16 onsets, so the array cannot overflow.
        if (c == clusterCount)
            ++clusterCount;
        clusters[c].sum += d;
        ++clusters[c].count;
    }
    int32 best = 0;
    for (int32 c = 1; c < clusterCount; ++c) {
        if (clusters[c].count > clusters[best].count)
            best = c;
    }
    // One interval alone proves no pulse; the winning cluster must hold at least two.
    if (clusters[best].count < 2)
        return 0;
    int32 beat = clusters[best].Mean();
    // An interval of 1000 becomes 500, and one of 100 becomes 200. Halving stops at 256 or more,
    // so the doubling loop never undoes it.
    while (beat > kLongestDetectedBeat)
        beat /= 2;
    while (beat < kShortestDetectedBeat)
        beat *= 2;
    return beat;
}

} // namespace

// Stretches the notes so that the detected beat becomes kTicksPerBeat, then sets phrase start and
// length on whole beats. Without a detected beat nothing changes.
static void DetectTempoIn(Phrase& phrase, PhraseDefinition& target) {
    PhraseNoteArray& notes = target.notes;
    const int32 beat = DetectBeat(notes);
    if (beat <= 0)
        return;
    // A beat of 200 in a 256-tick grid gives 1.28, so a note 400 ticks after the first one ends up
    // 512 after it. The first start is the fixed point of the stretch.
    const float factor = float(kTicksPerBeat) / float(beat);
    const int32 firstStart = notes[0].startbeat;
    for (int32 i = 0; i < notes.count; ++i) {
        PhraseNote& note = notes[i];
        if (i > 0)
            note.startbeat = firstStart + TruncateToInt32(float(int64(note.startbeat) - firstStart) * factor);
        note.notelength = TruncateToInt32(float(note.notelength) * factor);
        note.startoffset = TruncateToInt32(float(note.startoffset) * factor);
    }
    const int32 floorStart = SnapTimeFloor(firstStart, kTicksPerBeat);
    int32 smallest = 0;
    int32 greatestEnd = 0;
    FindExtremes(notes, smallest, greatestEnd);
    // Taken before the shift, while greatestEnd and floorStart are still in the same note times.
    const int32 newLength = SnapTimeCeil(greatestEnd, kTicksPerBeat) - floorStart;
    ShiftAll(target, -floorStart);
    // The notes moved down by floorStart and the phrase moves up by it, so what sounds stays in
    // place on the timeline.
    phrase.SetStart(phrase.Start() + floorStart);
    phrase.SetLength(newLength);
}

void Phrase::DetectTempo() {
    DetectTempoIn(*this, definition);
}

void Phrase::DetectTempoRendered() {
    DetectTempoIn(*this, flattened);
}

// Notes from 300 to 700 with a 256-tick beat give first = 256 and a fitted length of 512. Without
// keepStart the notes move down and the phrase start up by first; with it, neither moves and the
// length does not drop below flattened.length.
void Phrase::FitToNotes(bool keepStart) {
    PhraseNoteArray& notes = flattened.notes;
    if (notes.count == 0)
        return;
    int32 smallest = 0;
    int32 greatestEnd = 0;
    FindExtremes(notes, smallest, greatestEnd);
    const int32 first = SnapTimeFloor(smallest, kTicksPerBeat);
    const int32 fitted = SnapTimeCeil(greatestEnd - first, kTicksPerBeat);
    if (!keepStart) {
        ShiftAll(flattened, -first);
        start += first;
        SetLength(fitted);
        return;
    }
    SetLength(std::max(fitted, flattened.length));
}

// Returns whether a note was changed or removed. Taking over the definition's length does not
// count as a change.
bool Phrase::ClipNotesToLength() {
    if ((definition.flags & PhraseDefinition::kGenerated) != 0)
        return false;
    bool changed = false;
    for (PhraseNote& note : definition.notes) {
        if (note.startbeat < 0) {
            // The start is negative, so adding it shortens the note by the part before zero: start
            // -50 and length 120 become 0 and 70. With length 40 nothing is left and the note is
            // deleted.
            note.notelength += note.startbeat;
            note.startbeat = 0;
            changed = true;
            if (note.notelength < 1)
                note.noteflags = PhraseNote::kDeleted;
        }
    }
    int32 limit = length;
    // A positive definition length overrides the phrase's own length, which is brought into line
    // with it.
    if (definition.length > 0) {
        limit = definition.length;
        length = definition.length;
    }
    for (PhraseNote& note : definition.notes) {
        if (note.IsDeleted() || note.End() <= limit)
            continue;
        changed = true;
        // A note that starts on the limit has no room left and goes. One starting at 900 with
        // length 200 and a limit of 1024 is cut to 124; a note ending exactly on the limit is
        // kept.
        if (note.startbeat >= limit)
            note.noteflags = PhraseNote::kDeleted;
        else
            note.notelength = limit - note.startbeat;
    }
    definition.RemoveMarkedNotes();
    return changed;
}

void Phrase::MarkAnticipatedNotes() {
    definition.MarkAnticipations(ModelSettings::Get(ModelSetting::kMidiAnalysisAllowedImprecision), start);
}
