/*
 * Turns a written note, given as an index, kind bits and offsets, into a pitch against a chord and
 * a scale. PrepareHarmony does the work that depends only on the harmony: it copies the chord's
 * rendered pitches, moves them by the transposition and fills pitch tables and pitch-class masks.
 * ResolvePreparedNote then reads a single note against those tables, so one prepared harmony can
 * serve many notes. ResolveNotePitch chains the two for one note. Pitches are computed in int32
 * and narrowed to int16 at the end, without being held to 0..127.
 */
#include "BaseClasses/Phrases/NoteResolution.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <algorithm>

namespace {

using PitchMath::FloorDiv;
using PitchMath::FloorMod;
using PitchMath::PitchClassOf;

// The selection bits of a kind test; the resolution mark and the editor marks never change what sounds.
constexpr uint32 kIgnoredByKindTest =
    PhraseNote::kHiddenSounded | PhraseNote::kSelected | PhraseNote::kEditMark;

bool HarmonyMayMove(int32 mode, int32 amount, bool guitarGuard) {
    if (mode == kTransposeDisable || amount == 0)
        return false;
    return !guitarGuard || ModelSettings::Get(ModelSetting::kGuitarTranspose) != 0;
}

int32 ClampAmount(int32 amount) {
    return std::clamp(amount, -kMaxTransposeAmount, kMaxTransposeAmount);
}

// Signed scale steps from one pitch to another, counted from the middle of the keyboard so the walk never
// leaves the pitches that it classifies.
int32 StepsAcross(const Scale& scale, int32 from, int32 semitones) {
    // The count comes back through an int8, so it cannot go beyond -128..127.
    int8 steps = 0;
    scale.StepsBetween(int16(from), int16(from + semitones), &steps, false);
    return steps;
}

// The index-th entry of a list of n pitches: beyond the end wrapped into the next octaves (or silent when
// the note hides missing notes), below 0 counted down an octave per round, or from the top with 0x200.
// wideSpanOctave gives a shown hidden chord note of a chord spanning an octave one octave more.
bool SelectFromList(const int32* list, int32 n, int32 index, uint32 flags, bool showHidden,
                    bool wideSpanOctave, int32& pitch, bool& hiddenSounded) {
    // An empty list makes the note silent, and the test also keeps n = 0 away from the divisions
    // below.
    if (n <= 0)
        return false;
    if (index >= 0 && index < n) {
        pitch = list[index];
        return true;
    }
    if (index >= n) {
        // With the list 60, 64, 67 and index 4, the remainder 1 picks 64 and the quotient 1 adds
        // an octave: 76.
        pitch = list[FloorMod(index, n)] + 12 * FloorDiv(index, n);
        if ((flags & PhraseNote::kHideMissing) == 0)
            return true;
        if (!showHidden)
            return false;
        // In a chord spanning an octave, the first wrapped entry would not rise above the top: 48,
        // 55, 64 with index 3 gives 60, below 64. The further octave makes it 72.
        if (wideSpanOctave && list[n - 1] - list[0] >= 12)
            pitch += 12;
        hiddenSounded = true;
        return true;
    }
    // With 60, 64, 67, index -1 gives 55 when counted down, the top entry an octave lower. Counted
    // from the top it gives 67 itself, and there only -4 reaches 55.
    int32 j = index;
    if ((flags & PhraseNote::kCountFromTop) != 0) {
        j = index + n;
        if (j >= 0) {
            pitch = list[j];
            return true;
        }
    }
    pitch = list[FloorMod(j, n)] + 12 * FloorDiv(j, n);
    return true;
}

uint32 ClassBit(int32 pitch) {
    return 1u << PitchClassOf(pitch);
}

// Moves a pitch to the nearer scale tone; preferUp matters only at equal distance, as for class 1
// between 0 and 2. The mask must have a bit set: with none, both distances would stay at 100 and
// the pitch would jump by that much. The caller tests for this.
int32 SnapToScale(int32 pitch, uint32 scaleClasses, bool preferUp) {
    const int32 c = PitchClassOf(pitch);
    if ((scaleClasses & (1u << c)) != 0)
        return pitch;
    int32 up = 100;
    int32 down = 100;
    for (int32 s = 0; s < 12; ++s) {
        if ((scaleClasses & (1u << s)) == 0)
            continue;
        if (s > c)
            up = std::min(up, s - c);
        else if (s < c)
            down = std::min(down, c - s);
    }
    if (up < down)
        return pitch + up;
    if (down < up)
        return pitch - down;
    return preferUp ? pitch + up : pitch - down;
}

} // namespace

