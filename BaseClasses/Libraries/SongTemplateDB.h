#pragma once
// SongTemplateDB: the library of the song templates, one record per ".qvCOMP" file of the templates folder.
// A record's name is the file name without folder and extension, and its object a copy of the file's path
// (owned by the record); the composition itself is read only when the user picks the template.

#include "BaseClasses/Libraries/Database2.h"

#include <string>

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

    // A new template file in the folder for a composition of that title, created empty so that no other
    // writer takes the name: the title as a file name ('/', '\\' and control bytes become '_', cut on a
    // character boundary, "Untitled" when nothing is left), numbered " 2", " 3"... past files that
    // exist. Empty when no name could be had.
    static std::string ReserveTemplatePath(const char* folder, const char* title);
    // Adds the record of a template file written into the folder; null when it is not there.
    Record2* AddTemplateFile(const char* path);
};
