/*
 * Keeps a list of language records and looks up texts by number in the current one. Loading a
 * folder only registers names and paths; a language's file is parsed when it is first made
 * current, and its entries then stay until the table is destroyed. Selection goes through hashed
 * name keys, so a folder must be loaded before a language can be selected. The destructor writes
 * the current choice back to the settings, where the next Select finds it.
 */
#include "CORVEX/UtilityKit/LanguageTable.h"
#include "CORVEX/UtilityKit/Allocate.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"

namespace {

constexpr const char* kInvalidLanguage = "Invalid Language";

// The length excludes the terminator, so a piece from the middle of a longer text can be copied.
// FreeRecord releases these copies with free.
char* CopyText(const char* text, size_t length) {
    char* copy = static_cast<char*>(AllocateOrAbort(length + 1));
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The number at the start of a line: leading white space and a sign allowed, 0 without digits,
// saturated at the int32 range.
int32 LeadingNumber(const char* line, const char* end) {
    const char* p = line;
    while (p < end && (IsBlank(*p) || *p == '\v' || *p == '\f'))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    int64 value = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        value = value * 10 + (*p++ - '0');
        // Clamping after each digit keeps the next multiplication far from the int64 limit. The
        // bound is one above INT32_MAX so that the negative end is reachable: "-99999999999" gives
        // -2147483648, the same digits without the sign 2147483647.
        if (value > int64(INT32_MAX) + 1)
            value = int64(INT32_MAX) + 1;
    }
    if (negative)
        return int32(-value);
    return value > INT32_MAX ? INT32_MAX : int32(value);
}

// The quoted text of an entry line, escapes resolved; false when the line has no double quote. A text
// whose closing quote is missing runs to the end of its line.
bool QuotedText(const char* line, const char* end, std::string& text) {
    const char* quote = static_cast<const char*>(std::memchr(line, '"', size_t(end - line)));
    if (quote == nullptr)
        return false;
    // The caller reuses one string for all lines, so the previous entry's text has to go.
    text.clear();
    for (const char* p = quote + 1; p < end; ++p) {
        if (*p == '"')
            break;
        if (*p != '\\') {
            text += *p;
            continue;
        }
        // A backslash as the last character of the line has nothing to escape and is dropped.
        if (++p == end)
            break;
        text += *p == 'n' ? '\n' : *p == 't' ? '\t' : *p;
    }
    return true;
}

} // namespace

// Returns a reference so that Instance, Reset and the destructor all change the same pointer. A
// table constructed directly is not entered here.
LanguageTable*& LanguageTable::InstancePointer() {
    static LanguageTable* instance = nullptr;
    return instance;
}

LanguageTable* LanguageTable::Instance() {
    LanguageTable*& instance = InstancePointer();
    if (instance == nullptr)
        instance = new LanguageTable();
    return instance;
}

void LanguageTable::Reset() {
    InstancePointer() = nullptr;
}

LanguageTable::LanguageTable(const char* folder) {
    if (folder != nullptr)
        LoadFolder(folder);
}

LanguageTable::~LanguageTable() {
    const LanguageRecord* current = LanguageAt(mCurrent);
    // Must come before the records are freed, since the name belongs to one of them. The settings
    // object has to outlive the table for the same reason: only its pointer is kept.
    if (current != nullptr && mSettings != nullptr)
        mSettings->SetString(kCurrentLanguageKey, current->bracketedName);
    for (int32 i = 0; i < mLanguages.CountItems(); ++i)
        FreeRecord(static_cast<LanguageRecord*>(mLanguages.ItemAt(i)));
    mLanguages.MakeEmpty();
    // A dangling single-instance pointer would hand out freed memory.
    if (InstancePointer() == this)
        InstancePointer() = nullptr;
}

void LanguageTable::FreeRecord(LanguageRecord* record) {
    if (record == nullptr)
        return;
    for (int32 i = 0; i < record->entries->CountItems(); ++i) {
        LanguageEntry* entry = static_cast<LanguageEntry*>(record->entries->ItemAt(i));
        std::free(entry->text);
        delete entry;
    }
    delete record->entries;
    std::free(record->bracketedName);
    std::free(record->leadingName);
    std::free(record->path);
    delete record;
}