// Moves the pitches in place and by whole octaves in every mode, so the chord keeps its pitch
// classes. Outside octave mode the amount sets how far the lowest or highest note must travel,
// which yields an inversion rather than a parallel shift.
void TransposeChordNotes(int32 mode, int32 amount, int32 n, int16* pitches, bool guitarGuard) {
    if (pitches == nullptr || n <= 0 || !HarmonyMayMove(mode, amount, guitarGuard))
        return;
    amount = ClampAmount(amount);
    if (mode == kTransposeOctave) {
        const int32 shift = 12 * Chord::TransposeOctaves(amount);
        for (int32 i = 0; i < n; ++i)
            pitches[i] = int16(pitches[i] + shift);
        return;
    }
    int16* const first = pitches;
    int16* const last = pitches + n;
    if (amount > 0) {
        // The target is fixed before the loop, while the lowest note is looked up again after each
        // move. For 60, 64, 67 and amount 5 the target is 65: 60 goes to 72, 64 goes to 76, and 67
        // already reaches it, leaving 72, 76, 67 in array order.
        const int32 target = *std::min_element(first, last) + amount;
        for (int16* lowest = std::min_element(first, last); *lowest < target;
             lowest = std::min_element(first, last)) {
            // The highest pitch is read before the move and compared with <=, so a single note,
            // being its own highest, still rises an octave.
            const int16 highest = *std::max_element(first, last);
            while (*lowest <= highest)
                *lowest = int16(*lowest + 12);
        }
    } else {
        // The mirror case: 60, 64, 67 with -5 has the target 62, so 67 drops to 55 and 64 to 52,
        // leaving 60, 52, 55.
        const int32 target = *std::max_element(first, last) + amount;
        for (int16* highest = std::max_element(first, last); *highest > target;
             highest = std::max_element(first, last)) {
            const int16 lowest = *std::min_element(first, last);
            while (*highest >= lowest)
                *highest = int16(*highest - 12);
        }
    }
    // After sorting, a chord-note index counts upwards from the lowest moved pitch instead of
    // following its original chord tone.
    if (mode == kTransposePhrase)
        std::sort(first, last);
}

