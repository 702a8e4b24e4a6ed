#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

using PitchMath::PitchClassOf;

struct Numeral {
    const char* text;
    int32 degree;
    bool minor;
};

// Longer numerals come before their prefixes; each lower-case form right before its upper-case form.
constexpr Numeral kNumerals[] = {
    {"iii", 3, true},   {"III", 3, false}, {"xii", 12, true}, {"XII", 12, false}, {"viii", 8, true},
    {"VIII", 8, false}, {"vii", 7, true},  {"VII", 7, false}, {"xi", 11, true},   {"XI", 11, false},
    {"vi", 6, true},    {"VI", 6, false},  {"iv", 4, true},   {"IV", 4, false},   {"ix", 9, true},
    {"IX", 9, false},   {"ii", 2, true},   {"II", 2, false},  {"i", 1, true},     {"I", 1, false},
    {"x", 10, true},    {"X", 10, false},  {"v", 5, true},    {"V", 5, false},
};

// The signs that traditional roman notation writes instead of a chord type's spelling, with the notes of
// the type they stand for; a library without the sign among its spellings is searched by these notes.
struct TraditionalSuffix {
    const char* text;
    int32 count;
    int16 notes[4];
};

constexpr TraditionalSuffix kTraditionalSuffixes[] = {
    {"M7", 4, {0, 4, 7, 11}},
    {"\xE2\x97\xA6", 3, {0, 3, 6}}, // white bullet
    {"\xC2\xB0", 3, {0, 3, 6}},     // degree sign
    {"o", 3, {0, 3, 6}},
    {"\xE2\x97\xA6"
     "7",
     4,
     {0, 3, 6, 9}},
    {"\xC2\xB0"
     "7",
     4,
     {0, 3, 6, 9}},
    {"o7", 4, {0, 3, 6, 9}},
    {"\xC3\xB8"
     "7",
     4,
     {0, 3, 6, 10}}, // o with stroke
    {"\xC3\xB8", 4, {0, 3, 6, 10}},
    {"+", 3, {0, 4, 8}},
    {"+7", 4, {0, 4, 8, 10}},
};

