/*
 * Fills scale records from arguments or the current scale library, tests pitches and chords for
 * membership, and spells pitch classes as text. Membership works on pitch classes: base plus
 * interval is reduced to 0..11, so the octave of a pitch does not matter. Spelling runs from
 * WriteNoteName, which weighs the notation setting against UsesFlats, to PitchClassName, which
 * picks the table. UsesFlats, SortKey and ModeIndex go by the stored name, so two scales with
 * equal intervals can be spelled and sorted differently.
 */
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/PitchMath.h"

#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <cstring>
#include <strings.h>

namespace {

using PitchMath::PitchClassOf;

constexpr int16 kMajorIntervals[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int16 kChromaticIntervals[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Compares the base as stored, without octave reduction: 0 is found in kSharpMajorBases, 12 is
// not.
bool BaseIn(int16 base, const int16* list, int32 count) {
    for (int32 i = 0; i < count; ++i) {
        if (list[i] == base)
            return true;
    }
    return false;
}

bool NameIn(const char* name, const char* const* names, int32 count) {
    for (int32 i = 0; i < count; ++i) {
        if (std::strcmp(name, names[i]) == 0)
            return true;
    }
    return false;
}

constexpr const char* kMajorKeyNames[] = {"Major", "major", "Harmonic Major", "Melodic Major"};
constexpr const char* kMinorKeyNames[] = {"Minor", "minor", "Harmonic Minor", "Melodic Minor"};
// Bases whose key signature has sharps (or none).
constexpr int16 kSharpMajorBases[] = {0, 7, 2, 9, 4, 11, 6};
// Each entry is the relative minor of the major base at the same index, nine semitones up modulo
// 12: 7 gives 16, hence 4.
constexpr int16 kSharpMinorBases[] = {9, 4, 11, 6, 1, 8, 3};

constexpr const char* kSharpNoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Entries such as C#/Db need six bytes with the terminator, more than kNoteNameSize, so
// PitchClassName does not draw from this table.
constexpr const char* kSharpFlatNoteNames[] = {"C",     "C#/Db", "D",     "D#/Eb", "E",     "F",
                                               "F#/Gb", "G",     "G#/Ab", "A",     "A#/Bb", "B"};
constexpr const char* kFlatNoteNames[] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
constexpr const char* kUnicodeSharpNoteNames[] = {
    "C", "C\xE2\x99\xAF", "D", "D\xE2\x99\xAF", "E", "F", "F\xE2\x99\xAF",
    "G", "G\xE2\x99\xAF", "A", "A\xE2\x99\xAF", "B"};
constexpr const char* kUnicodeFlatNoteNames[] = {
    "C", "D\xE2\x99\xAD", "D", "E\xE2\x99\xAD", "E", "F", "G\xE2\x99\xAD",
    "G", "A\xE2\x99\xAD", "A", "B\xE2\x99\xAD", "B"};
constexpr const char* kRomanNumerals[] = {"I",    "II",    "III", "IV",  "V",    "VI",   "VII",   "VIII",
                                          "IX",   "X",     "XI",  "XII", "XIII", "XIV",  "XV",    "XVI",
                                          "XVII", "XVIII", "XIX", "XX",  "XXI",  "XXII", "XXIII", "XXIV"};
constexpr const char* kModeNamesWithAliases[] = {"Major/Ionian", "Dorian",        "Phrygian", "Lydian",
                                                 "Mixolydian",   "Minor/Aeolian", "Locrian"};
constexpr const char* kModeNames[] = {"Ionian",     "Dorian",  "Phrygian", "Lydian",
                                      "Mixolydian", "Aeolian", "Locrian"};
// Indexed by the mode number of Scale(int32). Modes 0 and 5 are looked up as Major and Minor, not
// as Ionian and Aeolian.
constexpr const char* kConstructorModes[] = {"Major",      "Dorian", "Phrygian", "Lydian",
                                             "Mixolydian", "Minor",  "Locrian"};

// Deducing N from the array keeps the count in step with the table. The list stores only a
// pointer, so the table must have static storage.
template <size_t N> constexpr Scale::NameList MakeList(const char* const (&texts)[N]) {
    return Scale::NameList{texts, int32(N)};
}

} // namespace

// The empty name and zero count keep a new scale from being usable, even though enabled starts out
// true.
Scale::Scale() : base(0), count(0), enabled(true), poolMark(kPoolInUse) {
    std::memset(name, 0, sizeof(name));
    std::memset(intervals, 0, sizeof(intervals));
    std::memset(readableName, 0, sizeof(readableName));
}

Scale::Scale(const char* scaleName, int32 intervalCount, const int16* intervalList) : Scale() {
    if (scaleName != nullptr) {
        std::strncpy(name, scaleName, sizeof(name) - 1);
        name[sizeof(name) - 1] = '\0';
    }
    if (intervalCount < 0)
        intervalCount = 0;
    if (intervalCount > kMaxIntervals)
        intervalCount = kMaxIntervals;
    count = intervalCount;
    // Without a list the count still stands, and the intervals remain the zeros set by the
    // delegated constructor.
    if (intervalList != nullptr)
        std::memcpy(intervals, intervalList, sizeof(int16) * size_t(intervalCount));
    // Comes last so that the built-in intervals override the arguments; this is why "Major" may be
    // passed with a null list.
    if (std::strcmp(name, "Major") == 0) {
        count = 7;
        std::memcpy(intervals, kMajorIntervals, sizeof(kMajorIntervals));
    } else if (std::strcmp(name, "tmp") == 0) {
        count = 12;
        std::memcpy(intervals, kChromaticIntervals, sizeof(kChromaticIntervals));
    }
}

// Mode 9 is clamped to 6 and asks for Locrian. A failed lookup gives Major whatever the mode was.
Scale::Scale(int32 mode) : Scale() {
    if (mode < 0)
        mode = 0;
    if (mode > 6)
        mode = 6;
    const ScaleLibrary* library = ScaleLibrary::Current();
    const Scale* found = library != nullptr ? library->FindScale(kConstructorModes[mode], false) : nullptr;
    if (found != nullptr)
        *this = *found;
    else
        *this = Scale("Major", 7, nullptr);
}

int32 Scale::SetByName(const char* scaleName, int16 newBase) {
    const ScaleLibrary* library = ScaleLibrary::Current();
    const int32 result = library != nullptr ? library->GetScale(scaleName, *this) : kCxError;
    // Assigned after the lookup, so newBase replaces any base GetScale put into the record.
    base = newBase;
    return result;
}

// Bases are compared unreduced, so 0 and 12 differ, and the intervals must agree in order as well
// as in value. Checking the counts first lets one clamped length serve both arrays.
bool Scale::IsSame(const Scale& other) const {
    if (base != other.base || count != other.count)
        return false;
    const int32 n = UsedIntervalCount();
    return std::memcmp(intervals, other.intervals, sizeof(int16) * size_t(n)) == 0;
}

// With base 7 and interval 11 the sum 18 reduces to 6, so pitch 66 is a member.
bool Scale::ContainsPitchClass(int16 pitch) const {
    const int32 wanted = PitchClassOf(pitch);
    for (int32 i = 0; i < count && i < kMaxIntervals; ++i) {
        if (PitchClassOf(int32(base) + intervals[i]) == wanted)
            return true;
    }
    return false;
}

// The interval is measured from the base, which plays no part here. Values past an octave wrap, so
// TriadOnDegree can pass sums such as 18, tested as 6.
bool Scale::ContainsInterval(int16 interval) const {
    const int32 wanted = PitchClassOf(interval);
    for (int32 i = 0; i < count && i < kMaxIntervals; ++i) {
        if (PitchClassOf(intervals[i]) == wanted)
            return true;
    }
    return false;
}

// Names match exactly and case counts, so "Dorian" gives -1. Callers read -1 differently:
// WriteNoteName takes it as sharps, DegreeOf as flats.
int32 Scale::UsesFlats() const {
    if (NameIn(name, kMajorKeyNames, 4))
        return BaseIn(base, kSharpMajorBases, 7) ? 0 : 1;
    if (NameIn(name, kMinorKeyNames, 4))
        return BaseIn(base, kSharpMinorBases, 7) ? 0 : 1;
    return -1;
}

int32 Scale::SortKey() const {
    struct Key {
        const char* name;
        int32 key;
    };
    static constexpr Key kExact[] = {{"Major", 0},           {"Minor", 1},          {"Harmonic Major", 10},
                                     {"Harmonic Minor", 11}, {"Melodic Major", 12}, {"Melodic Minor", 13},
                                     {"Ionian", 20},         {"Dorian", 21},        {"Phrygian", 22},
                                     {"Lydian", 23},         {"Mixolydian", 24},    {"Aeolian", 25},
                                     {"Locrian", 26}};
    static constexpr Key kContained[] = {{"Major", 30},      {"Minor", 31},    {"Ionian", 40},
                                         {"Dorian", 41},     {"Phrygian", 42}, {"Lydian", 43},
                                         {"Mixolydian", 44}, {"Aeolian", 45},  {"Locrian", 46}};
    // Whole names must be tried before fragments: "Harmonic Minor" gets 11 here but would get 31
    // from the "Minor" fragment below.
    for (const Key& k : kExact) {
        if (strcasecmp(name, k.name) == 0)
            return k.key;
    }
    // Unlike the exact pass this one is case-sensitive, and the first hit wins: a name holding
    // both "Major" and "Minor" gets 30.
    for (const Key& k : kContained) {
        if (std::strstr(name, k.name) != nullptr)
            return k.key;
    }
    // Names without a known word are ranked by size: seven notes give 100, five give 205, twelve
    // give 212.
    const int32 notes = UsedIntervalCount();
    return notes == 7 ? 100 : 200 + notes;
}

// Major and Minor share the numbers of Ionian and Aeolian, which makes the result a valid argument
// for Scale(int32) unless it is -1.
int32 Scale::ModeIndex() const {
    if (std::strcmp(name, "Major") == 0)
        return 0;
    if (std::strcmp(name, "Minor") == 0)
        return 5;
    for (int32 i = 0; i < 7; ++i) {
        if (std::strcmp(name, kModeNames[i]) == 0)
            return i;
    }
    return -1;
}

const Scale::NameList& Scale::SharpNoteNames() {
    static const NameList list = MakeList(kSharpNoteNames);
    return list;
}

const Scale::NameList& Scale::SharpFlatNoteNames() {
    static const NameList list = MakeList(kSharpFlatNoteNames);
    return list;
}

const Scale::NameList& Scale::UnicodeSharpNoteNames() {
    static const NameList list = MakeList(kUnicodeSharpNoteNames);
    return list;
}

const Scale::NameList& Scale::UnicodeFlatNoteNames() {
    static const NameList list = MakeList(kUnicodeFlatNoteNames);
    return list;
}

const Scale::NameList& Scale::RomanNumerals() {
    static const NameList list = MakeList(kRomanNumerals);
    return list;
}

const Scale::NameList& Scale::ModeNamesWithAliases() {
    static const NameList list = MakeList(kModeNamesWithAliases);
    return list;
}

const Scale::NameList& Scale::ModeNames() {
    static const NameList list = MakeList(kModeNames);
    return list;
}

// The index is not checked, so it must already be within 0..11; WriteNoteName ensures this with
// PitchClassOf.
const char* PitchClassName(int32 pitchClass, bool flats, bool unicode) {
    if (unicode)
        return flats ? kUnicodeFlatNoteNames[pitchClass] : kUnicodeSharpNoteNames[pitchClass];
    return flats ? kFlatNoteNames[pitchClass] : kSharpNoteNames[pitchClass];
}

// With notation 0 a scale decides by its key signature; without a scale, 0 falls to the other
// branch and gives flats. Pitch 61 is then written as Db, while a scale named "Dorian" makes it
// C#.
char* WriteNoteName(int16 pitch, char* out, const Scale* scale, bool unicode) {
    if (out == nullptr)
        return out;
    const int32 notation = ModelSettings::ChordNotation();
    bool flats;
    if (scale != nullptr && notation == 0)
        flats = scale->UsesFlats() == 1;
    else
        flats = notation != 1;
    const bool useUnicode = unicode && ModelSettings::UseUtf8ForSharpFlat();
    const char* text = PitchClassName(PitchClassOf(pitch), flats, useUnicode);
    std::strncpy(out, text, size_t(Scale::kNoteNameSize - 1));
    // Needed for four-byte names, which fill the strncpy limit and leave no terminator behind.
    out[Scale::kNoteNameSize - 1] = '\0';
    return out;
}

// Works on a copy because the source is const and rendering fills in the chord's own pitches. A
// chord that renders to no pitches counts as contained.
bool Scale::ContainsChord(const Chord& source) const {
    Chord copy(source);
    copy.Render(this);
    for (int32 i = 0; i < copy.pitchcount; ++i) {
        if (!ContainsPitchClass(copy.pitches[i]))
            return false;
    }
    return true;
}
