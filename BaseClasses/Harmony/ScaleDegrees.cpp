/*
 * Converts between pitches, scale degrees and semitone intervals, and derives triads from a scale
 * or a scale from a triad. DiatonicKind decides whether a large scale is read through a seven-note
 * table; DegreeInterval and the altered form of DegreeOf follow that reading, while stepping,
 * transposing and triad tests use the scale's own intervals. TonicChord and SetFromChord go
 * between scales and chords, asking the current libraries first and falling back to built-in
 * notes. Only SetFromChord changes the scale.
 */
#include "BaseClasses/Harmony/PitchMath.h"
#include "BaseClasses/Harmony/Scale.h"

#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <cstring>

namespace {

using PitchMath::ClampToInt8;
using PitchMath::FloorDiv;
using PitchMath::FloorMod;
using PitchMath::PitchClassOf;

// The degree's table interval plus the alteration gives the distance from the base that indexes
// the entry: in the major reading, entry 10 is degree 6 with -1, and 11 - 1 = 10.
struct DegreeAndAlteration {
    int8 degree;
    int8 alteration;
};

// Large scales that hold a whole major or natural-minor scale name every pitch class through it.
constexpr DegreeAndAlteration kMajorReading[12] = {{0, 0},  {1, -1}, {1, 0},  {2, -1}, {2, 0},  {3, 0},
                                                   {4, -1}, {4, 0},  {5, -1}, {5, 0},  {6, -1}, {6, 0}};
// Distance 11 is the raised seventh, 10 + 1, rather than a lowered tonic.
constexpr DegreeAndAlteration kMinorReading[12] = {{0, 0},  {1, -1}, {1, 0}, {2, 0},  {3, -1}, {3, 0},
                                                   {4, -1}, {4, 0},  {5, 0}, {6, -1}, {6, 0},  {6, 1}};

// Seven-note scales: the degree a pitch outside the scale is named after, by its distance from the tonic,
// the same in every key (a lowered seventh is bVII in major, a leading tone #VII in minor).
constexpr int8 kDegreeByDistance[12] = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};

} // namespace

// Major is tested first, so the chromatic scale, which holds both tables, is read as major. Scales
// of up to eight notes keep their own intervals even if they contain a whole major scale.
int32 Scale::DiatonicKind() const {
    if (count < 9)
        return kOwnIntervals;
    auto holdsAll = [this](const int16(&table)[7]) {
        for (int16 interval : table) {
            if (!ContainsInterval(interval))
                return false;
        }
        return true;
    };
    if (holdsAll(kMajorTable))
        return kReadAsMajor;
    if (holdsAll(kMinorTable))
        return kReadAsMinor;
    return kOwnIntervals;
}

int32 Scale::DegreeInterval(int32 degreeIndex) const {
    const int32 n = UsedIntervalCount();
    if (n <= 0)
        return 0;
    if (degreeIndex < 0)
        degreeIndex = 0;
    const int32 kind = DiatonicKind();
    if (kind != kOwnIntervals) {
        const int16* table = kind == kReadAsMajor ? kMajorTable : kMinorTable;
        // Degree 8 in a major reading gives table[1] + 12 = 14. In an ordinary seven-note scale
        // the same degree is clamped to the last one below.
        return table[degreeIndex % 7] + 12 * (degreeIndex / 7);
    }
    if (degreeIndex >= n)
        degreeIndex = n - 1;
    return intervals[degreeIndex];
}

