/*
 * Keeps one record per template file, with a heap copy of the file's path as the record's object.
 * Loading goes through ReadRecord, which derives the record's name from the path. A new template
 * takes two steps: ReserveTemplatePath creates an empty file under a free name, and once the
 * composition is written there, AddTemplateFile loads its record.
 */
#include "BaseClasses/Libraries/SongTemplateDB.h"

#include "BaseClasses/Libraries/TagSet.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Record names hold 255 bytes; the number and the extension need room besides.
constexpr size_t kMaxTitleBytes = 200;
constexpr int32 kMaxNumbers = 1000;

// Replaces byte for byte, so UTF-8 sequences pass through: "AC/DC" becomes "AC_DC". A null title
// counts as empty and ends as "Untitled".
std::string FileNameFromTitle(const char* title) {
    std::string name;
    for (const char* c = title != nullptr ? title : ""; *c != 0; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        name += byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\' ? '_' : char(byte);
    }
    if (name.size() > kMaxTitleBytes) {
        size_t cut = kMaxTitleBytes;
        // Backs off while the first byte to be dropped is a UTF-8 continuation byte. With a
        // three-byte character at bytes 199 to 201, name[200] is a continuation, so the cut moves
        // to 199 and the whole character goes.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    // A name of dots or spaces only would be hidden or no name at all.
    if (name.find_first_not_of(". ") == std::string::npos)
        name = "Untitled";
    return name;
}

} // namespace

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
    // A record read again frees its old path first, or the copy below would leak it.
    if (record->object != nullptr)
        DeleteObject(record);
    record->object = ::strdup(fileName);
    // Both separators count, so that paths written with either are named alike.
    const char* start = std::strrchr(fileName, '\\');
    if (start == nullptr)
        start = std::strrchr(fileName, '/');
    std::string recordName = start != nullptr ? start + 1 : fileName;
    // Only the last dot counts: "My.Song.qvCOMP" is named "My.Song".
    const size_t dot = recordName.rfind('.');
    if (dot != std::string::npos)
        recordName.resize(dot);
    record->SetName(recordName.c_str());
    return 0;
}

void SongTemplateDB::DeleteObject(Record2* record) {
    if (record == nullptr || record->object == nullptr)
        return;
    // Pairs with the strdup in ReadRecord; the object must never come from new.
    std::free(record->object);
    record->object = nullptr;
}

const char* SongTemplateDB::TemplatePath(const Record2* record) {
    return record != nullptr ? static_cast<const char*>(record->object) : nullptr;
}

std::string SongTemplateDB::ReserveTemplatePath(const char* folder, const char* title) {
    if (folder == nullptr || folder[0] == 0)
        return std::string();
    std::string base = folder;
    // Drops trailing slashes, but leaves a lone "/" so that the root folder does not turn into an
    // empty path.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string name = FileNameFromTitle(title);
    for (int32 number = 1; number <= kMaxNumbers; ++number) {
        std::string path = base;
        path.append("/").append(name);
        if (number > 1)
            path.append(" ").append(std::to_string(number));
        path.append(kExtension);
        // O_EXCL: a file that appears meanwhile is never taken over.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a taken name is worth another number; a missing folder or a denied write would fail
        // the same way each time.
        if (errno != EEXIST)
            return std::string();
    }
    return std::string();
}

Record2* SongTemplateDB::AddTemplateFile(const char* path) {
    if (path == nullptr || LoadRecordFile(nullptr, path, kLoadFlags) != 0)
        return nullptr;
    // LoadRecordFile reports only a status here, so the new record is found by its path, which
    // must match byte for byte.
    for (int32 i = CountRecords() - 1; i >= 0; --i) {
        Record2* record = RecordAt(i);
        const char* own = TemplatePath(record);
        if (own != nullptr && std::strcmp(own, path) == 0)
            return record;
    }
    return nullptr;
}
