#pragma once
// What the harmony model asks of the chord library: its chords by index and by name, and the chords that
// fit a scale. The library proper implements it; tests install a MemoryChordLibrary. One process-wide
// instance is reached through Current(); without one every lookup fails.

#include "CORVEX/UtilityKit/CxTypes.h"

class Chord;
class Scale;
template <typename TItem> class CxOwningList;

class ChordLibrary {
public:
    virtual ~ChordLibrary() = default;

    // The chord of the record at that index (octave unset, consonance computed); null past the last.
    virtual const Chord* ChordAt(int32 index) const = 0;
    // Copies the chord of that name into out; 0 found, -1 not found or no name (out unchanged).
    virtual int32 GetChord(const char* name, Chord& out) const;
    // Appends to out a new Chord for each library chord that the scale contains when rooted at root; the
    // list is made to own its items, so the copies go with it.
    virtual void ListChordsInScale(const Scale& scale, int16 root, CxOwningList<Chord>& out) const;
    // Names target by the note set of source (root, root alteration and intervals): the library chord with
    // those intervals above the lowest note gives its name, short name and intervals, with the root moved to
    // the lowest note. A note set the library lacks keeps its intervals above the lowest note, gets a name
    // that lists them and loses its bass. The octave is cleared either way. Source and target may be one.
    virtual void AddUserDefinedChord(const Chord& source, Chord& target) const;
    // Names out by the played pitches (lowest first, at most the chord's notes); with add, a note set the
    // library lacks becomes a chord of its own, kept in the library. This form only names, as
    // AddUserDefinedChord does, and adds nothing.
    virtual void AddUserChordFromPitches(uint8* pitches, int32 count, Chord& out, bool add, bool keepOctave,
                                         bool byPitchClass);
    // Appends a copy of every chord of scale degrees, in library order, neither re-rooted nor filtered.
    void ListRelativeChords(CxOwningList<Chord>& out) const;
    // The first plain keyboard chord whose intervals are exactly the given ascending list; null when none.
    const Chord* FindByIntervals(const int16* intervals, int32 count) const;
    // The library chord the played notes (lowest first) make, rooted on the lowest note: 0, or -1 when none.
    // This form knows exact intervals only; a library that recognises inversions and doublings by pitch
    // class (byPitchClass) does so in its own.
    virtual int32 FindByIntervals(const uint8* notes, int32 count, Chord& out, bool byPitchClass) const;

    static ChordLibrary* Current();
    static void SetCurrent(ChordLibrary* library);
    // A count that moves whenever the current library is replaced or a library's chords change (one
    // added, removed, edited or moved in the order): what is worked out from the library's chords holds
    // while the count stays. Libraries call NoteChange after every such change.
    static uint64 Revision();
    static void NoteChange();

    // Installs a library for the guard's lifetime and puts the previous one back afterwards.
    class Scoped {
    public:
        explicit Scoped(ChordLibrary* library) : previous_(Current()) { SetCurrent(library); }
        ~Scoped() { SetCurrent(previous_); }
        Scoped(const Scoped&) = delete;
        Scoped& operator=(const Scoped&) = delete;

    private:
        ChordLibrary* previous_;
    };
};