int32 LetterValue(char c) {
    switch (c) {
    case 'C':
    case 'c':
        return 0;
    case 'D':
    case 'd':
        return 2;
    case 'E':
    case 'e':
        return 4;
    case 'F':
    case 'f':
        return 5;
    case 'G':
    case 'g':
        return 7;
    case 'A':
    case 'a':
        return 9;
    default:
        return 11; // B, H
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Unicode sharp and flat signs (as the chord formatter may write them) become '#' and 'b'.
std::string WithAsciiAccidentals(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (p[0] == '\xE2' && p[1] == '\x99' && (p[2] == '\xAF' || p[2] == '\xAD')) {
            out += p[2] == '\xAF' ? '#' : 'b';
            p += 2;
        } else {
            out += *p;
        }
    }
    return out;
}

bool IsTokenEnd(char c) {
    return c == '\0' || c == ' ' || c == ';' || c == '/' || c == '&' || c == '\r' || c == '\n' || c == '\t' ||
           c == '[';
}

size_t TokenEnd(const std::string& text, size_t from) {
    size_t p = from;
    while (p < text.size() && !IsTokenEnd(text[p]))
        ++p;
    return p;
}

char At(const std::string& text, size_t p) {
    return p < text.size() ? text[p] : '\0';
}

const Numeral* MatchNumeral(const std::string& text, size_t p) {
    for (const Numeral& numeral : kNumerals) {
        if (text.compare(p, std::strlen(numeral.text), numeral.text) == 0)
            return &numeral;
    }
    return nullptr;
}

// The first chord of the current library that matches, or null.
template <typename TMatch> const Chord* FindInLibrary(TMatch matches) {
    const ChordLibrary* library = ChordLibrary::Current();
    if (library == nullptr)
        return nullptr;
    for (int32 i = 0;; ++i) {
        const Chord* entry = library->ChordAt(i);
        if (entry == nullptr || matches(*entry))
            return entry;
    }
}

const Chord* FindBySpelling(const char* suffix) {
    return FindInLibrary([suffix](const Chord& entry) {
        return suffix[0] == '\0' ? std::strcmp(entry.name, "Major") == 0 : entry.HasShortName(suffix);
    });
}

const Chord* FindByNotes(const TraditionalSuffix& sign) {
    return FindInLibrary([&sign](const Chord& entry) {
        return entry.relative == 0 && entry.kind == Chord::kKeyboardChord && entry.notecount == sign.count &&
               std::equal(sign.notes, sign.notes + sign.count, entry.notes);
    });
}

// "10", "11" or "12" at p: the degree numbers of two digits.
bool AtTwoDigitDegree(const std::string& text, size_t p) {
    return text.compare(p, 2, "12") == 0 || text.compare(p, 2, "11") == 0 || text.compare(p, 2, "10") == 0;
}

const Chord* FindChordType(const std::string& suffix) {
    if (const Chord* entry = FindBySpelling(suffix.c_str()))
        return entry;
    for (const TraditionalSuffix& sign : kTraditionalSuffixes) {
        if (suffix == sign.text)
            return FindByNotes(sign);
    }
    return nullptr;
}

// A lower-case numeral is a minor chord: its suffix names the type together with the minor sign (ii7 is the
// minor seventh), or by itself when that fails (vii° , iiø7, iisus4); without a suffix it is the minor triad.
const Chord* FindMinorNumeralType(const std::string& suffix) {
    if (suffix.empty())
        return FindBySpelling("m");
    if (const Chord* entry = FindBySpelling(("m" + suffix).c_str()))
        return entry;
    return FindChordType(suffix);
}

// An accidental after a note letter or before a bass numeral: '#' raises, 'b' lowers; consumed when present.
int32 ReadAccidental(const std::string& text, size_t& p) {
    const char c = At(text, p);
    if (c == '#') {
        ++p;
        return 1;
    }
    if (c == 'b') {
        ++p;
        return -1;
    }
    return 0;
}

// Offsets, separators and extension marks only.
bool IsSectionText(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789+-,;: \t") == std::string::npos;
}

// A section or a built-in voicing name in brackets: "[0;1;0;0]", "[1ST INV]", or a whole voicing string.
// Any other name (a voicing shown as "[Custom]") names nothing that can be rebuilt and is passed over.
void ApplyBracketVoicing(Chord& chord, const std::string& text, size_t p) {
    while (At(text, p) == ' ' || At(text, p) == '\t')
        ++p;
    if (At(text, p) != '[')
        return;
    const size_t close = text.find(']', p + 1);
    const std::string inside =
        text.substr(p + 1, close == std::string::npos ? std::string::npos : close - p - 1);
    if (inside.find('@') != std::string::npos) {
        chord.SetVoicing(CxString(inside.c_str()));
        return;
    }
    for (const int32 code : {kVoicingFirstInversion, kVoicingSecondInversion, kVoicingThirdUp,
                             kVoicingDropThird, kVoicingThirdInversion, kVoicingFourthInversion}) {
        const char* builtIn = BuiltInVoicing(code);
        if (VoicingName(builtIn) == inside.c_str()) {
            chord.SetVoicing(CxString(builtIn));
            return;
        }
    }
    if (IsSectionText(inside))
        chord.SetVoicing(CxString(("Custom@" + inside).c_str()));
}

} // namespace

bool IsRomanNumeralLetter(char c) {
    return c == 'I' || c == 'V' || c == 'X' || c == 'i' || c == 'v' || c == 'x';
}