// The two forms can number degrees differently. In a chromatic scale on base 0, pitch 67 is degree
// 7 without an alteration output, an index into the intervals, but degree 4 with one, an index
// into the major table.
int32 Scale::DegreeOf(int16 pitch, int32* alteration) const {
    int32 exact = -1;
    for (int32 i = 0; i < count && i < kMaxIntervals; ++i) {
        if (PitchClassOf(int32(base) + intervals[i]) == PitchClassOf(pitch)) {
            exact = i;
            break;
        }
    }
    if (alteration == nullptr)
        return exact;

    // Must precede the use of the exact match, whose index counts the scale's own intervals and
    // not the table's degrees.
    const int32 kind = DiatonicKind();
    if (kind != kOwnIntervals) {
        const DegreeAndAlteration& entry =
            (kind == kReadAsMajor ? kMajorReading : kMinorReading)[PitchClassOf(int32(pitch) - base)];
        *alteration = entry.alteration;
        return entry.degree;
    }

    *alteration = 0;
    if (exact >= 0)
        return exact;

    // The degree comes from the distance, the alteration from the scale's own interval there. On
    // base 0, pitch 70 has distance 10 and degree 6: major holds 11 there, giving -1, while
    // natural minor holds 10 and already matched above.
    if (count == 7) {
        const int32 distance = PitchClassOf(int32(pitch) - base);
        const int32 degreeIndex = kDegreeByDistance[distance];
        int32 altered = distance - PitchClassOf(intervals[degreeIndex]);
        // Folds the difference to the short way round the octave: distance 11 against an interval
        // of class 0 gives 11, which becomes -1.
        if (altered > 6)
            altered -= 12;
        if (altered < -6)
            altered += 12;
        *alteration = altered;
        return degreeIndex;
    }

    // Other sizes: read the pitch as the key signature would, sharp in sharp keys, flat otherwise.
    const int32 direction = UsesFlats() == 0 ? 1 : -1;
    // The recursive call passes null to get plain membership and so goes no deeper. With intervals
    // 0, 2, 4, 7, 9 on base 0 and no key signature, pitch 66 finds 67 one step up: degree 3,
    // alteration -1.
    for (int32 step = 1; step <= 3; ++step) {
        const int32 found = DegreeOf(int16(pitch - step * direction), nullptr);
        if (found >= 0) {
            *alteration = step * direction;
            return found;
        }
    }
    return -1;
}

// An exact pitch class returns at once, even after a near miss was recorded; otherwise the closest
// note wins. Octaves count from the scale laid out at base + 60. A scale without notes returns -1
// and writes zeros to the outputs given.
int32 Scale::NearestDegree(int16 pitch, int8* alteration, int8* octaveOut) const {
    int32 best = -1;
    int32 bestDistance = 1000;
    int32 bestAlteration = 0;
    int32 bestOctave = 0;
    for (int32 i = 0; i < count && i < kMaxIntervals; ++i) {
        const int32 note = int32(base) + intervals[i] + 60;
        if (PitchClassOf(note) == PitchClassOf(pitch)) {
            if (alteration != nullptr)
                *alteration = 0;
            if (octaveOut != nullptr)
                *octaveOut = ClampToInt8((int32(pitch) - note) / 12);
            return i;
        }
        int32 moved = pitch;
        int32 octaves = 0;
        // The two loops bring the pitch within note - 6 to note + 5, counting the octaves removed,
        // so the comparison sees only the distance inside one octave.
        while (moved > note + 5) {
            moved -= 12;
            ++octaves;
        }
        while (moved < note - 6) {
            moved += 12;
            --octaves;
        }
        const int32 altered = moved - note;
        const int32 distance = altered < 0 ? -altered : altered;
        // On equal distances a raised note replaces a lowered one. In natural minor on base 0,
        // pitch 71 first reads as the tonic with -1, then as degree 6 with +1, and the latter is
        // kept.
        if (distance < bestDistance || (distance == bestDistance && bestAlteration < 0 && altered > 0)) {
            best = i;
            bestDistance = distance;
            bestAlteration = altered;
            bestOctave = octaves;
        }
    }
    bestOctave += bestAlteration / 12;
    bestAlteration %= 12;
    if (alteration != nullptr)
        *alteration = ClampToInt8(bestAlteration);
    if (octaveOut != nullptr)
        *octaveOut = ClampToInt8(bestOctave);
    return best;
}

