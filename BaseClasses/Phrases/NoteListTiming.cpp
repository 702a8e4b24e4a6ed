// Timing operations of PhraseDefinition: cutting to a span, rotation, humanizing, dotted pairs, beat
// alignment and anticipation marks.

#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Lies above the MIDI pitches 0 to 127. The cuts give it to notes that must go, and the
// RemoveSilentNotes call at their end takes them out, so the array does not shift during the loop.
constexpr int32 kOutOfSpanPitch = 129;

// The fixed starting words of the humanize passes without a random state: starts, lengths, levels.
constexpr XorShiftState kHumanizeStartsSeed = {0x1969FEB6C001DA7Eull, 0x758305720785445Aull};
// Differs from the other two seeds in its second word only, which is enough to give each pass its
// own sequence.
constexpr XorShiftState kHumanizeLengthsSeed = {0x1969FEB6C001DA7Eull, 0xF58B05B2078D445Aull};
constexpr XorShiftState kHumanizeLevelsSeed = {0x1969FEB6C001DA7Eull, 0x5B2078D445AF58B0ull};
// Ticks of start shift at 100 %: half of it either way.
constexpr float kHumanizeStartRange = 64.0f;
constexpr int32 kShortestHumanizedLength = 8;

// One draw per note: from the given state, or from a fresh generator started on the pass's fixed seed.
class HumanizeDraw {
public:
    // The seed is copied, so without a state each pass starts afresh and the same notes get the
    // same result every time. A given state is used in place and carries on from one pass to the
    // next.
    HumanizeDraw(RandomState* state, XorShiftState seed) : mState(state), mXorShift(seed) {}
    float Next() { return mState != nullptr ? RandomUnit(mState) : RandomUnitXorShift(mXorShift); }

private:
    RandomState* mState;
    XorShiftState mXorShift;
};

int32 Truncate(float value) {
    return TruncateToInt32(value);
}

int32 BeatPosition(int64 tick) {
    // The mask needs kTicksPerBeat to be a power of two. Unlike %, it also places ticks before 0
    // in their beat: -1 gives kTicksPerBeat - 1.
    return int32(uint64(tick) & uint64(kTicksPerBeat - 1));
}

} // namespace

void PhraseDefinition::CutAtLength(int32 cutLength) {
    for (PhraseNote& note : notes) {
        if (note.startbeat >= cutLength)
            note.pitch = kOutOfSpanPitch;
        else if (note.End() > cutLength)
            note.notelength = cutLength - note.startbeat;
    }
    RemoveSilentNotes();
}

void PhraseDefinition::CutBeforeStart() {
    for (PhraseNote& note : notes) {
        // True for a note that ends at 0 or earlier, so nothing of it would sound from tick 0 on.
        if (note.End() < 1) {
            note.pitch = kOutOfSpanPitch;
        } else if (note.startbeat < 0) {
            // The end must be read while the start is still negative: a note at -32 with length 96
            // ends at 64 and becomes a note at 0 with length 64.
            note.notelength = note.End();
            note.startbeat = 0;
        }
    }
    RemoveSilentNotes();
}

// Returns false when nothing moves, else what SortNotes returns. Only starts wrap; lengths stay,
// so a note may reach past the end.
bool PhraseDefinition::RotateNotes(int32 amount, int32 phraseLength, int32 grid) {
    const int32 delta = SnapTimeRound(amount, grid);
    // Without a length there is nothing to wrap into.
    if (delta == 0 || phraseLength <= 0)
        return false;
    for (PhraseNote& note : notes) {
        int64 start = int64(note.startbeat) + delta;
        if (start < 0 || start >= phraseLength) {
            // The remainder keeps the sign of the start, hence the correction: in a phrase of
            // 1024, a start of -256 ends up at 768.
            start %= phraseLength;
            if (start < 0)
                start += phraseLength;
        }
        note.startbeat = int32(start);
    }
    return SortNotes();
}

