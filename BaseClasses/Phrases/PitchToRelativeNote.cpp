/*
 * Turns a pitch into the flags and small offsets by which a note follows a scale or chord. The two
 * mode-driven entry points run Convert, which picks one form helper and gets back a RelativeFields
 * value, and Write then copies that value to the caller's outputs. Conversions that lack the scale
 * or chord they need end in the absolute form, so a pitch is not lost. PitchToChordNoteOffset
 * stands apart: the caller names the chord note and gets a single offset, in steps or semitones.
 */
#include "BaseClasses/Phrases/PitchToRelativeNote.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/Scale.h"

#include <algorithm>

namespace {

// The defaults matter: a form helper sets just the fields it uses, and the zeros left in the
// others still reach the caller.
struct RelativeFields {
    uint32 flags = 0;
    int8 index = 0;
    int8 steps = 0;
    int8 semitones = 0;
    int8 octaves = 0;
};

int16 ClampToMidi(int32 pitch) {
    return int16(pitch < 0 ? 0 : (pitch > 127 ? 127 : pitch));
}

// The index carries the pitch itself here, which fits an int8 because it is first held to 0..127.
RelativeFields AbsoluteForm(int32 pitch) {
    RelativeFields fields;
    fields.flags = PhraseNote::kAbsolute;
    fields.index = int8(ClampToMidi(pitch));
    return fields;
}

bool HasNotes(const Scale* scale) {
    return scale != nullptr && scale->UsedIntervalCount() > 0;
}

// The scale picks the nearest degree and reports what is left as an alteration in semitones, so a
// pitch outside the scale can be expressed too.
RelativeFields ScaleDegreeForm(int16 pitch, const Scale& scale) {
    RelativeFields fields;
    int8 alteration = 0;
    int8 octave = 0;
    const int32 degree = scale.NearestDegree(pitch, &alteration, &octave);
    fields.flags = PhraseNote::kScaleNote | PhraseNote::kSemitoneOffset;
    fields.index = PitchMath::ClampToInt8(degree);
    fields.semitones = alteration;
    fields.octaves = octave;
    return fields;
}

// BassOffset gives both the octave and the semitone distance. The octave is kept in either result;
// the semitones serve as the fallback when steps are not wanted or cannot be counted.
RelativeFields BassForm(bool countSteps, int16 pitch, const Scale& scale, Chord& chord) {
    RelativeFields fields;
    int8 semitones = 0;
    int8 octave = 0;
    chord.BassOffset(&scale, pitch, &semitones, &octave);
    fields.octaves = octave;
    int8 steps = 0;
    // Steps are counted from the bass already moved by the octave offset: with a bass of 48 and an
    // octave of 1 the count starts at 60. Otherwise the octave would be counted twice.
    if (countSteps && scale.ContainsPitchClass(pitch) &&
        scale.StepsBetween(int16(chord.BassPitch(&scale) + 12 * octave), pitch, &steps, true)) {
        fields.flags = PhraseNote::kBassNote | PhraseNote::kStepOffset;
        fields.steps = steps;
        return fields;
    }
    fields.flags = PhraseNote::kBassNote | PhraseNote::kSemitoneOffset;
    fields.semitones = semitones;
    return fields;
}

// The chord-note path: the nearest rendered chord note, then scale steps from it for a scale tone when
// the mode counts steps.
RelativeFields ChordNoteForm(bool countSteps, int16 pitch, const Scale& chordScale, const Scale& noteScale,
                             Chord& chord) {
    RelativeFields fields;
    int8 semitones = 0;
    int8 octave = 0;
    const int32 index = chord.NearestChordNote(&chordScale, &noteScale, pitch, &semitones, &octave);
    fields.octaves = octave;
    if (index == -100) {
        // Nothing rendered: the offset came back unset, so count it from the bass instead.
        chord.BassOffset(&chordScale, pitch, &semitones, &octave);
        fields.flags = PhraseNote::kBassNote | PhraseNote::kSemitoneOffset;
        fields.semitones = semitones;
        fields.octaves = octave;
        return fields;
    }
    fields.index = PitchMath::ClampToInt8(index);
    int8 steps = 0;
    // The index is checked against renderedcount before it is used to read the rendered pitch; an
    // index outside falls through to semitones.
    if (countSteps && noteScale.ContainsPitchClass(pitch) && index >= 0 && index < chord.renderedcount &&
        noteScale.StepsBetween(int16(chord.rendered[index] + 12 * octave), pitch, &steps, true)) {
        fields.flags = PhraseNote::kChordNote | PhraseNote::kStepOffset;
        fields.steps = steps;
        return fields;
    }
    fields.flags = PhraseNote::kChordNote | PhraseNote::kSemitoneOffset;
    fields.semitones = semitones;
    return fields;
}

// A null output pointer is skipped, so a caller may ask for just some of the fields.
void Write(const RelativeFields& fields, uint32* noteflags, int8* noteindex, int8* noteoffsetsteps,
           int8* noteoffsetsemi, int8* octaveoffset) {
    if (noteflags != nullptr)
        *noteflags = fields.flags;
    if (noteindex != nullptr)
        *noteindex = fields.index;
    if (noteoffsetsteps != nullptr)
        *noteoffsetsteps = fields.steps;
    if (noteoffsetsemi != nullptr)
        *noteoffsetsemi = fields.semitones;
    if (octaveoffset != nullptr)
        *octaveoffset = fields.octaves;
}

// The order of the checks carries the fallbacks: unknown modes go first, then mode 0, which needs
// the note scale but no chord, then the modes that need a chord and both scales.
RelativeFields Convert(int32 mode, int32 pitch, const Scale* chordScale, const Scale* noteScale, Chord* chord,
                       bool bassPath) {
    const int16 p = ClampToMidi(pitch);
    if (mode == kConvertAbsolute || mode < kConvertScaleSemitones || mode > kConvertAbsolute)
        return AbsoluteForm(pitch);
    if (mode == kConvertScaleSemitones)
        return HasNotes(noteScale) ? ScaleDegreeForm(p, *noteScale) : AbsoluteForm(pitch);
    if (chord == nullptr || !HasNotes(noteScale) || !HasNotes(chordScale))
        return AbsoluteForm(pitch);
    // Without bassPath, modes 4 and 5 drop through to the chord-note form, where both count scale
    // steps.
    if (bassPath && (mode == kConvertBassScaleSteps || mode == kConvertBassSemitones))
        return BassForm(mode == kConvertBassScaleSteps, p, *noteScale, *chord);
    return ChordNoteForm(mode != kConvertChordSemitones, p, *chordScale, *noteScale, *chord);
}

} // namespace

