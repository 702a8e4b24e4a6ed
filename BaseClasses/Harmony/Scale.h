#pragma once
// Scale: the key against which scale-relative notes, scale-degree chords and the accidentals of note
// names are resolved. A base pitch class, up to twelve intervals and a name, preceded by a whole Chord:
// the chord an "Auto" scale was derived from. A plain value record, copied member by member.
//
// Source files of this class: Scale.cpp (record, membership, accidentals, name lists), ScaleDegrees.cpp
// (degrees, steps, triads, the "Auto" scale), ScaleChunk.cpp (the 'scal' chunk).

#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxBuffer;

class Scale {
public:
    static constexpr int32 kNameSize = 128;
    static constexpr int32 kMaxIntervals = 12;
    static constexpr int32 kReadableNameSize = 64;
    static constexpr int32 kPoolFree = -10000;
    static constexpr int32 kPoolInUse = 0;
    static constexpr uint32 kChunkId = FourCC("scal");
    static constexpr int32 kChunkVersion = 2;
    // A note name is at most four bytes ("C#", "Db", or a letter and a three-byte Unicode sign).
    static constexpr int32 kNoteNameSize = 5;

    // The seven-note tables through which scales of nine or more notes that hold a whole major or
    // natural-minor scale are read.
    static constexpr int16 kMajorTable[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int16 kMinorTable[7] = {0, 2, 3, 5, 7, 8, 10};

    // `DiatonicKind`
    static constexpr int32 kOwnIntervals = 0;
    static constexpr int32 kReadAsMajor = 1;
    static constexpr int32 kReadAsMinor = 2;

    // `TriadOnDegree` bits
    static constexpr int32 kMajorTriad = 1;
    static constexpr int32 kMinorTriad = 2;
    static constexpr int32 kDiminishedTriad = 4;
    static constexpr int32 kAugmentedTriad = 8;

    // A read-only list of texts; the name-list accessors return the same list every time.
    struct NameList {
        const char* const* texts;
        int32 count;
        int32 CountItems() const { return count; }
        // Null outside 0..count-1.
        const char* ItemAt(int32 index) const { return index >= 0 && index < count ? texts[index] : nullptr; }
    };

    Scale();
    // "Major" and "tmp" take their built-in intervals whatever is passed; more than 12 intervals keep 12.
    Scale(const char* scaleName, int32 intervalCount, const int16* intervalList);
    // The library scale of a mode (0 Major .. 6 Locrian, clamped), or "Major" when the library lacks it.
    explicit Scale(int32 mode);
    Scale(const Scale&) = default;
    Scale& operator=(const Scale&) = default;
    ~Scale() = default;

    int16 Base() const { return base; }
    void SetBase(int16 newBase) { base = newBase; }
    // Copies the library scale of that name and sets the base (in both cases); 0 found, -1 not.
    int32 SetByName(const char* scaleName, int16 newBase);
    bool IsUsable() const { return HasNotes() && enabled; }
    bool HasNotes() const { return name[0] != '\0' && count != 0; }
    bool IsHeptatonic() const { return count == 7; }
    // The interval count held within 0..kMaxIntervals, whatever a damaged record stored.
    int32 UsedIntervalCount() const {
        return count < 0 ? 0 : (count > kMaxIntervals ? kMaxIntervals : count);
    }
    // Same base and intervals; names are not compared.
    bool IsSame(const Scale& other) const;

    // Membership. A pitch's class is taken as (pitch + 120) mod 12, an interval's likewise.
    bool ContainsPitchClass(int16 pitch) const;
    bool ContainsInterval(int16 interval) const;
    // Renders a copy of the chord through this scale; true when every rendered pitch is a scale note.
    bool ContainsChord(const Chord& chord) const;
    bool ContainsChordNotes(const Chord& chord) const { return ContainsChord(chord); }

    // Accidentals and names: 0 sharps, 1 flats, -1 for names without a key signature.
    int32 UsesFlats() const;
    int32 SortKey() const;
    int32 ModeIndex() const;

    static const NameList& SharpNoteNames();
    static const NameList& SharpFlatNoteNames();
    static const NameList& UnicodeSharpNoteNames();
    static const NameList& UnicodeFlatNoteNames();
    static const NameList& RomanNumerals();
    static const NameList& ModeNamesWithAliases();
    static const NameList& ModeNames();

    // Degrees, steps and triads. A degree is an index into `intervals`.
    int32 DiatonicKind() const;
    // Semitones above `base` of a degree, read through the diatonic tables for kinds 1 and 2 (a degree
    // past the table continues an octave higher); an own-interval degree is clamped into the scale.
    // 0 for a scale without notes.
    int32 DegreeInterval(int32 degreeIndex) const;
    // The degree of the pitch, -1 when none. With an alteration output an out-of-scale pitch is placed on
    // a neighbouring degree with its alteration in semitones.
    int32 DegreeOf(int16 pitch, int32* alteration) const;
    int32 NearestDegree(int16 pitch, int8* alteration, int8* octaveOut) const;
    // Signed count of scale steps from a to b; false when check is set and b is no scale note.
    bool StepsBetween(int16 a, int16 b, int8* steps, bool check) const;
    // The pitch class of a degree plus semitones (negative sums give negative results); -1 for a degree
    // past the scale when strict, or for a scale without notes.
    int32 PitchClassAtDegree(int32 degreeIndex, int32 semitones, bool strict) const;
    bool IsScaleNoteAtDegree(int16 degreeIndex, int32 semitones) const;
    int16 TransposeByDegrees(int16 pitch, int32 steps) const;
    int32 TriadOnDegree(int32 degreeIndex) const;
    // One byte per scale note: 0 major, 1 minor, 2 diminished, 3 anything else.
    void DegreeTriadKinds(uint8* kinds) const;
    // 0 major, 1 minor, -1 neither.
    int32 TonicTriadKind() const;
    void TonicChord(Chord& out) const;
    // Makes this scale the major or minor key of a root-position triad; any other chord only empties the
    // chord part's name.
    void SetFromChord(const Chord& source);

    // The 'scal' chunk: 0, or -1 for a buffer that holds no readable 'scal' chunk at its offset.
    int32 WriteChunk(CxBuffer& buffer) const;
    int32 ReadChunk(CxBuffer& buffer);

    // Names and symbols (ChordNames.cpp).
    // Rebuilds `readableName` (D Dorian; Auto (C Major) for a scale made from a chord) and returns it.
    const char* ReadableName();
    CxString ReadableNameString();
    // The note names joined by ", "; the names of pitch classes the chord's rendered notes hold are put
    // between the two markers.
    CxString& NoteListText(CxString& out, const Chord* chord, const char* before, const char* after) const;
    // Debug text; rebuilds `readableName`.
    CxString Dump();

    // What IsUsable reads comes first, so that asking a chord section for its scale reads one cache line
    // of a scale it does not set (the track update asks every section of a song).
    int16 base;
    int32 count;
    bool enabled;
    char name[kNameSize];
    int16 intervals[kMaxIntervals];
    char readableName[kReadableNameSize];
    int32 poolMark;
    Chord chord;
};

// Writes the name of the pitch's class into out (at least Scale::kNoteNameSize bytes) and returns out.
// Sharps or flats by the setting chord_notation and, when it is 0, by the scale's key signature.
char* WriteNoteName(int16 pitch, char* out, const Scale* scale, bool unicode);
// The name of pitch class 0..11 from the sharp or flat table, with the Unicode signs when unicode is set
// (the caller has already weighed the setting use_utf8_for_sharp_flat).
const char* PitchClassName(int32 pitchClass, bool flats, bool unicode);
