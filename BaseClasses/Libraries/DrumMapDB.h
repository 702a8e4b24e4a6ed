#pragma once
// The library of drum maps (DrumMap.h), DrumMapDB, of one ".qvDRUM" file per map (one note per line: name,
// note, show), and the data of the drum map chooser and of a percussion row's note menu.

#include <string>
#include <vector>

#include "BaseClasses/Core/DrumMap.h"
#include "BaseClasses/Libraries/Database2.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxBuffer;

// One entry of a drum map menu: a separator, or an item with its label, its value (the drum map of a
// chooser item, the note or note code a note item stores) and its marks.
struct DrumMenuEntry {
    bool separator = false;
    std::string label;
    DrumMap* map = nullptr;
    int32 value = 0;
    bool marked = false;
    bool enabled = true;
};

class DrumMapDB : public Database2 {
public:
    static constexpr const char* kExtension = "qvDRUM";
    static constexpr const char* kGeneralMidiMap = "GeneralMIDI";
    static constexpr int32 kFirstPercussionNote = 35;
    static constexpr int32 kLastPercussionNote = 81;

    // Loads every "*.qvDRUM" file in and below the folder, one drum map per file.
    explicit DrumMapDB(const char* folder);
    ~DrumMapDB() override;

    // Reads the record's file itself: -1 when it cannot be read or holds no note.
    int32 ReadRecord(Record2* record, PropertyList* line) override;
    void DeleteObject(Record2* record) override;

    // The drum map of that name (ignoring case), or null.
    DrumMap* FindDrumMap(const char* name) const;

    // The drum map chooser: one item per map, the current one marked; "None found" (disabled, marked)
    // for an empty library.
    std::vector<DrumMenuEntry> DrumMapMenuEntries(const char* current) const;
    // The note menu of a percussion row whose note field holds rowNote: the map's notes, or without one
    // the 128 MIDI notes with General MIDI names; then, when asked, the chord note codes.
    static std::vector<DrumMenuEntry> NoteMenuEntries(const DrumMap* map, int32 rowNote, bool withChordNotes,
                                                      bool showNumbers);
};

// The General MIDI percussion name of notes 35 to 81, else null.
const char* GeneralMidiPercussionName(int32 note);
