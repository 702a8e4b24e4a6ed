#pragma once
// ChordDB: the library of chord types. Each record owns one heap Chord (name, aliases, intervals above
// the root, kind); chord text parsing and naming reach it through the ChordLibrary interface, which it
// implements. Files are "*.qvCHRD" text files of one record per line; records added at run time go to
// "UserChords.qvCHRD" in the library folder and are written at once.
//
// Record lines are untrusted: a name or alias list of Chord::kNameSize bytes or more, or more than
// Chord::kMaxNotes notes, drops the record.

#include "BaseClasses/Harmony/ChordLibrary.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/RecordMenu.h"

#include <vector>

class Chord;
class UserDefinedChords;

class ChordDB : public Database2, public ChordLibrary {
public:
    explicit ChordDB(const char* folder);
    ~ChordDB() override;

    int32 ReadRecord(Record2* record, PropertyList* line) override;
    void WriteRecord(Record2* record, PropertyList* out) override;
    void WriteHeader(PropertyList* out) override;
    void DeleteObject(Record2* record) override;
    bool ColumnValue(Record2* record, const char* key, char* out, int32 outSize) override;
    void RecordsChanged() override;

    // ChordLibrary.
    const Chord* ChordAt(int32 index) const override;
    // 0 found (out may be null, which only tests), -1 for a null or unknown name (out untouched).
    int32 GetChord(const char* name, Chord& out) const override;
    int32 GetChord(const char* name, Chord* out) const;
    int32 GetChordInGroup(const char* name, const char* group, Chord* out) const;
    // Re-roots the library chords in place (they keep the root last given) and appends copies of those
    // inside the scale; chords of scale degrees are skipped.
    void ListChordsInScale(const Scale& scale, int16 root, CxOwningList<Chord>& out) const override;
    // The same over the roots 0 to 11 of every chord (roots innermost), chords of scale degrees
    // included; a null scale keeps them all. The library chords are left on root 11.
    void ListChordsInScaleAllRoots(const Scale* scale, CxOwningList<Chord>& out) const;
    // Each chord rooted so that its top note falls on the pitch (pitch - last interval + first interval),
    // chords of scale degrees included; a null scale keeps them all.
    void ListChordsByTopNote(const Scale* scale, int16 pitch, CxOwningList<Chord>& out) const;

    // What the chord menus list (RecordMenu's modes), the selected name marked.
    std::vector<RecordMenuEntry> ChordMenuEntries(int32 mode, const char* selected, bool withMessage) const;
    std::vector<RecordMenuEntry> GroupMenuEntries(const char* prefix, const char* selected) const;
    // The group menus of the chords inside the scale on that root (the library chords are re-rooted in
    // place); with showAll the others too, labelled with " (!)".
    std::vector<RecordMenuEntry> ScaleGroupMenuEntries(const char* prefix, const char* selected,
                                                       const Scale& scale, int16 root, bool showAll) const;

    // Takes the heap chord, places it in the default file with the group and writes the file at once.
    Record2* AddRecord(Chord* chord, const char* group);

    // Chord recognition over this library: 0 with the chord in out, -1 (out untouched) when no record fits.
    using ChordLibrary::FindByIntervals;
    int32 FindByIntervals(const uint8* notes, int32 count, Chord& out, bool byPitchClass) const override;
    // A chord for any note set: the library's when it knows the notes, else a new one named in the naming
    // scheme, which with add (and two notes or more) becomes a record of "User Defined", saved at once.
    void AddUserChord(const uint8* keyStates, Chord& out, bool add, bool keepOctave, bool byPitchClass);
    void AddUserChordFromPitches(uint8* pitches, int32 count, Chord& out, bool add, bool keepOctave,
                                 bool byPitchClass) override;
    // The common naming form, as the chord builders call it: a note set this library lacks is named in
    // the naming scheme (as a played one is) and never added.
    void AddUserDefinedChord(const Chord& source, Chord& target) const override;
    void AddUserDefinedChord(const Chord& chord, Chord& out, bool add, bool keepOctave, bool byPitchClass);

    // The naming scheme of user-defined chords (0..4), copied from the preferences after start-up.
    int32 naming_mode = 0;

private:
    UserDefinedChords UserChords();
    // Walks the records in order up to the first without a chord; for each chord, re-roots it in place
    // at every root the callable gives and appends a copy when the scale (if any) contains it.
    template <typename TRoots>
    void ListChords(const Scale* scale, bool skipRelative, CxOwningList<Chord>& out, TRoots roots) const;
};
