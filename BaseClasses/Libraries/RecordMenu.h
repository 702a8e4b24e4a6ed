#pragma once
// RecordMenu: what a library's record menu lists (the chord and scale menus): one item per record,
// labelled with its name and marked when it is the selected one, and one submenu per group level, in
// the order the records first show each group. Group paths keep "\" between their levels. The menu
// code turns these entries into menu items; an item with a message carries the record's name, object
// and record.

#include <functional>
#include <string>
#include <vector>

#include "CORVEX/UtilityKit/CxTypes.h"

class Database2;
struct Record2;

struct RecordMenuEntry {
    std::string label;
    Record2* record = nullptr; // null for a submenu and for "<no items found>"
    bool has_message = true;
    bool marked = false;
    bool is_submenu = false;
    std::vector<RecordMenuEntry> submenu;
};

class RecordMenu {
public:
    // Decides whether a record of a group menu takes part; may change its label.
    using Filter = std::function<bool(Record2* record, std::string& label)>;

    // Mode 0: every record (none: "<no items found>"), the first marked when nothing is; items carry a
    // message only withMessage. Mode 1: the records without a group, then the group submenus. Mode 2:
    // the group submenus, then the records without a group (messages only withMessage). Other modes:
    // the group submenus only.
    static std::vector<RecordMenuEntry> Entries(const Database2& library, int32 mode, const char* selected,
                                                bool withMessage);
    // The submenus of the groups below the prefix, then (for a non-empty prefix) the prefix's own records.
    static std::vector<RecordMenuEntry> GroupEntries(const Database2& library, const char* prefix,
                                                     const char* selected, const Filter& filter = {});
    // Every record of the library in its own order, each under the submenus of its group's levels, made
    // as the first record of a level comes: a record without a group stands at the top, in its place.
    static std::vector<RecordMenuEntry> BuildRecordMenu(const Database2& library);
    // The first marked item, submenus searched depth first; null when none.
    static const RecordMenuEntry* FindMarked(const std::vector<RecordMenuEntry>& entries);
};