// Whole octaves are counted as count steps each, then the remainder is walked by semitone, leaving
// out the start and including the end. In C major 60 to 74 takes 7 for the octave and 1 for the
// walk from 72, making 8; 67 to 60 gives -4. The output stays untouched when the check fails.
bool Scale::StepsBetween(int16 a, int16 b, int8* steps, bool check) const {
    if (check && !ContainsPitchClass(b))
        return false;
    int32 result = 0;
    int32 from = a;
    const int32 to = b;
    if (from > to) {
        while (from >= to + 12) {
            from -= 12;
            result -= count;
        }
        for (int32 p = from - 1; p >= to && p >= 0; --p) {
            if (ContainsPitchClass(int16(p)))
                --result;
        }
    } else if (from < to) {
        while (from <= to - 12) {
            from += 12;
            result += count;
        }
        for (int32 p = from + 1; p <= to && p <= 127; ++p) {
            if (ContainsPitchClass(int16(p)))
                ++result;
        }
    }
    if (steps != nullptr)
        *steps = ClampToInt8(result);
    return true;
}

// Without strict, a degree past the end is read as the last one. In a major scale on base 7,
// degree 6 with 0 semitones sums to 18 and gives 6.
int32 Scale::PitchClassAtDegree(int32 degreeIndex, int32 semitones, bool strict) const {
    const int32 n = UsedIntervalCount();
    if (degreeIndex < 0)
        degreeIndex = 0;
    if (degreeIndex >= n) {
        if (strict || n <= 0)
            return -1;
        degreeIndex = n - 1;
    }
    const int16 sum = int16(int32(base) + DegreeInterval(degreeIndex) + semitones);
    return sum % 12;
}

bool Scale::IsScaleNoteAtDegree(int16 degreeIndex, int32 semitones) const {
    if (degreeIndex < 0)
        degreeIndex = 0;
    if (degreeIndex >= count)
        return false;
    const int32 pitchClass = PitchClassAtDegree(degreeIndex, semitones, true);
    return pitchClass >= 0 && ContainsPitchClass(int16(pitchClass));
}

// A pitch outside the scale is returned unchanged, since it has no degree to count from. Calling
// DegreeOf without an alteration output keeps the degrees within the count that FloorMod wraps by.
int16 Scale::TransposeByDegrees(int16 pitch, int32 steps) const {
    const int32 from = DegreeOf(pitch, nullptr);
    if (from < 0 || steps == 0 || count <= 0)
        return pitch;
    // FloorMod keeps downward steps in range: from degree 0, one step down in a seven-note scale
    // targets 6, so in C major 60 finds 59.
    const int32 target = FloorMod(from + steps, count);
    // The search starts beside the pitch so that a whole number of octaves of steps moves it.
    if (steps > 0) {
        for (int32 p = pitch + 1; p <= pitch + 23; ++p) {
            if (DegreeOf(int16(p), nullptr) == target)
                return int16(p);
        }
    } else {
        for (int32 p = pitch - 1; p >= pitch - 23; --p) {
            if (DegreeOf(int16(p), nullptr) == target)
                return int16(p);
        }
    }
    return pitch;
}

int32 Scale::TriadOnDegree(int32 degreeIndex) const {
    if (degreeIndex < 0 || degreeIndex >= count || degreeIndex >= kMaxIntervals)
        return 0;
    const int16 r = intervals[degreeIndex];
    // Third and fifth are counted from the degree's interval and may wrap past the octave. Degree
    // 6 of major has r = 11: 14 and 17 wrap to 2 and 5, both present, so the triad is diminished.
    auto holds = [this, r](int32 third, int32 fifth) {
        return ContainsInterval(r) && ContainsInterval(int16(r + third)) &&
               ContainsInterval(int16(r + fifth));
    };
    int32 bits = 0;
    if (holds(4, 7))
        bits |= kMajorTriad;
    if (holds(3, 7))
        bits |= kMinorTriad;
    // Diminished and augmented are tried only when no perfect-fifth triad fits. Major and minor
    // can both be set, as on each degree of the chromatic scale.
    if (bits == 0) {
        if (holds(3, 6))
            bits |= kDiminishedTriad;
        if (holds(4, 8))
            bits |= kAugmentedTriad;
    }
    return bits;
}

