#include "BaseClasses/Libraries/SongTemplateDB.h"

#include "BaseClasses/Libraries/TagSet.h"

#include <cstdlib>
#include <cstring>
#include <string>

SongTemplateDB::SongTemplateDB(const char* folder) {
    if (folder == nullptr)
        return;
    SetDefaultPath(folder, 0);
    SetExtension(kExtension);
    LoadAll(folder, "*.qvCOMP", kLoadFlags);
}

SongTemplateDB::~SongTemplateDB() {
    DeleteAllRecords();
}

int32 SongTemplateDB::ReadRecord(Record2* record, PropertyList* /*line*/) {
    if (record == nullptr)
        return -1;
    delete record->taglist;
    record->taglist = nullptr;
    const char* fileName = FilePath(record->file_id);
    if (record->object != nullptr)
        DeleteObject(record);
    record->object = ::strdup(fileName);
    // Both separators count, so that paths written with either are named alike.
    const char* start = std::strrchr(fileName, '\\');
    if (start == nullptr)
        start = std::strrchr(fileName, '/');
    std::string recordName = start != nullptr ? start + 1 : fileName;
    const size_t dot = recordName.rfind('.');
    if (dot != std::string::npos)
        recordName.resize(dot);
    record->SetName(recordName.c_str());
    return 0;
}

void SongTemplateDB::DeleteObject(Record2* record) {
    if (record == nullptr || record->object == nullptr)
        return;
    std::free(record->object);
    record->object = nullptr;
}

const char* SongTemplateDB::TemplatePath(const Record2* record) {
    return record != nullptr ? static_cast<const char*>(record->object) : nullptr;
}
