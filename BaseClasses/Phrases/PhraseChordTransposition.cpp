/*
 * Moves the pitches of one chord in place, by one of two methods. The first treats the chord as a
 * scale of its own tones and shifts each pitch by a number of chord steps. The second turns the
 * chord over, sending its outermost note past the opposite edge in octaves until the chord has
 * travelled far enough, and takes a bass note along. The Phrase methods supply the phrase's own
 * transposition mode and amount.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/ChordTransposition.h"
#include "BaseClasses/Phrases/NoteResolution.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseTrack.h"

#include <algorithm>
#include <vector>

namespace {

// Rounds towards minus infinity, where plain division truncates towards zero; b must be positive.
// FlooredDiv(-1, 3) gives -1, so step -1 of a three-note chord is tone 2 one octave down.
int32 FlooredDiv(int32 a, int32 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int32 ClampedAmount(int32 amount) {
    return std::clamp(amount, -kMaxTransposeAmount, kMaxTransposeAmount);
}

int16 ClampToInt16(int32 value) {
    return int16(std::clamp(value, -32768, 32767));
}

} // namespace

void TransposePitchesByChordSteps(int32 mode, int32 amount, int32 n, int16* pitches) {
    if (pitches == nullptr || n < 1 || mode == kTransposeDisable || amount == 0)
        return;
    n = std::min(n, Scale::kMaxIntervals);
    amount = ClampedAmount(amount);
    // The chord as a scale of its own pitches, so steps count chord tones.
    Scale chordTones("tmp", 0, nullptr);
    chordTones.count = n;
    // The results overwrite pitches while later notes still look up other chord tones, so the
    // lookups need this untouched copy.
    int16 before[Scale::kMaxIntervals] = {};
    for (int32 i = 0; i < n; ++i) {
        before[i] = pitches[i];
        chordTones.intervals[i] = pitches[i];
    }
    // Steps are counted from a C inside the pitch range: counted from 0, a transposition downward would
    // cross no pitch and never move.
    const int32 base = 60;
    int8 fixedSteps = 0;
    if (mode == kTransposePhrase) {
        chordTones.StepsBetween(int16(base), int16(base + amount), &fixedSteps, false);
    } else if (mode == kTransposeOctave) {
        // Whole octaves as playback re-voices chords in this mode, so the drawn chord is the sounding one.
        chordTones.StepsBetween(int16(base), int16(base + 12 * Chord::TransposeOctaves(amount)), &fixedSteps,
                                false);
    }
    for (int32 i = 0; i < n; ++i) {
        int8 steps = fixedSteps;
        // In the remaining modes each pitch counts the steps from its own position, so the notes
        // of one chord can move by different numbers of steps.
        if (mode != kTransposePhrase && mode != kTransposeOctave) {
            const int32 q = before[i] + base;
            chordTones.StepsBetween(ClampToInt16(q), ClampToInt16(q + amount), &steps, false);
        }
        // With 60 64 67 and one step up, the last note has j = 3, which is octave 1 and tone 0, so
        // 67 becomes 72.
        const int32 j = i + steps;
        const int32 octave = FlooredDiv(j, n);
        pitches[i] = ClampToInt16(12 * octave + before[j - octave * n]);
    }
}

void Phrase::TransposeChordPitches(int32 n, int16* pitches) const {
    TransposeChordNotes(transposemode, transpose, n, pitches, track != nullptr && track->IsGuitarTrack());
}

void Phrase::TransposeChordWithBass(int32 n, int16* pitches, int16* bass) const {
    if (pitches == nullptr || n < 1 || transpose == 0 || transposemode == kTransposeDisable)
        return;
    const int32 amount = ClampedAmount(transpose);
    // Worked in 32 bits, so pitches at the edge of the stored range cannot wrap around.
    std::vector<int32> work(pitches, pitches + n);
    auto first = work.begin();
    auto last = work.end();
    int32 edge = 0;
    if (amount > 0) {
        const int32 target = *std::min_element(first, last) + amount;
        while (*std::min_element(first, last) < target) {
            // The edge is the top before this move, and the lowest note must end strictly above
            // it. For 60 64 67 and amount 3 the target is 63: 60 jumps past 67 to 72, the new
            // minimum 64 meets the target and the loop ends.
            edge = *std::max_element(first, last);
            auto lowest = std::min_element(first, last);
            while (*lowest <= edge)
                *lowest += 12;
        }
    } else {
        const int32 target = *std::max_element(first, last) + amount;
        while (*std::max_element(first, last) > target) {
            edge = *std::min_element(first, last);
            auto highest = std::max_element(first, last);
            while (*highest >= edge)
                *highest -= 12;
        }
    }
    // A chord without a bass (-1) keeps having none.
    if (bass != nullptr && *bass >= 0) {
        int32 b = *bass;
        if (amount > 0) {
            // This reads the untransposed pitches, as only work has changed so far; the results
            // must not be written back before the bass is done.
            const int32 target = int32(*std::min_element(pitches, pitches + n)) + amount;
            while (b < target)
                b += 12;
            while (b < edge)
                b += 12;
        } else {
            const int32 target = int32(*std::max_element(pitches, pitches + n)) + amount;
            while (b > target)
                b -= 12;
            while (b > edge)
                b -= 12;
        }
        *bass = ClampToInt16(b);
    }
    // The moved notes stay in their old slots, as in 72 64 67; this mode returns them in ascending
    // order instead.
    if (transposemode == kTransposePhrase)
        std::sort(first, last);
    for (int32 i = 0; i < n; ++i)
        pitches[i] = ClampToInt16(work[size_t(i)]);
}

void Phrase::ClearNoteArticulations() {
    definition.ResetArticulations();
    flattened.ResetArticulations();
}