// The caller's array needs room for up to kMaxIntervals bytes. A degree that holds both a major
// and a minor triad is stored as major.
void Scale::DegreeTriadKinds(uint8* kinds) const {
    if (kinds == nullptr)
        return;
    for (int32 i = 0; i < count && i < kMaxIntervals; ++i) {
        const int32 bits = TriadOnDegree(i);
        if (bits & kMajorTriad)
            kinds[i] = 0;
        else if (bits & kMinorTriad)
            kinds[i] = 1;
        else if (bits & kDiminishedTriad)
            kinds[i] = 2;
        else
            kinds[i] = 3;
    }
}

// A scale with both thirds counts as major because that test comes first.
int32 Scale::TonicTriadKind() const {
    if (ContainsInterval(0) && ContainsInterval(4) && ContainsInterval(7))
        return 0;
    if (ContainsInterval(0) && ContainsInterval(3) && ContainsInterval(7))
        return 1;
    return -1;
}

namespace {

// The library's chord of that name, or the built-in triad when the library lacks it.
Chord LibraryTriad(const char* chordName, bool minor) {
    Chord chord;
    const ChordLibrary* library = ChordLibrary::Current();
    if (library != nullptr && library->GetChord(chordName, chord) == kCxOk)
        return chord;
    const int16 notes[3] = {0, int16(minor ? 3 : 4), 7};
    // Replaces the whole chord, including anything the failed lookup may have left in it.
    chord = Chord::ChordFromNotes(chordName, 3, notes, Chord::kKeyboardChord, Chord::kNoBass, false);
    std::strncpy(chord.shortname, minor ? "m,min" : ",M,Maj", sizeof(chord.shortname) - 1);
    return chord;
}

} // namespace

// Tries the plain tonic triad, then the first library chord that fits the scale on its base, and
// finally a major triad.
void Scale::TonicChord(Chord& out) const {
    const int32 tonic = TonicTriadKind();
    if (tonic == 0 || tonic == 1) {
        out = LibraryTriad(tonic == 0 ? "Major" : "Minor", tonic == 1);
        out.SetRoot(base);
        return;
    }
    const ChordLibrary* library = ChordLibrary::Current();
    if (library != nullptr) {
        CxOwningList<Chord> fitting;
        library->ListChordsInScale(*this, base, fitting);
        if (fitting.CountItems() > 0) {
            // Copied by value because the list is local and ends with this block.
            out = *fitting.ItemAt(0);
            out.SetRoot(base);
            return;
        }
    }
    // This last resort has root 0, whatever the scale's base is.
    out = LibraryTriad("Major", false);
    out.SetRoot(0);
}

void Scale::SetFromChord(const Chord& source) {
    // Only the first three notes are examined, so a chord of 0, 4, 7, 10 also passes and gives a
    // major key.
    const bool triad = source.notecount >= 3 && source.notes[0] == 0 &&
                       (source.notes[1] == 3 || source.notes[1] == 4) && source.notes[2] == 7;
    if (!triad) {
        chord.name[0] = '\0';
        return;
    }
    const bool minor = source.notes[1] == 3;
    chord = source;
    Scale key;
    const ScaleLibrary* library = ScaleLibrary::Current();
    if (library == nullptr || library->GetScale(minor ? "Minor" : "Major", key) != kCxOk)
        key = Scale(minor ? "Minor" : "Major", 7, minor ? kMinorTable : kMajorTable);
    // Only the count and intervals come from the key; the scale's own name and enabled flag keep
    // their values.
    count = key.count;
    std::memcpy(intervals, key.intervals, sizeof(intervals));
    base = source.base;
}
