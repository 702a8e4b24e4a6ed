/*
 * Turns a library's flat record list into trees of menu entries, using each record's
 * backslash-separated group path. One route collects the distinct child groups of a prefix and
 * recurses into each of them; the other walks every path once and creates submenus as it meets
 * them. Both keep groups in the order in which the library first mentions them. The trees are
 * built under the library's lock, but the entries carry record pointers that are used after it is
 * released, so a tree must not outlive its records.
 */
#include "BaseClasses/Libraries/RecordMenu.h"

#include <algorithm>
#include <cstring>

#include "BaseClasses/Libraries/Database2.h"
#include "CORVEX/UtilityKit/CxLock.h"

namespace {

RecordMenuEntry Item(Record2* record, const char* selected, bool withMessage) {
    RecordMenuEntry entry;
    entry.label = record->name;
    entry.record = record;
    entry.has_message = withMessage;
    // The match is exact and case-sensitive, and a null selection marks nothing. Records that
    // share the selected name are all marked.
    entry.marked = selected != nullptr && std::strcmp(record->name, selected) == 0;
    return entry;
}

void AddUnique(std::vector<std::string>& names, std::string name) {
    if (std::find(names.begin(), names.end(), name) == names.end())
        names.push_back(std::move(name));
}

std::string WithoutLeadingBackslash(const std::string& text) {
    return !text.empty() && text[0] == '\\' ? text.substr(1) : text;
}

// Takes no lock itself; Entries holds it around the call.
std::vector<RecordMenuEntry> TopLevelSubmenus(const Database2& library, const char* selected) {
    std::vector<std::string> groups;
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        const std::string path = library.GroupOfRecord(library.RecordAt(i));
        // The search starts at 1 to step over a leading backslash: "\Bass\Deep" finds 5 and gives
        // "\Bass". Without a second backslash the whole path is the group.
        if (!path.empty())
            AddUnique(groups, path.substr(0, path.find('\\', 1)));
    }
    std::vector<RecordMenuEntry> entries;
    for (const std::string& group : groups) {
        RecordMenuEntry submenu;
        submenu.is_submenu = true;
        submenu.has_message = false;
        submenu.label = WithoutLeadingBackslash(group);
        // The group keeps its leading backslash here because the prefix is compared with full
        // paths; just the label drops it.
        submenu.submenu = RecordMenu::GroupEntries(library, group.c_str(), selected);
        entries.push_back(std::move(submenu));
    }
    return entries;
}

void AddUngrouped(const Database2& library, const char* selected, bool withMessage,
                  std::vector<RecordMenuEntry>& entries) {
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        Record2* record = library.RecordAt(i);
        if (library.GroupOfRecord(record)[0] == 0)
            entries.push_back(Item(record, selected, withMessage));
    }
}

} // namespace

std::vector<RecordMenuEntry> RecordMenu::Entries(const Database2& library, int32 mode, const char* selected,
                                                 bool withMessage) {
    // A browser's looper reorders the records under the library's lock while a menu is filled elsewhere.
    const CxAutoLock guard(library.lock.get());
    std::vector<RecordMenuEntry> entries;
    if (mode == 0) {
        for (int32 i = 0; i < library.CountRecords(); ++i)
            entries.push_back(Item(library.RecordAt(i), selected, withMessage));
        if (entries.empty()) {
            RecordMenuEntry none;
            none.label = "<no items found>";
            none.has_message = false;
            entries.push_back(std::move(none));
        }
        // The placeholder is added first, so entries[0] exists and the flat list has a marked
        // entry even when the selection is null or unknown.
        if (FindMarked(entries) == nullptr)
            entries[0].marked = true;
        return entries;
    }
    // Mode 1 puts ungrouped records before the submenus and ignores withMessage; mode 2 puts them
    // after and honours it. Any other nonzero mode yields submenus alone.
    if (mode == 1)
        AddUngrouped(library, selected, true, entries);
    std::vector<RecordMenuEntry> submenus = TopLevelSubmenus(library, selected);
    entries.insert(entries.end(), submenus.begin(), submenus.end());
    if (mode == 2)
        AddUngrouped(library, selected, withMessage, entries);
    return entries;
}