bool IsNoteLetter(char c) {
    return (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h');
}

bool Chord::HasShortName(const char* text) const {
    if (text == nullptr)
        text = "";
    const size_t textLength = std::strlen(text);
    const char* spelling = shortname;
    const char* end = shortname + strnlen(shortname, sizeof(shortname));
    for (;;) {
        const char* comma = static_cast<const char*>(std::memchr(spelling, ',', size_t(end - spelling)));
        const char* spellingEnd = comma != nullptr ? comma : end;
        if (size_t(spellingEnd - spelling) == textLength && std::memcmp(spelling, text, textLength) == 0)
            return true;
        if (comma == nullptr)
            return false;
        spelling = comma + 1;
        while (spelling < end && *spelling == ' ')
            ++spelling;
    }
}

const Chord& Chord::DefaultChord() {
    struct Kept {
        uint64 revision = 0;
        bool valid = false;
        Chord chord;
    };
    thread_local Kept kept;
    // Taken before the text is read: a change meanwhile makes the next call read it again.
    const uint64 revision = ChordLibrary::Revision();
    if (!kept.valid || kept.revision != revision) {
        kept.chord = ChordFromText("C");
        kept.revision = revision;
        kept.valid = true;
    }
    return kept.chord;
}

Chord Chord::ChordFromText(const char* text) {
    Chord chord;
    if (text != nullptr && std::strcmp(text, "tmp") == 0)
        chord = ChordFromNotes("tmp", 0, nullptr, kKeyboardChord, kNoBass, false);
    else
        chord.Parse(text);
    chord.relative = 0;
    chord.ComputeHarmony();
    return chord;
}

namespace {

// Accidentals before a roman or number root. A lower-case b is a flat only before a numeral or digit
// ("bVII", "b7", "bbIII"); otherwise it is the note B ("bdim", "bb").
int32 ReadRootAlteration(const std::string& t, size_t& p) {
    auto romanOrDigit = [](char c) { return IsRomanNumeralLetter(c) || IsDigit(c); };
    auto accepted = [](char c) { return IsRomanNumeralLetter(c) || IsNoteLetter(c) || IsDigit(c); };
    if (At(t, p) == 'b') {
        if (romanOrDigit(At(t, p + 1))) {
            p += 1;
            return -1;
        }
        if (At(t, p + 1) == 'b' && IsRomanNumeralLetter(At(t, p + 2))) {
            p += 2;
            return -2;
        }
    } else if (At(t, p) == '#') {
        if (At(t, p + 1) == '#' && accepted(At(t, p + 2))) {
            p += 2;
            return 2;
        }
        if (accepted(At(t, p + 1))) {
            p += 1;
            return 1;
        }
    }
    return 0;
}

// One reader per kind of root. Each reads from p, leaves p after the chord's token (and its bass), fills
// the chord from the library entry it finds and returns that entry, or null when the name is unknown.

// A roman numeral: a degree root ("IV7", "bVII", "ii/V").
const Chord* ReadNumeralRoot(Chord& chord, const std::string& t, size_t& p, int32 alteration) {
    const Numeral* numeral = MatchNumeral(t, p);
    p += std::strlen(numeral->text);
    const size_t end = TokenEnd(t, p);
    const std::string suffix = t.substr(p, end - p);
    const Chord* entry = numeral->minor ? FindMinorNumeralType(suffix) : FindChordType(suffix);
    if (entry != nullptr) {
        chord = *entry;
        chord.degree = 1;
        chord.SetRoot(int16(numeral->degree - 1));
        chord.basealter = alteration;
    }
    p = end;
    if (At(t, p) == '/') {
        ++p;
        const int32 bassAlteration = ReadAccidental(t, p);
        if (const Numeral* bassNumeral = MatchNumeral(t, p)) {
            chord.bass = int16(bassNumeral->degree - 1);
            p += std::strlen(bassNumeral->text);
        }
        chord.bassalter = bassAlteration;
    }
    return entry;
}

// A note letter: a pitch root, perhaps with an octave digit ("C#m7", "Eb4maj7", "G/B").
const Chord* ReadNoteRoot(Chord& chord, const std::string& t, size_t& p) {
    const size_t rootStart = p;
    int32 pitch = LetterValue(t[p]);
    ++p;
    pitch += ReadAccidental(t, p);
    // C flat and B sharp wrap into the neighbouring octave.
    int32 octaveShift = 0;
    if (pitch < 0) {
        pitch += 12;
        octaveShift = -1;
    } else if (pitch > 11) {
        pitch -= 12;
        octaveShift = 1;
    }
    const size_t end = TokenEnd(t, p);
    bool hasOctave = false;
    int32 octaveValue = 0;
    const char digit = p < end ? t[p] : '\0';
    const uint8 after = p + 1 < end ? uint8(t[p + 1]) : 0;
    if (digit == '2' || digit == '3' || digit == '4' ||
        (digit == '5' && after >= 33 && after <= 127 && after != ':')) {
        hasOctave = true;
        octaveValue = (digit - '0') - ModelSettings::BaseOctave() + octaveShift;
        ++p;
    }
    const Chord* entry = FindChordType(t.substr(p, end - p));
    if (entry == nullptr)
        entry = FindChordType(t.substr(rootStart, end - rootStart));
    if (entry != nullptr) {
        chord = *entry;
        chord.base = 0;
        if (pitch > 0)
            chord.SetRoot(int16(pitch));
        if (hasOctave)
            chord.SetOctave(octaveValue);
    }
    p = end;
    if (At(t, p) == '/' && IsNoteLetter(At(t, p + 1))) {
        p += 1;
        int32 bassPitch = LetterValue(t[p]);
        ++p;
        bassPitch += ReadAccidental(t, p);
        chord.bass = int16(PitchClassOf(bassPitch));
    }
    return entry;
}

// A digit: a degree root by number ("5", "b7", "11/3").
const Chord* ReadNumberRoot(Chord& chord, const std::string& t, size_t& p, int32 alteration) {
    int32 number = t[p] - '0';
    if (AtTwoDigitDegree(t, p)) {
        number = 10 + (t[p + 1] - '0');
        p += 2;
    } else {
        p += 1;
    }
    const size_t end = TokenEnd(t, p);
    const Chord* entry = FindChordType(t.substr(p, end - p));
    if (entry != nullptr) {
        chord = *entry;
        chord.degree = 1;
        // There is no degree 0; it reads as the first.
        chord.SetRoot(int16(number > 0 ? number - 1 : 0));
        chord.basealter = alteration;
    }
    p = end;
    if (At(t, p) == '/') {
        ++p;
        const int32 bassAlteration = ReadAccidental(t, p);
        if (AtTwoDigitDegree(t, p)) {
            chord.bass = int16(9 + (t[p + 1] - '0'));
            p += 2;
        } else if (At(t, p) >= '1' && At(t, p) <= '9') {
            chord.bass = int16(At(t, p) - '1');
            p += 1;
        }
        chord.bassalter = bassAlteration;
    }
    return entry;
}

// No root: the name of a chord type alone, rooted at C.
const Chord* ReadTypeOnly(Chord& chord, const std::string& t, size_t& p) {
    const size_t end = TokenEnd(t, p);
    const Chord* entry = FindChordType(t.substr(p, end - p));
    if (entry != nullptr) {
        chord = *entry;
        chord.base = 0;
    }
    p = end;
    return entry;
}

} // namespace

void Chord::Parse(const char* text) {
    const std::string t = WithAsciiAccidentals(text != nullptr ? text : "");
    size_t p = 0;
    while (p < t.size() && int8(t[p]) <= 32)
        ++p;
    notecount = 0;
    bass = kNoBass;
    basealter = 0;
    bassalter = 0;

    // Nothing to read names no chord.
    if (p >= t.size()) {
        kind = kKeyboardChord;
        ComputeHarmony();
        return;
    }

    const int32 alteration = ReadRootAlteration(t, p);
    const char first = At(t, p);
    const Chord* entry = nullptr;
    if (IsRomanNumeralLetter(first))
        entry = ReadNumeralRoot(*this, t, p, alteration);
    else if (IsNoteLetter(first))
        entry = ReadNoteRoot(*this, t, p);
    else if (IsDigit(first))
        entry = ReadNumberRoot(*this, t, p, alteration);
    else
        entry = ReadTypeOnly(*this, t, p);

    if (entry != nullptr)
        ApplyBracketVoicing(*this, t, p);
    kind = kKeyboardChord;
    ComputeHarmony();
}
