// Chord name texts (Chord::NameText, the interval and note lists, Chord::DisplayName) and the texts of a
// Scale built from them.

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/ChordTextParts.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using PitchMath::PitchClassOf;

using namespace chordtext;

// Indexed by semitones above the chord's first note: entry 10 is "b7", entry 14 is "9".
// IntervalNamesText checks for 0 to 22 before indexing, so the size here, that check and the
// Unicode table have to change together.
constexpr const char* kIntervalNames[23] = {"R",   "b2", "2",   "b3", "3",   "4",  "b5", "5",
                                            "#5",  "6",  "b7",  "7",  "8",   "b9", "9",  "#9",
                                            "b11", "11", "#11", "12", "b13", "13", "#13"};
// The same with the music flat and sharp signs (UTF-8).
constexpr const char* kUnicodeIntervalNames[23] = {"R",   "♭2", "2",   "♭3", "3",   "4",  "♭5", "5",
                                                   "♯5",  "6",  "♭7",  "7",  "8",   "♭9", "9",  "♯9",
                                                   "♭11", "11", "♯11", "12", "♭13", "13", "♯13"};

// Puts the root prefix first, then the stored name, the bass and the voicing. The letter,
// traditional and function branches dereference scale, so they may be selected only when there is
// one.
std::string BuildNameText(Chord& chord, int32 notation, const Scale* scale) {
    int32 selected = 0;
    Chord degreeChord;
    // When SelectNotation answers true the text comes from degreeChord instead. Passing plain
    // kNotationUniversal drops the kNotationWithOctave bit, so a numeral written on this path
    // carries no octave number.
    if (SelectNotation(chord, notation, scale, degreeChord, selected))
        return BuildNameText(degreeChord, kNotationUniversal, scale);

    std::string text;
    if (chord.degree == 0) {
        // A negative octave means unset. Octave 5 with base 2 is written as pitch 62 with its
        // octave; unset, base 2 alone gives the letter.
        text = chord.octave >= 0 ? LetterName(12 * chord.octave + chord.base, scale, false, true)
                                 : LetterName(chord.base, scale, false, false);
        text += ' ';
    } else {
        bool numeral = true;
        switch (selected) {
        case kNotationLetters: {
            const int32 root = DegreePitch(*scale, chord.base, chord.basealter);
            text = chord.octave >= 0 ? LetterName(root + 12 * chord.octave, scale, false, true)
                                     : LetterName(root, scale, false, false);
            numeral = false;
            break;
        }
        case kNotationUniversal:
        case kNotationAsStored:
            text = UniversalNumeral(chord.base, chord.basealter);
            break;
        case kNotationTraditional:
            RefreshFit(chord, *scale, false);
            text = RomanNumeral(chord.base, UsesUpperNumeral(chord));
            break;
        case kNotationFunctions:
            text = FunctionName(chord.base, RefreshFit(chord, *scale, true));
            break;
        default:
            numeral = false;
            break;
        }
        if (numeral && chord.octave >= 0 && (notation & kNotationWithOctave) != 0) {
            // With octave 5 and base 4 the sum is 64, and 64 / 12 adds 5 to the base octave.
            const int32 octaveNumber = ModelSettings::BaseOctave() + (12 * chord.octave + chord.base) / 12;
            text += std::to_string(octaveNumber);
        }
        if (selected == kNotationLetters || numeral)
            text += ' ';
        // A relative chord has no root of its own (Render resets its base to 0), so the prefix
        // goes, octave and space included, and the text starts at the stored name.
        if (chord.relative != 0)
            text.clear();
    }

    // The length is bounded because a name that fills its array has no terminator.
    text.append(chord.name, strnlen(chord.name, sizeof(chord.name)));
    if (chord.bass >= 0) {
        text += '/';
        text += BassText(chord, selected, scale, false);
    }
    if (chord.voicingdata[0] != Chord::kSectionEnd)
        text += " [" + VoicingNameOf(chord) + "]";
    return text;
}

} // namespace

// The text lives in the chord's symbol buffer, which DisplayName also writes: the next call of
// either on this chord replaces it, so a caller that needs both texts copies the first. A chord
// without notes returns its stored name and leaves symbol alone.
const char* Chord::NameText(int32 notation, const Scale* scale) {
    if (notecount <= 0)
        return name;
    CopyIntoSymbol(*this, BuildNameText(*this, notation, scale));
    return symbol;
}

