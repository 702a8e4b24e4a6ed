#pragma once
// The library of named chord voicings (".qvVOIC" files): each record owns one voicing string, the name,
// "@" and one section of per-note octave offsets per chord size, separated by "$". A line holds "name"
// and one "inv" element per section.

#include "BaseClasses/Libraries/Database2.h"
#include "CORVEX/UtilityKit/CxString.h"

#include <string>
#include <vector>

class ChordVoicingDB : public Database2 {
public:
    static constexpr const char* kExtension = "qvVOIC";
    static constexpr const char* kHeaderTitle = "Chord Voicing/Inversion";
    static constexpr const char* kHeaderFormat =
        "format: name=<name>; inv=<inversion>.... where <inversion>: list "
        "of octave offsets for chord notes separated by ;";
    // More sections than any chord size needs are not read.
    static constexpr int32 kMaxSections = 64;

    // One entry of a voicing menu: the label, the whole voicing string, and whether it is the current one.
    struct MenuEntry {
        std::string label;
        std::string voicing;
        bool marked;
    };

    // Loads every "*.qvVOIC" file of the folder.
    explicit ChordVoicingDB(const char* folder);
    ~ChordVoicingDB() override;

    int32 ReadRecord(Record2* record, PropertyList* line) override;
    void WriteRecord(Record2* record, PropertyList* out) override;
    void WriteHeader(PropertyList* out) override;
    void DeleteObject(Record2* record) override;

    // Stores the voicing (the library takes it) in its own record of the group and writes it at once.
    void AddVoicing(CxString* voicing, const char* group);
    // The voicings with a section for that many notes (all of them for 0 or less), in library order, the
    // current one marked: what a voicing menu lists. Returns the number of records.
    int32 CollectMenuEntries(int32 noteCount, const CxString& current, std::vector<MenuEntry>& out) const;
};