// The harmony is marked valid only in the last step, after every table is filled. A null chord or
// scale, or a chord without rendered pitches, returns before that.
PreparedHarmony PrepareHarmony(Chord* chord, const Scale* scale, const HarmonyRequest& request) {
    PreparedHarmony harmony;
    if (chord == nullptr || scale == nullptr)
        return harmony;
    // Without this request the pitches left by an earlier render are used, so the chord must
    // already have been rendered against the right scale.
    if (request.renderChord)
        chord->Render(scale);
    // The clamp keeps the copy below within the fixed chordPitches array.
    harmony.chordCount = std::clamp(chord->renderedcount, 0, PreparedHarmony::kMaxChordPitches);
    if (harmony.chordCount == 0)
        return harmony;
    std::copy(chord->rendered, chord->rendered + harmony.chordCount, harmony.chordPitches);

    const int32 amount = ClampAmount(request.amount);
    const bool moves = request.applyTranspose && HarmonyMayMove(request.mode, amount, request.guitarGuard);
    // Nothing sorts afterwards: in mode 1 a moved pitch keeps its index, so a chord-note index follows its
    // chord tone through the inversion.
    if (request.applyTranspose)
        TransposeChordNotes(request.mode, amount, harmony.chordCount, harmony.chordPitches,
                            request.guitarGuard);
    for (int32 i = 0; i < harmony.chordCount; ++i) {
        harmony.chordList[i] = harmony.chordPitches[i];
        harmony.chordClasses |= ClassBit(harmony.chordPitches[i]);
    }

    // For a scale without intervals k is 0; the loops over k then do not run, so nothing is
    // divided by it.
    harmony.scaleCount = scale->UsedIntervalCount();
    harmony.scaleBase = scale->Base();
    const int32 k = harmony.scaleCount;
    for (int32 i = 0; i < k; ++i) {
        harmony.scaleIntervals[i] = scale->intervals[i];
        harmony.scaleClasses |= ClassBit(harmony.scaleBase + scale->intervals[i]);
    }
    // Scale notes move by whole degrees, so they keep their places in the scale; in mode 3 the amount
    // rounds to octaves as chord notes and the bass do.
    const int32 reference = 60 + harmony.scaleBase;
    // Phrase mode shifts all degrees by one step count measured from the reference, octave mode by
    // k steps per octave, and the remaining modes measure the steps from each degree separately.
    for (int32 i = 0; i < k; ++i) {
        int32 shift = 0;
        if (moves) {
            if (request.mode == kTransposePhrase)
                shift = StepsAcross(*scale, reference, amount);
            else if (request.mode == kTransposeOctave)
                shift = k * Chord::TransposeOctaves(amount);
            else
                shift = StepsAcross(*scale, reference + harmony.scaleIntervals[i], amount);
        }
        // With base 0, intervals 0, 2, 4, 5, 7, 9, 11 and a shift of 2, degree 6 becomes position
        // 8: one octave up and interval 2, so 71 turns into 74.
        harmony.degreePitches[i] =
            reference + 12 * FloorDiv(i + shift, k) + harmony.scaleIntervals[FloorMod(i + shift, k)];
    }
    for (int32 i = 0; i < k; ++i) {
        const int32 pitch = harmony.scaleBase + harmony.scaleIntervals[i];
        if ((harmony.chordClasses & ClassBit(pitch)) == 0)
            harmony.nonChordPitches[harmony.nonChordCount++] = pitch;
    }
    if (harmony.nonChordCount == 0) {
        // Every scale tone is a chord tone: one entry of pitch 0.
        harmony.nonChordCount = 1;
        // Because the list is not empty, SelectFromList finds an entry at index 0 instead of
        // reporting silence.
        harmony.nonChordPitches[0] = 0;
    }

    // The bass comes from the chord itself, not from the moved copy, and so needs its own shift,
    // in whole octaves whatever the mode.
    harmony.bassPitch = chord->BassPitch(scale);
    if (moves)
        harmony.bassPitch += 12 * Chord::TransposeOctaves(amount);
    // Absolute notes take the clamped amount in semitones; this depends on transposeAbsolute
    // alone, not on the mode or the guitar guard.
    harmony.absoluteAmount = request.transposeAbsolute ? amount : 0;
    harmony.extraSemitones = request.extraSemitones;
    harmony.showHidden = request.showHidden;
    harmony.valid = true;
    return harmony;
}

