#pragma once
// TagSet: the ordered named attributes of a library record, read from and written back to the record's
// line ("rock; tempo=120; @live; "). Names beginning with '@' are the user's tags; every lookup by a name
// also finds the entry stored as '@' followed by that name. Names compare ignoring ASCII case unless the
// set is case-sensitive. The set owns its entries. It has no lock: its owner protects it.

#include <cstddef>
#include <functional>
#include <string>

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class PropertyList;

struct TagEntry {
    CxString name;
    CxString value;
};

class TagSet {
public:
    TagSet();
    ~TagSet() = default;
    TagSet(const TagSet&) = delete;
    TagSet& operator=(const TagSet&) = delete;

    void Clear();
    // Null: no change; otherwise clears and parses the text (up to its first character below 0x20).
    void SetText(const char* text);
    // The same over at most the characters before end.
    void SetText(const char* text, const char* end);
    // Parses the text (line breaks separate like ';') and applies each entry without clearing the set.
    void MergeText(const char* text);

    void Set(const char* name, const char* value);
    void SetInt(const char* name, int32 value);
    bool Rename(const char* oldName, const char* newName, const char* value);
    // Removes every entry the name matches.
    void Remove(const char* name);
    void RemoveUserTags();

    int32 CountEntries() const { return entries.CountItems(); }
    TagEntry* EntryAt(int32 index) const { return entries.ItemAt(index); }
    TagEntry* Find(const char* name) const;
    bool Has(const char* name) const { return Find(name) != nullptr; }
    bool HasValue(const char* name) const;
    // Copies at most outSize - 1 characters of the value and terminates; false when there is no entry.
    bool GetValue(const char* name, char* out, int32 outSize) const;
    template <size_t N> bool GetValue(const char* name, char (&out)[N]) const {
        return GetValue(name, out, int32(N));
    }
    bool GetValue(const char* name, CxString& out) const;
    bool ValueHasWord(const char* name, const char* word) const;
    bool ValueEquals(const char* name, const char* text) const;

    // The room Format needs for every entry.
    int32 TextLength() const;
    // Writes the entries as record text ("name; " or "name=value; "), stopping before an entry that does
    // not fit with 10 bytes to spare. So that values read back whole, a value holding ';' or beginning
    // with a blank is written in double quotes, double quotes inside values are written as apostrophes,
    // and control characters as spaces (the text stays one line). Entries without a name are left out.
    void Format(char* out, int32 size) const;
    // The same without the entries named "name", "group" or beginning with '_'.
    void FormatAttributes(char* out, int32 size) const;
    // Only the user's tags, without their '@'.
    void FormatUserTags(char* out, int32 size) const;

    bool case_sensitive = false;
    CxOwningList<TagEntry> entries;

private:
    bool Matches(const TagEntry& entry, const char* name) const;
    void Parse(const char* text, const char* end, bool merge);
    enum class FormatKind { kAll, kAttributes, kUserTags };
    void FormatEntries(char* out, int32 size, FormatKind kind) const;
};

// A new set parsed from the text (null or empty: an empty set); the caller owns it.
TagSet* TagSetParse(const char* text);
// The same over the characters before end.
TagSet* TagSetParse(const char* text, const char* end);
// The tag set of the current line's pairs whose keys keep(key) accepts; the library kinds leave out the
// lists they read themselves, whose quoted values the tag grammar does not read past.
TagSet* TagSetParsePairs(PropertyList& line, const std::function<bool(const std::string& key)>& keep);

// Checks one tag typed by the user: null when acceptable, else the message. The message lives in a
// buffer of the calling thread, overwritten by its next call.
const char* TagValidate(const void* unused, const char* text);