// Only the capitals stop at the first blank or bracket; the rest of the name is still hashed as
// written. "english us" and "English us" both become "ENGLISH us" and match, while "English US"
// gets a different key.
uint32 LanguageTable::LanguageKey(const char* name) {
    std::string copy = name != nullptr ? name : "";
    for (char& c : copy) {
        if (IsBlank(c) || c == '(')
            break;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return NameHash(copy.c_str());
}

int32 LanguageTable::LoadFolder(const char* folder) {
    if (folder == nullptr)
        return -1;
    CxFile directory(folder, kCxFileReadWrite);
    if (directory.InitCheck() != 0)
        return directory.InitCheck();
    char name[kCxFileNameBufferSize];
    for (int32 result = directory.GetFirstEntry(name, nullptr, nullptr); result == 0;
         result = directory.GetNextEntry(name, nullptr)) {
        const char* open = std::strchr(name, '(');
        const char* close = std::strchr(name, ')');
        // The first "(" and the first ")" count, with at least one character between them. "German
        // (de).txt" has them at 7 and 10 and yields "German" and "de"; a name whose first ")"
        // precedes its "(" is passed over.
        if (open == nullptr || close == nullptr || close < open + 2)
            continue;
        const char* leadingEnd = open;
        while (leadingEnd > name && IsBlank(leadingEnd[-1]))
            --leadingEnd;
        std::string path = std::string(directory.Path()) + "/" + name;

        LanguageRecord* record = new LanguageRecord;
        record->bracketedName = CopyText(open + 1, size_t(close - open - 1));
        record->leadingName = CopyText(name, size_t(leadingEnd - name));
        record->path = CopyText(path.c_str(), path.size());
        record->bracketedKey = LanguageKey(record->bracketedName);
        record->leadingKey = LanguageKey(record->leadingName);
        record->entries = new CxList;
        mLanguages.AddItem(record);
    }
    return 0;
}

// The index becomes current even if parsing fails; Text then answers with its fallback. Parsing
// only while the list is empty prevents duplicate entries, because ParseFile appends, and lets a
// later selection try a failed file again.
void LanguageTable::MakeCurrent(int32 index) {
    mCurrent = index;
    const LanguageRecord* record = LanguageAt(index);
    if (record != nullptr && record->entries->IsEmpty())
        ParseFile(index);
}

void LanguageTable::Select(CxSettings* settings) {
    mSettings = settings;
    if (settings == nullptr)
        return;
    // The result is dropped: a stored name that matches no language leaves the current one as it
    // was.
    SelectByName(settings->GetString(kCurrentLanguageKey, nullptr));
}

int32 LanguageTable::SelectByName(const char* name) {
    if (name == nullptr) {
        if (mLanguages.IsEmpty())
            return -1;
        MakeCurrent(0);
        return 0;
    }
    return SelectByKey(LanguageKey(name));
}

int32 LanguageTable::SelectByKey(uint32 key) {
    for (int32 i = 0; i < mLanguages.CountItems(); ++i) {
        const LanguageRecord* record = LanguageAt(i);
        // Either name selects the language, and the earliest registered record wins when keys
        // coincide.
        if (record->bracketedKey == key || record->leadingKey == key) {
            MakeCurrent(i);
            return 0;
        }
    }
    return -1;
}

int32 LanguageTable::ParseFile(int32 index) {
    LanguageRecord* record = static_cast<LanguageRecord*>(mLanguages.ItemAt(index));
    if (record == nullptr)
        return -1;
    CxFile file(record->path, kCxFileReadOnly);
    void* block = nullptr;
    int64 size = -1;
    if (file.InitCheck() != 0 || file.ReadAll(&block, &size) != 0 || size <= 0) {
        // The block is released on the failure path as well, because a failed read may leave one
        // behind.
        std::free(block);
        return -1;
    }
    const char* data = static_cast<const char*>(block);
    // The file ends at its last byte or at a zero byte.
    const char* end = static_cast<const char*>(std::memchr(data, '\0', size_t(size)));
    if (end == nullptr)
        end = data + size;

    std::string text;
    const char* line = data;
    while (line < end) {
        if (*line == '\r' || *line == '\n') {
            ++line;
            continue;
        }
        const char* lineEnd = line;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n')
            ++lineEnd;
        // Only slashes in the first two columns make a comment. Other lines need a double quote to
        // count; one without a leading number is stored under 0.
        bool comment = lineEnd - line >= 2 && line[0] == '/' && line[1] == '/';
        if (!comment && QuotedText(line, lineEnd, text)) {
            LanguageEntry* entry = new LanguageEntry;
            entry->id = LeadingNumber(line, lineEnd);
            entry->text = CopyText(text.data(), text.size());
            record->entries->AddItem(entry);
        }
        line = lineEnd;
    }
    std::free(block);
    return 0;
}

// A text found here belongs to its entry and stays valid until the table is destroyed, unlike the
// fallback.
const char* LanguageTable::Text(int32 id) {
    const LanguageRecord* record = LanguageAt(mCurrent);
    if (record == nullptr)
        return kInvalidLanguage;
    const CxList& entries = *record->entries;
    const int32 count = entries.CountItems();
    if (count > 0) {
        // The file is taken to list its numbers in ascending order: only one half is searched.
        const int32 middle = count / 2;
        auto at = [&](int32 i) { return static_cast<const LanguageEntry*>(entries.ItemAt(i)); };
        // With the numbers 10, 20, 30, 40, 50 the middle index is 2; looking for 40 scans indexes
        // 2 to 4 and finds it at 3. The middle entry belongs to both ranges.
        int32 first = id < at(middle)->id ? 0 : middle;
        int32 last = id < at(middle)->id ? middle : count - 1;
        for (int32 i = first; i <= last; ++i)
            if (at(i)->id == id)
                return at(i)->text;
    }
    std::snprintf(mFallback, sizeof mFallback, "::%d", id);
    return mFallback;
}
