#pragma once
// ScaleDB: the library of named scales. Each record owns one heap Scale (name and up to twelve intervals,
// base 0); the harmony model reaches it through the ScaleLibrary interface, which it implements. Files
// are "*.qvSCAL" text files of one record per line; scales added at run time go to "UserScales.qvSCAL"
// in the library folder and are written at once.

#include "BaseClasses/Harmony/ScaleLibrary.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/RecordMenu.h"

#include <vector>

class Chord;
class ChordProgression;
class CxList;
class Scale;
template <typename TItem> class CxOwningList;

class ScaleDB : public Database2, public ScaleLibrary {
public:
    // autoScale adds the write-protected first record "Auto" (the major intervals), never saved.
    explicit ScaleDB(const char* folder, bool autoScale = false);
    ~ScaleDB() override;

    int32 ReadRecord(Record2* record, PropertyList* line) override;
    void WriteRecord(Record2* record, PropertyList* out) override;
    void WriteHeader(PropertyList* out) override;
    void DeleteObject(Record2* record) override;
    bool ColumnValue(Record2* record, const char* key, char* out, int32 outSize) override;

    // ScaleLibrary. FindScale's default here is one shared empty scale.
    const Scale* ScaleAt(int32 index) const override;
    const Scale* FindScale(const char* name, bool useDefault) const override;
    int32 GetScale(const char* name, Scale& out) const override;
    int32 GetScaleInGroup(const char* name, const char* group, Scale& out) const;
    // What the scale menus list (RecordMenu's modes), the selected name marked.
    std::vector<RecordMenuEntry> ScaleMenuEntries(int32 mode, const char* selected, bool withMessage) const;
    std::vector<RecordMenuEntry> GroupSubmenuEntries(const char* prefix, const char* selected) const;

    // The scale finders over this library (ScaleFinder holds what each one answers).
    void BestScaleForNotes(const int64* weights, Scale* out, const int32* basePriorities) const;
    void CandidateScalesForNotes(const int64* weights, CxOwningList<Scale>& out, const int32* basePriorities,
                                 uint32 mode) const;
    void BestMajorKeys(const int64* weights, Scale* first, Scale* second, Scale* third) const;
    void ScalesForChord(const Chord& chord, CxOwningList<Scale>& out, bool majorMinorOnly,
                        bool addNone) const;
    // The scales containing every chord of the progression; nothing happens without one or its chords.
    // Defined with the progressions (ChordProgression/ScaleDBProgressions.cpp).
    void FindMatchingScales(const ChordProgression* progression, CxOwningList<Scale>& out, uint32 flags,
                            bool addNone) const;
    // Deletes the scales of a list that does not own them, then empties it.
    static void FreeScaleList(CxList& list);

    // Takes the heap scale. A write-protected record is only appended; a writable one goes to the default
    // file with the group and the file is written at once.
    Record2* AddScale(Scale* scale, const char* group, bool writeProtected);
};
