/*
 * Converts between pitches and note names. NoteNameString picks sharps or flats through
 * SpellWithFlats, while FormatNoteName leaves the spelling to WriteNoteName. Octave numbers are
 * shifted by the BaseOctave setting in both directions: added when writing a name, subtracted when
 * reading one.
 */
#include "BaseClasses/Harmony/NoteNames.h"

#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <cstdio>
#include <cstdlib>

namespace {

using PitchMath::PitchClassOf;

// Octave numbers beyond this cannot name a pitch; the bound keeps the arithmetic in range.
constexpr long kOctaveLimit = 100000;

// Lifts very negative 16-bit pitches by a multiple of 12 so that (pitch + 120) is never negative.
int32 LiftedPitch(int32 pitch) {
    // 32652 is 12 * 2721, so the pitch class is kept; the lowest 16-bit value, -32768, becomes
    // -116.
    return pitch < -120 ? pitch + 32652 : pitch;
}

bool SpellWithFlats(const Scale* scale) {
    const int32 notation = ModelSettings::ChordNotation();
    // A nonzero setting overrides the scale: 1 means sharps, other values flats. At 0 the scale
    // decides, and without a scale the result is sharps.
    if (scale == nullptr || notation != 0)
        return notation != 0 && notation != 1;
    return scale->UsesFlats() == 1;
}

int32 LetterClass(char letter) {
    switch (letter) {
    case 'D':
        return 2;
    case 'E':
        return 4;
    case 'F':
        return 5;
    case 'G':
        return 7;
    case 'A':
        return 9;
    case 'B':
    case 'H':
        return 11;
    default:
        return 0;
    }
}

} // namespace

CxString& NoteNameString(CxString& out, int16 pitch, bool withOctave, const Scale* scale, bool unicode) {
    const bool useUnicode = unicode && ModelSettings::UseUtf8ForSharpFlat();
    const bool flats = SpellWithFlats(scale);
    out.SetTo(PitchClassName(PitchClassOf(pitch), flats, useUnicode));
    if (withOctave)
        out += CxString("%d", int32(pitch) / 12 + ModelSettings::BaseOctave());
    return out;
}

int32 NoteNameToPitch(const char* text) {
    if (text == nullptr)
        text = "";
    // Only the first character is taken as the letter, so "bb3" is B flat: 11 - 1 = 10, and with
    // base octave -1 the result is 12 * 4 + 10 = 58.
    char letter = text[0];
    if (letter >= 'a' && letter <= 'z')
        letter = char(letter - 'a' + 'A');
    int32 pitchClass = letter == '\0' ? 0 : LetterClass(letter);
    const char* number = letter == '\0' ? text : text + 1;
    if (*number == '#') {
        // The class may leave 0..11 and is not wrapped, which keeps the octave right: "Cb4" gives
        // 60 - 1 = 59.
        ++pitchClass;
        ++number;
    } else if (*number == 'b') {
        --pitchClass;
        ++number;
    }
    // The octave number is read as chord text reads it: shifted by the same setting.
    long written = std::strtol(number, nullptr, 10);
    if (written > kOctaveLimit)
        written = kOctaveLimit;
    if (written < -kOctaveLimit)
        written = -kOctaveLimit;
    const int32 octave = int32(written) - ModelSettings::BaseOctave();
    return 12 * octave + pitchClass;
}

bool IsBlackKey(int16 pitch) {
    // The remainder of a negative number is negative in C++, so it could not match the list below.
    if (pitch < 0)
        return false;
    const int32 r = pitch % 12;
    return r == 1 || r == 3 || r == 6 || r == 8 || r == 10;
}

char* FormatNoteName(int16 pitch, char* out, const Scale* scale, bool unicode) {
    if (out == nullptr)
        return out;
    char name[Scale::kNoteNameSize];
    WriteNoteName(pitch, name, scale, unicode);
    const int32 octave = ModelSettings::BaseOctave() + LiftedPitch(pitch) / 12;
    std::snprintf(out, size_t(kFormattedNoteNameSize), "%s%d", name, octave);
    return out;
}