// Also writes to the note: harmonyclass and the hidden mark are set anew. With an invalid harmony
// it returns silence and leaves both untouched.
int16 ResolvePreparedNote(PhraseNote& note, const PreparedHarmony& harmony) {
    if (!harmony.valid)
        return PhraseNote::kSilentPitch;
    const uint32 flags = note.noteflags;
    // A mark from an earlier resolution must not survive when the note now resolves normally.
    note.noteflags &= ~PhraseNote::kHiddenSounded;
    const int32 index = note.noteindex;
    // If several kind bits are set, the first match in the chain below wins; a note with no bits
    // left counts as a chord note.
    const uint32 kind = flags & ~kIgnoredByKindTest;
    bool hiddenSounded = false;
    bool sounds = true;
    int32 pitch = 0;

    if ((kind & PhraseNote::kChordNote) != 0 || kind == 0) {
        sounds = SelectFromList(harmony.chordList, harmony.chordCount, index, flags, harmony.showHidden, true,
                                pitch, hiddenSounded);
    } else if ((kind & PhraseNote::kFixedPitch) != 0) {
        // No transposition amount is added here, but the note's offsets and extraSemitones further
        // down still apply.
        pitch = index;
    } else if ((kind & PhraseNote::kBassNote) != 0) {
        pitch = harmony.bassPitch;
    } else if ((kind & PhraseNote::kAbsolute) != 0) {
        pitch = index + ((flags & PhraseNote::kIgnoreTranspose) == 0 ? harmony.absoluteAmount : 0);
    } else if ((kind & PhraseNote::kScaleNote) != 0) {
        sounds = SelectFromList(harmony.degreePitches, harmony.scaleCount, index, flags, harmony.showHidden,
                                false, pitch, hiddenSounded);
    } else if ((kind & PhraseNote::kNonChordScaleNote) != 0) {
        sounds = SelectFromList(harmony.nonChordPitches, harmony.nonChordCount, index, flags,
                                harmony.showHidden, false, pitch, hiddenSounded);
    } else {
        // A kind that no resolution knows stays silent rather than sounding a stale pitch.
        sounds = false;
    }
    if (!sounds) {
        note.harmonyclass = PhraseNote::kNeitherTone;
        return PhraseNote::kSilentPitch;
    }
    if (hiddenSounded)
        note.noteflags |= PhraseNote::kHiddenSounded;

    // A non-zero class mask guarantees that the walk below meets a scale tone within twelve
    // semitones; with an empty mask it would never end.
    if (harmony.scaleCount > 0 && harmony.scaleClasses != 0) {
        const int32 steps = note.noteoffsetsteps;
        const int32 direction = steps > 0 ? 1 : -1;
        for (int32 s = 0; s < std::abs(steps); ++s) {
            // Moving comes before testing, so a pitch already in the scale still advances: in C
            // major, 64 with two steps passes 65 and stops at 67. From 61, one step up gives 62.
            do
                pitch += direction;
            while ((harmony.scaleClasses & ClassBit(pitch)) == 0);
        }
    }
    // The order matters: snapping corrects the semitone offset, while extraSemitones come after it
    // and can take the pitch out of the scale again.
    pitch += note.noteoffsetsemi;
    if ((flags & PhraseNote::kSnapToScale) != 0 && harmony.scaleClasses != 0)
        pitch = SnapToScale(pitch, harmony.scaleClasses, (flags & PhraseNote::kSnapPrefersUp) != 0);
    pitch += 12 * note.octaveoffset + harmony.extraSemitones;

    // The class of what sounds, so the editor colours the final pitch.
    if ((harmony.chordClasses & ClassBit(pitch)) != 0)
        note.harmonyclass = PhraseNote::kChordTone;
    else if ((harmony.scaleClasses & ClassBit(pitch)) != 0)
        note.harmonyclass = PhraseNote::kScaleTone;
    else
        note.harmonyclass = PhraseNote::kNeitherTone;
    return int16(pitch);
}

// Prepares a whole harmony for one note, and renders the chord when asked; for many notes under
// one chord, PrepareHarmony need run only once. applyTranspose governs absolute notes too.
int16 ResolveNotePitch(PhraseNote& note, Chord* chord, const Scale* scale, bool applyTranspose,
                       bool showHidden, int32 mode, int32 amount, bool renderChord, bool guitarGuard,
                       int32 extraSemitones) {
    HarmonyRequest request;
    request.applyTranspose = applyTranspose;
    request.transposeAbsolute = applyTranspose;
    request.mode = mode;
    request.amount = amount;
    request.showHidden = showHidden;
    request.renderChord = renderChord;
    request.guitarGuard = guitarGuard;
    request.extraSemitones = extraSemitones;
    return ResolvePreparedNote(note, PrepareHarmony(chord, scale, request));
}

namespace {

// The first value is taken whatever none is, and later ones must be strictly better, so among
// equals the earliest index is reported. A null or empty array gives none with index 0, so the
// index alone does not show that a value was found.
template <typename Better>
int16 ExtremeValue(int32 count, const int16* values, uint32* index, int16 none, Better better) {
    int16 found = none;
    uint32 at = 0;
    for (int32 i = 0; i < count && values != nullptr; ++i) {
        if (i == 0 || better(values[i], found)) {
            found = values[i];
            at = uint32(i);
        }
    }
    if (index != nullptr)
        *index = at;
    return found;
}

} // namespace

// For 64, 60, 60 the result is 60 with index 1; without values it is 1000.
int16 LowestValue(int32 count, const int16* values, uint32* index) {
    return ExtremeValue(count, values, index, 1000, [](int16 a, int16 b) { return a < b; });
}

// Without values the result is -1000, below any MIDI pitch.
int16 HighestValue(int32 count, const int16* values, uint32* index) {
    return ExtremeValue(count, values, index, -1000, [](int16 a, int16 b) { return a > b; });
}
