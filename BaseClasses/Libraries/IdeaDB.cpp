/*
 * Builds one record per idea file from its path alone. ReadRecord gives the record a heap copy of
 * the path, a display name cut from it and a fresh tag list; PathOf lends that path out, and
 * DeleteObject frees it.
 */
#include "BaseClasses/Libraries/IdeaDB.h"

#include "BaseClasses/Libraries/TagSet.h"

#include <algorithm>
#include <cstring>
#include <string>

IdeaDB::IdeaDB(const char* folder) {
    SetDefaultPath(folder != nullptr ? folder : "", 0);
    SetExtension("qvIDEA");
    if (folder != nullptr && folder[0] != 0)
        LoadAll(folder, "*.qvIDEA", kLoadOneRecordFiles | kLoadKindReadsFile);
}

IdeaDB::~IdeaDB() {
    // Done here because, once the base destructor runs, virtual calls no longer reach this class's
    // DeleteObject.
    DeleteAllRecords();
}

int32 IdeaDB::ReadRecord(Record2* record, PropertyList* /*line*/) {
    if (record == nullptr)
        return -2;
    // Cleared before the path checks, so a record refused with -2 has no tag list left.
    delete record->taglist;
    record->taglist = nullptr;
    const char* path = FilePath(record->file_id);
    if (record->file_id < 0 || path == nullptr || path[0] == 0)
        return -2;
    const size_t length = std::strlen(path) + 1;
    char* copy = new char[length];
    std::memcpy(copy, path, length);
    record->object = copy;

    const char* base = path;
    if (const char* slash = std::strrchr(path, '\\'))
        base = slash + 1;
    else if (const char* forward = std::strrchr(path, '/'))
        base = forward + 1;
    std::string name(base, std::min<size_t>(std::strlen(base), size_t(kRecordNameSize - 1)));
    // Only the last extension goes: "ideas\Funk.v2.qvIDEA" becomes "Funk.v2".
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos)
        name.resize(dot);
    record->SetName(name.c_str());
    record->taglist = TagSetParse(nullptr);
    return 0;
}

void IdeaDB::DeleteObject(Record2* record) {
    if (record == nullptr)
        return;
    delete[] static_cast<char*>(record->object);
    // Nulling the pointer makes a repeated call harmless and makes PathOf return null.
    record->object = nullptr;
}

const char* IdeaDB::PathOf(const Record2* record) {
    return record != nullptr ? static_cast<const char*>(record->object) : nullptr;
}
