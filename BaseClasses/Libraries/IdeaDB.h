#pragma once
// IdeaDB: the library of the saved track idea settings. Every "*.qvIDEA" file below the ideas folder is one
// record named after the file; the record carries only the file's full path, which the idea tool opens
// itself. The library never reads the files.

#include "BaseClasses/Libraries/Database2.h"

class IdeaDB : public Database2 {
public:
    explicit IdeaDB(const char* folder);
    ~IdeaDB() override;

    int32 ReadRecord(Record2* record, PropertyList* line) override;
    void DeleteObject(Record2* record) override;

    // The file path a record holds; null for none.
    static const char* PathOf(const Record2* record);
};
