#pragma once
// Chords for note sets the chord library lacks: the notes are first looked up (ChordRecognition); when
// nothing matches a new chord type is built from them and named in the user's naming scheme, and on
// request handed to the library to keep in its group "User Defined". Every note set gets a chord.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>

class Chord;
class ChordLibrary;

class UserDefinedChords {
public:
    // `namingMode` (the preference "new_chord_naming_convention")
    static constexpr int32 kNameNewChord = 0;
    static constexpr int32 kNameNotesWithOctave = 1;
    static constexpr int32 kNameNoteClasses = 2;
    static constexpr int32 kNameIntervals = 3;
    static constexpr int32 kNameSemitones = 4;
    static constexpr int32 kDefaultNamingMode = kNameIntervals;

    static constexpr const char* kGroup = "User Defined";
    // Notes taken from held keys; a chord holds no more.
    static constexpr int32 kMaxNotes = 32;
    static constexpr int32 kMaxNewChordNumber = 999;

    // Receives the library's copy of a chord to add (the library keeps it in kGroup and saves it at once).
    using AddChord = std::function<void(std::unique_ptr<Chord>)>;

    // The library is asked for lookups and for names already taken; addChord may be empty (nothing added).
    UserDefinedChords(const ChordLibrary& library, int32 namingMode, AddChord addChord);

    // Notes: the indices of the non-zero entries of 128 key states, ascending, at most 32.
    void AddUserChord(const uint8* keyStates, Chord& out, bool add, bool keepOctave, bool byPitchClass) const;
    // Notes: the caller's pitches, at most 32 taken; naming by intervals (modes 3 and 4) rewrites them in
    // place as intervals above the first.
    void AddUserChordFromPitches(uint8* pitches, int32 count, Chord& out, bool add, bool keepOctave,
                                 bool byPitchClass) const;
    // Notes: the low 8 bits of interval + root + root alteration of each note; chord may be out itself.
    void AddUserDefinedChord(const Chord& chord, Chord& out, bool add, bool keepOctave,
                             bool byPitchClass) const;

private:
    // False when the library knew the notes (nothing named or added).
    bool Build(const uint8* notes, int32 count, Chord& out, bool add, bool keepOctave, bool byPitchClass,
               bool keepBassWhenEmpty) const;
    // Whether a library chord has that name, ASCII case ignored.
    bool HasName(const char* name) const;
    void NameNewChord(Chord& out) const;

    const ChordLibrary& mLibrary;
    int32 mNamingMode;
    AddChord mAddChord;
};