void PitchToRelativeNote(int32 mode, int32 pitch, const Scale* scale, Chord* chord, uint32* noteflags,
                         int8* noteindex, int8* noteoffsetsteps, int8* noteoffsetsemi, int8* octaveoffset) {
    Write(Convert(mode, pitch, scale, scale, chord, true), noteflags, noteindex, noteoffsetsteps,
          noteoffsetsemi, octaveoffset);
}

void PitchToRelativeNoteWithScales(int32 mode, int32 pitch, const Scale* chordScale, const Scale* noteScale,
                                   Chord* chord, uint32* noteflags, int8* noteindex, int8* noteoffsetsteps,
                                   int8* noteoffsetsemi, int8* octaveoffset) {
    Write(Convert(mode, pitch, chordScale, noteScale, chord, false), noteflags, noteindex, noteoffsetsteps,
          noteoffsetsemi, octaveoffset);
}

void PitchToChordNoteOffset(int32 pitch, int32 chordNoteIndex, bool countFromTop, const Scale* scale,
                            Chord* chord, uint32* noteflags, int8* noteindex, int8* offset) {
    int32 target = 0;
    if (chord != nullptr)
        target = countFromTop ? chord->NotePitchFromTop(chordNoteIndex, scale)
                              : chord->NotePitch(chordNoteIndex, scale);
    uint32 flags = PhraseNote::kChordNote | PhraseNote::kSemitoneOffset;
    if (countFromTop)
        flags |= PhraseNote::kCountFromTop;
    // The distance in semitones stands unless the scale can count steps: pitch 67 against a target
    // of 64 gives 3.
    int32 result = pitch - target;
    int8 steps = 0;
    if (HasNotes(scale) && scale->StepsBetween(int16(target), ClampToMidi(pitch), &steps, true)) {
        result = steps;
        // The mask keeps the from-the-top bit and drops the semitone bit, so 0x211 becomes 0x241
        // and the offset is marked with one unit, not two.
        flags = (flags & PhraseNote::kCountFromTop) | PhraseNote::kChordNote | PhraseNote::kStepOffset;
    }
    if (noteflags != nullptr)
        *noteflags = flags;
    if (noteindex != nullptr)
        *noteindex = PitchMath::ClampToInt8(chordNoteIndex);
    if (offset != nullptr)
        *offset = PitchMath::ClampToInt8(result);
}
