#pragma once
// ChordRulesDB: the library of the progression rule sets. Each set lives in a text file of its own, named
// after the set ('/' as '^') with the extension ".qvCPRL", in the folder of the chord progression library;
// each record's object is its ChordProgressionRule. CreateRulesLibrary installs the shipped sets that are
// missing.
//
// Rule files are untrusted input: the base reads them bounded, every name is cut to the rule's field, and
// lines the reader does not understand are skipped.

#include "BaseClasses/Libraries/Database2.h"

#include <string>
#include <vector>

class ChordProgressionRule;
class Scale;

class ChordRulesDB : public Database2 {
public:
    static constexpr const char* kExtension = "qvCPRL";
    static constexpr const char* kHeader = "Chord Progression Rules";

    // An empty library for the folder; nothing is loaded (CreateRulesLibrary loads).
    explicit ChordRulesDB(const char* folder);
    // Writes modified sets, then deletes every set.
    ~ChordRulesDB() override;

    // Reads the lines of one rule file into a new set; -2 when there is no text.
    int32 ReadRecord(Record2* record, PropertyList* text) override;
    void WriteRecord(Record2* record, PropertyList* out) override;
    void WriteHeader(PropertyList* out) override;
    void DeleteObject(Record2* record) override;

    // A new record holding the set (the library takes it over), or, when a set of that name exists, a copy
    // of the set's rules into it (the set stays the caller's). The file is written.
    void StoreRuleSet(ChordProgressionRule* set);
    void RenameRuleSet(ChordProgressionRule* set, const char* oldName);
    void DeleteRuleSet(const char* setName);
    // The library's own set of that name (case ignored), null for null or a name not in the library.
    ChordProgressionRule* RuleSetByName(const char* setName) const;
    ChordProgressionRule* RuleSetAt(int32 index) const;
};

// Builds the library over the folder: loads its rule files, installs the missing shipped sets, sorts every
// set's lists by degree and the records by name. The caller owns the library.
ChordRulesDB* CreateRulesLibrary(const char* folder);
// Copies the named set into target (null: only tests existence); 0, or -1 when it is missing.
int32 LoadRuleSetByName(const ChordRulesDB* library, const char* setName, ChordProgressionRule* target);
// The set for the scale's name: "Major" and any other the default major set, "Minor" the default minor,
// "Harmonic Minor" the harmonic minor set of Dravin.
int32 LoadRuleSetForScale(const ChordRulesDB* library, const Scale* scale, ChordProgressionRule* target);
const char* RuleSetNameForScale(const Scale* scale);

// One entry of a rule-set menu: its label "%s (%d Rules)", the fields its message carries and its mark.
struct RuleSetMenuItem {
    std::string label;
    int32 ruleix = 0;
    std::string rulename;
    bool marked = false;
};
// Rebuilds the menu with one item per set in library order; true when an item is the current set.
bool FillRuleSetMenu(const ChordRulesDB* library, std::vector<RuleSetMenuItem>& menu,
                     const char* currentName);
