/*
 * Supplies the pieces from which a chord symbol is put together. SelectNotation comes first,
 * because it settles whether the chord is named as it stands or through a copy converted to scale
 * degrees. The root, suffix, bass and voicing texts are then built independently from the chord's
 * fields, and CopyIntoSymbol finally stores the joined text in the chord. The functions share no
 * state beyond the chord itself, whose fitflags and symbol buffer some of them change.
 */
#include "BaseClasses/Harmony/ChordTextParts.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/VoicingString.h"

#include <cstring>

namespace chordtext {

// On true the caller names degreeChord instead of chord and ignores selected. On false it goes on
// with chord in the notation left in selected.
bool SelectNotation(Chord& chord, int32 notation, const Scale* scale, Chord& degreeChord, int32& selected) {
    selected = notation & kNotationMask;
    if (chord.degree == 0 && selected != kNotationLetters && selected != kNotationAsStored &&
        scale != nullptr) {
        degreeChord = chord;
        degreeChord.ToScaleDegrees(scale, false);
        // The degree is tested rather than the conversion's result, which is also false for a
        // converted chord with notes outside the scale.
        if (degreeChord.degree != 0)
            return true;
        // The root has no degree in this scale: name the chord by its letters instead.
        chord.fitflags |= Chord::kFitOutsideScale;
        selected = kNotationLetters;
    }
    // Degree chords need the scale for everything but numerals.
    if (chord.degree != 0 && scale == nullptr)
        selected = kNotationUniversal;
    return false;
}

std::string FirstSpelling(const Chord& chord) {
    // The length is bounded by the array, so a name that fills it without a terminating zero is
    // read correctly.
    const size_t length = strnlen(chord.shortname, sizeof(chord.shortname));
    const void* comma = std::memchr(chord.shortname, ',', length);
    const size_t end = comma != nullptr ? size_t(static_cast<const char*>(comma) - chord.shortname) : length;
    return std::string(chord.shortname, end);
}

std::string LetterName(int32 pitch, const Scale* scale, bool unicode, bool withOctave) {
    if (withOctave) {
        char text[kFormattedNoteNameSize];
        return FormatNoteName(int16(pitch), text, scale, unicode);
    }
    char text[Scale::kNoteNameSize];
    return WriteNoteName(int16(pitch), text, scale, unicode);
}

// An index outside the scale is clamped to its first or last degree. With base 2, interval 7 and
// alteration -1 the pitch is 8. The sum is not wrapped and may leave 0 to 11: base 9 plus interval
// 11 gives 20.
int32 DegreePitch(const Scale& scale, int32 degreeIndex, int32 alteration) {
    const int32 count = scale.UsedIntervalCount();
    int32 index = degreeIndex < 0 ? 0 : degreeIndex;
    if (index >= count)
        index = count > 0 ? count - 1 : 0;
    return scale.base + scale.intervals[index] + alteration;
}

// Rebuilds the scale flags but keeps the others. The tonic flag changes only when functions is
// set, and the result can be true only then.
bool RefreshFit(Chord& chord, const Scale& scale, bool functions) {
    uint32 flags = chord.fitflags & ~(Chord::kFitOutsideScale | Chord::kFitNotHeptatonic);
    if (!scale.IsHeptatonic())
        flags |= Chord::kFitNotHeptatonic;
    bool minorKey = false;
    if (functions) {
        const int32 tonic = scale.TonicTriadKind();
        if (tonic < 0)
            flags |= Chord::kFitNoTonicTriad;
        else
            flags &= ~Chord::kFitNoTonicTriad;
        minorKey = tonic == 1;
    }
    if (!scale.ContainsChord(chord))
        flags |= Chord::kFitOutsideScale;
    chord.fitflags = flags;
    return minorKey;
}

// A major third wins over a minor one, and a chord with neither, such as {0, 5, 7}, is upper case
// too. Distances must be exactly 3 or 4, so a third an octave higher does not count.
bool UsesUpperNumeral(const Chord& chord) {
    const int32 count = chord.UsedNoteCount();
    bool majorThird = false;
    bool minorThird = false;
    for (int32 i = 1; i < count; ++i) {
        const int32 interval = chord.notes[i] - chord.notes[0];
        majorThird = majorThird || interval == 4;
        minorThird = minorThird || interval == 3;
    }
    return majorThird || !minorThird;
}

std::string UniversalNumeral(int32 degreeIndex, int32 alteration) {
    return std::string(DegreeAccidental(alteration, false)) + RomanNumeral(degreeIndex, true);
}

std::string BassText(const Chord& chord, int32 notation, const Scale* scale, bool unicode) {
    if (chord.degree == 0)
        return LetterName(chord.bass, scale, unicode, false);
    switch (notation) {
    case kNotationLetters:
        if (scale != nullptr)
            return LetterName(DegreePitch(*scale, chord.bass, chord.bassalter), scale, unicode, false);
        // Letters need the scale to find the pitch; without it the bass is written as a numeral.
        [[fallthrough]];
    case kNotationUniversal:
    case kNotationAsStored:
        return UniversalNumeral(chord.bass, chord.bassalter);
    case kNotationTraditional:
    case kNotationFunctions:
        return RomanNumeral(chord.bass, true);
    default:
        return std::string();
    }
}

std::string VoicingNameOf(Chord& chord) {
    return VoicingName(chord.VoicingText().Text()).Text();
}

size_t CopyIntoSymbol(Chord& chord, const std::string& text) {
    size_t length = text.size();
    if (length > size_t(Chord::kSymbolSize - 1)) {
        length = size_t(Chord::kSymbolSize - 1);
        // text[length] is the first byte cut off. While it is a UTF-8 continuation byte the cut
        // moves back, so a three-byte sign is dropped whole instead of being split.
        while (length > 0 && (uint8(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(chord.symbol, text.data(), length);
    chord.symbol[length] = '\0';
    return length;
}

} // namespace chordtext
