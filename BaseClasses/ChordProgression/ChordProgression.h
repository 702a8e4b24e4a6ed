#pragma once
// ChordProgression: a named list of chords in playing order, each carrying its own length in ticks (0:
// none of its own). The progression library stores them, generation from rule sets makes them, and the
// master track receives them through AssignProgression and AssignProgressionToLines.
//
// A progression owns its chords: every chord that enters is a deep copy (Chord::ChordCopy), and every
// chord it drops is deleted. Callers keep the chords they pass in.
//
// Source files of this class: ChordProgression.cpp (record, texts), ChordProgressionAssign.cpp (placing a
// progression on the master track's fragments), BorrowedChords.cpp (BorrowChords).

#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxBuffer;
class CxMessage;
class Scale;
class SongFragment;

using ChordList = CxOwningList<Chord>;
class ChordProgression;
// A list of progressions; the composition's list owns its items (ownsItems set by the song).
using ProgressionList = CxOwningList<ChordProgression>;

class ChordProgression {
public:
    // A chord without a length of its own spans this many ticks in ChordIndexAt.
    static constexpr int32 kDefaultSpan = 512;

    ChordProgression();
    ~ChordProgression() = default;
    ChordProgression(const ChordProgression&) = delete;
    ChordProgression& operator=(const ChordProgression&) = delete;

    // A new progression with the source's name and copies of its chords; null gives an empty one.
    static ChordProgression* CopyFrom(const ChordProgression* source);
    // Replaces name and chords by copies of the source's. With keepLengths the copy at index i takes the
    // length the old chord at min(i, n - 1) had (0 when there were none). A null source leaves the name
    // and empties the chords.
    void Assign(const ChordProgression* source, bool keepLengths);
    void Clear();
    const char* GetName() const { return name.Text(); }
    // Null changes nothing.
    void SetName(const char* text);
    void AddChord(const Chord& chord);
    // Out of range changes nothing.
    void RemoveChordAt(int32 index);
    // Null out of range.
    Chord* ChordAt(int32 index) const { return chords.ItemAt(index); }
    int32 CountChords() const { return chords.CountItems(); }
    int32 TotalLength() const;
    // The chord whose span holds the tick (a chord without length spans kDefaultSpan); -1 when none.
    int32 ChordIndexAt(int32 tick) const;
    // Degree chords become pitch-class chords of the scale.
    void ResolveDegrees(const Scale* scale);
    // The chord symbols joined by " - ".
    const char* FormatChordList(CxString& target) const;
    CxString FormatChordLabels() const;

    // The 'cprg' chunk (ChordProgressionChunk.cpp). At most kMaxStoredChords chords are written, the
    // most a reader takes, so everything written reads back. A read that fails leaves the chords
    // emptied (and the name replaced once it was read); the buffer's offset moves past the chunk only on
    // success.
    static constexpr int32 kChunkVersion = 1;
    static constexpr int32 kMaxStoredChords = 256;
    int32 WriteChunk(CxBuffer& buffer) const;
    int32 ReadChunk(CxBuffer& buffer);
    // A progression carried in a message field, by value (its chunk as a buffer, as the chord palette's
    // drags send it) or by pointer (as the library browsers' drags send it): a copy either way; false when
    // the field is missing or holds no whole progression.
    static bool FindInMessage(const CxMessage& message, const char* field, ChordProgression& out);

    // Replaces up to requested randomly chosen chords whose degree bit is set in the mask by chords
    // borrowed from the scale's parallel modes; returns how many were replaced.
    int32 BorrowChords(int32 requested, int32 degreeMask, const Scale* scale);

    CxString name;
    ChordList chords;
};

// Placing progressions on the master track (ChordProgressionAssign.cpp). Messages for the user go to the
// notifier; without one they are written to the error output.
using ProgressionNotifier = void (*)(const char* title, const char* text, void* cookie);
void SetProgressionNotifier(ProgressionNotifier notifier, void* cookie);

// Writes the chords into the fragment: beats below 0 puts them on its chord sections; otherwise, when the
// chords carry lengths and ignoreLengths is clear, the song places them with their lengths; otherwise the
// fragment's children become new sections over beats (0: the fragment's length) by consonance.
void AssignProgression(const ChordProgression* progression, SongFragment* fragment, int32 beats,
                       bool ignoreLengths);
// Divides the chords among the part's lines that are not references (copyWhole: every such line gets all).
void AssignProgressionToLines(const ChordProgression* progression, SongFragment* part, int32 beats,
                              bool copyWhole);
// The index of a chord with the lowest (highest) weight not above 100 (not below -100), ties drawn at
// random; the chosen weight is marked so it takes no further part. 0 when none qualifies.
int32 PickLeastConsonant(float* weights, int32 n);
int32 PickMostConsonant(float* weights, int32 n);
