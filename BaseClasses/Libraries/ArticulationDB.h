#pragma once
// ArticulationDB: the MIDI controller sets and articulations of the ".qvCTRL" files. A controller set is
// a named list of controllers (a control-change number, or a status byte with its data byte count, and
// a default value), such as those of General MIDI or of one sound library. An articulation is a named
// way of playing, switched by a key-switch note and/or a controller value; articulations are grouped in
// articulation sets that belong to a controller set. The rest of the program keeps these choices as
// NameHash values of their names.
//
// The library's records are the articulations; controller sets, controllers and articulation sets live
// in three lists beside them. A "controllerset" line names the set every later line belongs to, across
// file boundaries too, until the next such line.

#include <string>
#include <vector>

#include "BaseClasses/Libraries/Database2.h"
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"

struct ControllerSet {
    CxString name;
    uint32 hash = 0;
};

struct ControllerDefinition {
    static constexpr uint8 kNone = 255;
    uint32 set_hash = 0;
    CxString name;
    uint8 number = kNone; // control change 0..127, or kNone for a status controller
    uint8 status = kNone; // status byte, or kNone for a control change
    uint8 byte_count = 1;
    int16 default_value = 0;
};

struct ArticulationSet {
    CxString name;
    uint32 hash = 0;
};

struct Articulation {
    // The packed switch: key-switch note (bits 24-31, 255 none), its velocity (16-23), controller
    // number (8-15, 255 none) and controller value (0-7).
    static constexpr uint32 kNoSwitch = 0xFFFFFFFFu;
    CxString name;
    uint32 controller_set_hash = 0;
    uint32 articulation_set_hash = 0;
    uint32 packed_switch = kNoSwitch;
};

// One entry of a controller or articulation menu: its label, whether it carries a message and the
// message's fields, and its marks.
struct ArticulationMenuEntry {
    std::string label;
    bool has_message = true;
    uint32 controller_set = 0;
    uint32 articulation_set = 0;
    int32 articulation = -1;
    uint32 artihash = 0;
    bool marked = false;
    bool enabled = true;
};

class ArticulationDB : public Database2 {
public:
    static constexpr const char* kExtension = "qvCTRL";
    static constexpr const char* kHeader = " Controller and articulation definitions";
    static constexpr int32 kMaxSetNameLength = 255;
    static constexpr uint32 kNoSet = 0xFFFFFFFFu;
    static constexpr uint8 kControlChangeStatus = 176;

    // Loads every "*.qvCTRL" file in and below the folder. A null folder loads nothing.
    explicit ArticulationDB(const char* folder);
    ~ArticulationDB() override;

    // 0 an articulation, -2 a controller set or controller line (or a line of neither kind), -1 an
    // articulation line without "articulation".
    int32 ReadRecord(Record2* record, PropertyList* line) override;
    // Writes the controller set line and its controllers before the file's first articulation and again
    // wherever the articulations of a file change their controller set, so the file reads back the same.
    void WriteRecord(Record2* record, PropertyList* out) override;
    void WriteHeader(PropertyList* out) override;
    void DeleteObject(Record2* record) override;

    // Lookups; the outs may be null. 1 when found, else 0.
    int32 GetController(int32 index, uint32 setHash, CxString* name, int32* number, int32* defaultValue,
                        int32* status, int32* byteCount) const;
    int32 FindControllerName(uint32 setHash, int32 number, int32 status, CxString* name) const;
    // The hash of the first set named "General MIDI" or "GeneralMIDI" (ignoring case), else kNoSet.
    uint32 FindGeneralMidiSet() const;
    int32 GetArticulationSet(int32 index, uint32 setHash, CxString* name, uint32* articulationSetHash) const;
    int32 GetArticulation(int32 index, uint32 setHash, uint32 articulationSetHash, CxString* name,
                          uint32* nameHash, uint32* packedSwitch) const;
    const char* FindArticulationName(uint32 setHash, uint32 articulationSetHash, uint32 nameHash) const;

    // What the three menus list, in order, with their selection.
    std::vector<ArticulationMenuEntry> ControllerSetMenuEntries(uint32 currentSet) const;
    std::vector<ArticulationMenuEntry> ArticulationSetMenuEntries(uint32 setHash,
                                                                  uint32 currentArticulationSet) const;
    std::vector<ArticulationMenuEntry> ArticulationMenuEntries(uint32 setHash, uint32 articulationSetHash,
                                                               uint32 currentNameHash) const;

    const char* CurrentControllerSetName() const { return current_set_name.c_str(); }

    CxOwningList<ControllerSet> controller_sets;
    CxOwningList<ControllerDefinition> controllers;
    CxOwningList<ArticulationSet> articulation_sets;

private:
    const ControllerSet* FindSet(uint32 hash) const;
    const ArticulationSet* FindArticulationSet(uint32 hash) const;
    void WriteControllerSet(uint32 setHash, PropertyList* out) const;

    std::string current_set_name;
    uint32 last_written_set = 0;
};

// A key-switch note: a letter A to G in either case, an optional '#' or 'b', then the octave number
// ((octave + 1) x 12 + pitch class); a text beginning with a digit is a note number. -1 for neither.
int32 ParseKeySwitchNote(const char* text);
// The name of a note as ParseKeySwitchNote reads it ("C3" for 48), sharps for black keys.
std::string FormatKeySwitchNote(int32 note);