// Three independent passes; an amount of 0 or less skips its pass and draws nothing.
void PhraseDefinition::Humanize(float timingPercent, float lengthPercent, float levelPercent,
                                RandomState* state) {
    if (timingPercent > 0.0f) {
        const float f = timingPercent * 0.01f;
        HumanizeDraw draw(state, kHumanizeStartsSeed);
        float smoothing = 0.0f;
        for (PhraseNote& note : notes) {
            const float d = draw.Next() - 0.5f;
            // Averages this draw with the previous note's, so neighbouring notes drift together.
            // At 100 %, two draws of 0.25 in a row give a shift of 16 ticks; the limit is 32
            // either way.
            const int32 shift = Truncate((smoothing + d) * 0.5f * f * kHumanizeStartRange);
            note.startbeat = int32(std::max<int64>(int64(note.startbeat) + shift, 0));
            smoothing = d;
        }
    }
    if (lengthPercent > 0.0f) {
        const float f = lengthPercent * 0.01f;
        HumanizeDraw draw(state, kHumanizeLengthsSeed);
        for (PhraseNote& note : notes) {
            // The change is in proportion to the length: at 100 %, a draw of 0.75 takes 128 to
            // 160.
            const float r = draw.Next();
            // Summed in 64 bits: a long note and a large amount must not wrap into a short one.
            const int64 humanized =
                int64(note.notelength) + Truncate((r - 0.5f) * f * float(note.notelength) / 256.0f * 256.0f);
            note.notelength =
                humanized < 0 ? kShortestHumanizedLength : int32(std::min<int64>(humanized, INT32_MAX));
        }
    }
    if (levelPercent > 0.0f) {
        const float f = levelPercent * 0.01f;
        HumanizeDraw draw(state, kHumanizeLevelsSeed);
        for (PhraseNote& note : notes) {
            const float r = draw.Next();
            // A negative level is a coded one and is first turned into a velocity; the result is
            // stored as a plain level from 0 to 127.
            const int32 base = note.level >= 0 ? note.level : NoteLevelToVelocity(note.level);
            // Summed in 64 bits: an amount read from a file may be far beyond 100 %.
            const int64 level = int64(base) + Truncate((r - 0.5f) * f * 127.0f);
            note.level = int8(std::clamp<int64>(level, 0, 127));
            note.velocity = 1.0f;
        }
    }
}

void PhraseDefinition::MakeDottedPairs(int32 code) {
    if (code == 0)
        return;
    static constexpr int32 kUnits[9] = {0, 256, 128, 64, 256, 128, 64, 512, 512};
    const int32 unit = code >= 1 && code <= 8 ? kUnits[code] : 256;
    const bool longer = code == 4 || code == 5 || code == 6 || code == 8;
    // Half a unit moves from the second note to the first, or three quarters for the longer codes.
    // A unit of 256 gives 384 + 128, or 448 + 64.
    const int32 shift = unit / 2 + (longer ? unit / 4 : 0);
    for (int32 i = 0; i + 1 < notes.count; ++i) {
        PhraseNote& note = notes[i];
        PhraseNote& next = notes[i + 1];
        // Only a pair whose first note starts on a multiple of two units, with both lengths
        // exactly one unit, is changed. The new lengths no longer match, so a second run leaves
        // the pair alone.
        if (note.startbeat % (2 * unit) == 0 && note.notelength == unit && next.notelength == unit) {
            note.notelength += shift;
            next.notelength -= shift;
            next.startbeat += shift;
        }
    }
}

int32 PhraseDefinition::AlignToBeats() {
    if (notes.count == 0)
        return 0;
    int32 first = 0;
    int32 last = 0;
    FindFirstLastNotes(first, last);
    // A negative index, meaning no last note was found, falls back to the first note.
    last = std::max(last, 0);
    const int32 shift = SnapTimeFloor(notes[0].startbeat, kTicksPerBeat);
    // Measured before the notes move, so the shift is taken off. With a first note at beat 2.5 and
    // an end at beat 5.25, the shift is 2 beats and the length 4.
    length = SnapTimeCeil(notes[last].End(), kTicksPerBeat) - shift;
    ShiftNotesFrom(0, -shift);
    return shift;
}

int32 PhraseDefinition::TrimToNotes() {
    if (notes.count == 0)
        return 0;
    int32 first = 0;
    int32 last = 0;
    FindFirstLastNotes(first, last);
    last = std::max(last, 0);
    // Like AlignToBeats but to the exact tick: notes from 100 to 900 give length 800 and a return
    // value of 100. The first slot must hold the earliest note.
    const int32 shift = notes[0].startbeat;
    length = notes[last].End() - shift;
    ShiftNotesFrom(0, -shift);
    return shift;
}

void PhraseDefinition::MarkAnticipations(int32 threshold, int32 origin) {
    for (PhraseNote& note : notes) {
        const int32 r = BeatPosition(int64(origin) + note.startbeat);
        // A note less than threshold ticks before a beat gets its negative distance to that beat:
        // 10 ticks early gives -10. Its start stays as it is, and notes that do not qualify keep
        // their old offset.
        if (r > kTicksPerBeat - threshold)
            note.startoffset = r - kTicksPerBeat;
    }
}
