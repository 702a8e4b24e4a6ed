#pragma once
// LanguageTable: the localisation tables. Every entry of the language folder whose name holds a "("
// and, at least two characters further on, a ")" is a language, named by the text before the "(" and
// the text between the brackets. Choosing a language parses its file: lines of a decimal number and a
// double-quoted text with backslash escapes, "//" lines being comments.
//
// One table exists in the process (Instance). Used from the main thread; it has no lock.

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxSettings;

struct LanguageEntry {
    int32 id;
    char* text; // escapes resolved; malloc'ed, owned by the entry
};

struct LanguageRecord {
    uint32 bracketedKey;
    uint32 leadingKey;
    char* bracketedName; // between the brackets
    char* leadingName;   // before the "(", trailing blanks removed
    char* path;          // the folder's full path, "/" and the file name
    CxList* entries;     // LanguageEntry pointers in file order; empty until the file is parsed
};

class LanguageTable {
public:
    // The settings key under which the chosen language is kept.
    static constexpr const char* kCurrentLanguageKey = "current_language";
    static constexpr int32 kFallbackSize = 32;

    // The single table, created on first use.
    static LanguageTable* Instance();
    // Forgets the single table without destroying it; the next Instance creates a new one.
    static void Reset();

    // Registers the folder's languages when a folder is given.
    explicit LanguageTable(const char* folder = nullptr);
    // Stores the current language's bracketed name in the settings given to Select, then releases the
    // tables. Deleting the single table also forgets it.
    ~LanguageTable();

    LanguageTable(const LanguageTable&) = delete;
    LanguageTable& operator=(const LanguageTable&) = delete;

    // Appends the folder's languages in name order; 0, the folder's CxFile status, or -1 for null.
    int32 LoadFolder(const char* folder);
    // Keeps the store and chooses the language it names, or the first one when it names none.
    void Select(CxSettings* settings);
    // 0 when a language became current, -1 when none did. A null name chooses the first language.
    int32 SelectByName(const char* name);
    int32 SelectByKey(uint32 key);
    // Parses the language's file and appends its entries; 0, or -1 without such a language or file.
    int32 ParseFile(int32 index);
    // Letters are made capitals up to the first blank or "(" and the copy hashed with NameHash.
    static uint32 LanguageKey(const char* name);

    // The text of the number in the current language; "::" and the number when it lacks one (overwritten
    // by the next fallback); "Invalid Language" without a current language.
    const char* Text(int32 id);

    int32 CountLanguages() const { return mLanguages.CountItems(); }
    const LanguageRecord* LanguageAt(int32 index) const {
        return static_cast<const LanguageRecord*>(mLanguages.ItemAt(index));
    }
    int32 CurrentIndex() const { return mCurrent; }

private:
    static LanguageTable*& InstancePointer();
    void MakeCurrent(int32 index);
    static void FreeRecord(LanguageRecord* record);

    int32 mCurrent = -1;
    CxList mLanguages;
    char mFallback[kFallbackSize] = {};
    CxSettings* mSettings = nullptr;
};
