#pragma once
// SongTemplateDB: the library of the song templates, one record per ".qvCOMP" file of the templates folder.
// A record's name is the file name without folder and extension, and its object a copy of the file's path
// (owned by the record); the composition itself is read only when the user picks the template.

#include "BaseClasses/Libraries/Database2.h"

class SongTemplateDB : public Database2 {
public:
    static constexpr const char* kExtension = ".qvCOMP";
    static constexpr int32 kLoadFlags = kLoadOneRecordFiles | kLoadKindReadsFile;

    // Loads every "*.qvCOMP" file of the folder (none for a null folder).
    explicit SongTemplateDB(const char* folder);
    ~SongTemplateDB() override;

    int32 ReadRecord(Record2* record, PropertyList* line) override;
    void DeleteObject(Record2* record) override;
    // The path a record stands for; null when it has none.
    static const char* TemplatePath(const Record2* record);
};
