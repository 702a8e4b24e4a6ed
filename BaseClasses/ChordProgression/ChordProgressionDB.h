#pragma once
// ChordProgressionDB: the library of chord progressions, one record per line of its ".qvCHPR" files:
// "name" (the value "*" asks for a name made from the chords), "chords" (one symbol per chord, or one
// value with all of them joined by " - "; a voicing in square brackets after a symbol) and "lengths" (ticks
// per chord, absent when the chords have none). Each record's object is its ChordProgression. Library
// files are untrusted: a record reads at most 4096 chords.

#include "BaseClasses/Libraries/Database2.h"

class ChordProgression;

class ChordProgressionDB : public Database2 {
public:
    static constexpr const char* kExtension = "qvCHPR";

    // Loads every "*.qvCHPR" file of the folder.
    explicit ChordProgressionDB(const char* folder);
    // Writes modified records, then deletes every progression.
    ~ChordProgressionDB() override;

    int32 ReadRecord(Record2* record, PropertyList* line) override;
    void WriteRecord(Record2* record, PropertyList* out) override;
    void WriteHeader(PropertyList* out) override;
    void DeleteObject(Record2* record) override;
    // "progkind", "chordcount", "length", "namewithlength", "complexity" and "chordlist".
    bool ColumnValue(Record2* record, const char* key, char* out, int32 outSize) override;

    // -1 when the name is not in the group; otherwise 0, and target (when given) takes the record's name
    // and chords.
    int32 FindProgression(const char* progressionName, const char* group, ChordProgression* target) const;
    // Adds the progression (taken over) as a new record of the group and writes the library.
    // keepOlder adds a second record where one of the same name is in the group; else it is replaced.
    void AddRecord(ChordProgression* progression, const char* group, bool keepOlder = false);
    // Like AddRecord, except that a record of the progression's name in the group takes the progression
    // in its place (its file is written again) instead of a second record of that name appearing.
    void StoreProgression(ChordProgression* progression, const char* group);
};

// The kind of a progression for the browsers: "0" without chords, "4" when it is written with note
// names, else "1" major or "2" minor by its first tonic (then dominant) triad.
const char* ProgressionKind(const ChordProgression& progression);