std::vector<RecordMenuEntry> RecordMenu::GroupEntries(const Database2& library, const char* prefix,
                                                      const char* selected, const Filter& filter) {
    // Entries already holds this lock when it gets here, and the recursion takes it again, so the
    // lock must admit its owning thread repeatedly.
    const CxAutoLock guard(library.lock.get());
    const std::string head = prefix != nullptr ? prefix : "";
    std::vector<std::string> children;
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        const std::string path = library.GroupOfRecord(library.RecordAt(i));
        if (head.empty()) {
            if (!path.empty())
                AddUnique(children, path.substr(0, path.find('\\', 1)));
        } else if (path.size() > head.size() && path.compare(0, head.size(), head) == 0 &&
                   path[head.size()] == '\\') {
            // The backslash test keeps "\Bassoon" out of "\Bass". For head "\Bass",
            // "\Bass\Deep\Sub" is cut at 10 to "\Bass\Deep".
            AddUnique(children, path.substr(0, path.find('\\', head.size() + 1)));
        }
    }
    std::vector<RecordMenuEntry> entries;
    for (const std::string& child : children) {
        RecordMenuEntry submenu;
        submenu.is_submenu = true;
        submenu.has_message = false;
        const size_t cut = child.rfind('\\');
        submenu.label =
            head.empty() || cut == std::string::npos ? WithoutLeadingBackslash(child) : child.substr(cut + 1);
        // Each child is longer than the head, which ends the recursion. Children are gathered
        // without the filter, so a group whose records are all rejected still shows as an empty
        // submenu.
        submenu.submenu = GroupEntries(library, child.c_str(), selected, filter);
        entries.push_back(std::move(submenu));
    }
    // An empty prefix would match the ungrouped records below; they are left to the caller.
    if (head.empty())
        return entries;
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        Record2* record = library.RecordAt(i);
        if (head != library.GroupOfRecord(record))
            continue;
        RecordMenuEntry item = Item(record, selected, true);
        if (filter && !filter(record, item.label))
            continue;
        entries.push_back(std::move(item));
    }
    return entries;
}

std::vector<RecordMenuEntry> RecordMenu::BuildRecordMenu(const Database2& library) {
    const CxAutoLock guard(library.lock.get());
    std::vector<RecordMenuEntry> menu;
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        Record2* record = library.RecordAt(i);
        const std::string path = WithoutLeadingBackslash(library.GroupOfRecord(record));
        std::vector<RecordMenuEntry>* level = &menu;
        // "Bass\Deep" gives "Bass" (0 to 4), then "Deep" (5 to 9), and stops at start 10. An empty
        // path skips the loop, leaving the record at the top level.
        for (size_t start = 0; !path.empty() && start <= path.size();) {
            const size_t end = std::min(path.find('\\', start), path.size());
            const std::string label = path.substr(start, end - start);
            auto found = std::find_if(level->begin(), level->end(), [&](const RecordMenuEntry& entry) {
                return entry.is_submenu && entry.label == label;
            });
            if (found == level->end()) {
                RecordMenuEntry submenu;
                submenu.is_submenu = true;
                submenu.has_message = false;
                submenu.label = label;
                level->push_back(std::move(submenu));
                // push_back may have moved the elements, so the iterator is taken anew.
                found = level->end() - 1;
            }
            level = &found->submenu;
            start = end + 1;
        }
        level->push_back(Item(record, nullptr, true));
    }
    return menu;
}

// Depth-first, an entry before its submenu, so the first of several marked entries wins. The
// result points into the caller's vector and is valid while that stays unchanged.
const RecordMenuEntry* RecordMenu::FindMarked(const std::vector<RecordMenuEntry>& entries) {
    for (const RecordMenuEntry& entry : entries) {
        if (entry.marked)
            return &entry;
        if (const RecordMenuEntry* inside = FindMarked(entry.submenu))
            return inside;
    }
    return nullptr;
}