// Intervals are measured from notes[0], not from the root, so {0, 4, 7, 10} gives "R-3-5-b7". A
// note below the first, or more than 22 semitones above it, shows as "?".
CxString& Chord::IntervalNamesText(CxString& out, bool unicode) const {
    out.SetTo("");
    const int32 count = UsedNoteCount();
    for (int32 i = 0; i < count; ++i) {
        if (i > 0)
            out += "-";
        const int32 interval = int32(notes[i]) - notes[0];
        if (interval >= 0 && interval <= 22)
            out += (unicode ? kUnicodeIntervalNames : kIntervalNames)[interval];
        else
            out += "?";
    }
    return out;
}

// Each note is reduced to its pitch class before naming, so octaves are lost: base 7 with notes
// {0, 4, 7} names the pitch classes 7, 11 and 2.
CxString& Chord::NoteNamesText(CxString& out, const Scale* scale, bool unicode) const {
    out.SetTo("");
    const int32 count = UsedNoteCount();
    CxString noteName;
    for (int32 i = 0; i < count; ++i) {
        if (i > 0)
            out += ", ";
        out += NoteNameString(noteName, int16(PitchClassOf(int32(base) + notes[i])), false, scale, unicode);
    }
    return out;
}

// The short name holds comma-separated aliases. With "m7,-7" on C, index 0 gives "Cm7", index 1
// gives "C-7" and index 2 gives null, with symbol unchanged. The letter is that of the first note,
// which differs from base when notes[0] is not 0.
const char* Chord::DisplayName(bool withBass, int32 aliasIndex, const Scale* scale) {
    if (notecount <= 0)
        return ShortNameText();
    std::string text = LetterName(PitchClassOf(int32(base) + notes[0]), scale, false, false);
    const std::string aliases(shortname, strnlen(shortname, sizeof(shortname)));
    size_t from = 0;
    for (int32 skipped = 0; skipped < aliasIndex; ++skipped) {
        const size_t comma = aliases.find(',', from);
        if (comma == std::string::npos)
            return nullptr;
        from = comma + 1;
    }
    const size_t end = aliases.find(',', from);
    text += aliases.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (withBass && bass >= 0) {
        text += '/';
        text += LetterName(bass, scale, false, false);
    }
    CopyIntoSymbol(*this, text);
    return symbol;
}

// Writes into the scale's own buffer, so the pointer holds the text only until the next call on
// this scale. A scale named exactly "Auto" shows its chord in letters instead of a root.
const char* Scale::ReadableName() {
    std::string text;
    if (std::strcmp(name, "Auto") == 0) {
        text = "Auto";
        if (chord.notecount > 0) {
            text += " (";
            text += chord.name[0] == '\0' ? "Wrong Chord!" : chord.NameText(kNotationLetters, nullptr);
            text += ")";
        }
    } else {
        text = LetterName(base, this, false, false) + " " + std::string(name, strnlen(name, sizeof(name)));
    }
    // Longer texts are cut so that the terminator still fits.
    const size_t length = text.size() < sizeof(readableName) ? text.size() : sizeof(readableName) - 1;
    std::memcpy(readableName, text.data(), length);
    readableName[length] = '\0';
    return readableName;
}

CxString Scale::ReadableNameString() {
    return CxString(ReadableName());
}

// Marks the scale notes that the chord plays by setting before and after around them. The chord is
// const and is not rendered here, so the caller renders it first; with a null chord neither text
// is used.
CxString& Scale::NoteListText(CxString& out, const Chord* marked, const char* before,
                              const char* after) const {
    out.SetTo("");
    const int32 n = UsedIntervalCount();
    CxString noteName;
    for (int32 i = 0; i < n; ++i) {
        if (i > 0)
            out += ", ";
        const int16 pitchClass = int16(PitchClassOf(int32(base) + intervals[i]));
        const bool mark = marked != nullptr && marked->RenderedHasPitchClass(pitchClass);
        if (mark)
            out += before;
        out += NoteNameString(noteName, pitchClass, false, this, false);
        if (mark)
            out += after;
    }
    return out;
}

// Not const, because ReadableName rewrites the scale's buffer. The count is printed as stored
// while the list runs to UsedIntervalCount(), so the two can differ.
CxString Scale::Dump() {
    CxString text("Scale(%p): base=%d octave=%d name=%s ", static_cast<const void*>(this), int32(base),
                  ModelSettings::BaseOctave(), static_cast<const char*>(name));
    text += CxString("%d", count);
    text += "{";
    const int32 n = UsedIntervalCount();
    for (int32 i = 0; i < n; ++i)
        text += CxString("%d ", int32(intervals[i]));
    text += "}  readable name=";
    text += ReadableName();
    text += "\n";
    return text;
}
