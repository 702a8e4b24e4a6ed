// Database2: loading library files into records, writing dirty records back, deleting records.
#include "BaseClasses/Libraries/Database2.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/RecordView.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

namespace {

constexpr int32 kMaxHiddenNameTries = 100;

std::string JoinPath(const char* folder, const char* name) {
    std::string path = folder != nullptr ? folder : "";
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += name;
    return path;
}

const char* FileNameOf(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != 0; ++p) {
        if (*p == '/' || *p == '\\')
            name = p + 1;
    }
    return name;
}

bool HasMarker(const std::vector<uint8>& bytes) {
    if (bytes.size() < 4)
        return false;
    const uint32 word =
        (uint32(bytes[0]) << 24) | (uint32(bytes[1]) << 16) | (uint32(bytes[2]) << 8) | bytes[3];
    return word == kBinaryRecordMarker || word == kBinaryRecordMarkerReversed;
}

// Passes comment lines and empty lines; false when no record line is left.
bool SkipToRecordLine(PropertyList& file) {
    while (file.cursor < file.TextEnd() &&
           (*file.cursor == '#' || *file.cursor == '\r' || *file.cursor == '\n')) {
        if (file.NextLine() != 0)
            return false;
    }
    return file.cursor < file.TextEnd() && *file.cursor != 0;
}

// The record lines of a file, counted up to limit.
int32 CountRecordLines(PropertyList& file, int32 limit) {
    char* start = file.cursor;
    int32 count = 0;
    while (count < limit && SkipToRecordLine(file)) {
        ++count;
        if (file.NextLine() != 0)
            break;
    }
    file.cursor = start;
    return count;
}

bool LineTooLong(const PropertyList& line) {
    return line.CurrentLineEnd() - line.CurrentLine() > Database2::kMaxRecordLineLength;
}

bool HasGroupTag(const Record2* record) {
    return record->taglist != nullptr &&
           (record->taglist->HasValue("group2") || record->taglist->HasValue("group"));
}

struct LocalDate {
    int32 year;
    int32 month;
    int32 day;
    int32 hour;
    int32 minute;
    int32 second;
};

LocalDate CurrentLocalDate() {
    constexpr int64 kSecondsFrom1601To1970 = 11644473600LL;
    const time_t seconds = time_t(SystemTime() / 1000000 - kSecondsFrom1601To1970);
    struct tm local = {};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

} // namespace

// ---- loading ----

void Database2::TakeExtension(const char* path) {
    const char* name = FileNameOf(path);
    const char* dot = std::strrchr(name, '.');
    // A store on another thread names its file by the extension.
    CxLockGuard guard(*lock);
    if (dot != nullptr)
        SetExtension(dot + 1);
}

int32 Database2::TakeLoadingFile(const char* path) {
    // The file table grows under a store on another thread.
    CxLockGuard guard(*lock);
    const int32 id = FindOrAddFile(path);
    loading_path = FilePath(id);
    return id;
}

void Database2::SetGroupFromTags(Record2* record) {
    if (record->taglist == nullptr)
        return;
    if (TagEntry* group2 = record->taglist->Find("group2")) {
        record->physical_or_virtual_group_id =
            group2->value.Length() > 0 ? FindOrAddGroup(group2->value.Text()) : -1;
        return;
    }
    if (TagEntry* group = record->taglist->Find("group")) {
        GroupFromPath(group->value.Text());
        group->name.SetTo("group2");
        record->physical_or_virtual_group_id =
            group->value.Length() > 0 ? FindOrAddGroup(group->value.Text()) : -1;
    }
}

void Database2::LoadAll(const char* folder, const char* pattern, int32 loadFlags) {
    LoadFolder(folder, folder, pattern, loadFlags, 0, kMaxLoadDepth);
    SortColumnKeys();
}

void Database2::LoadFolder(const char* base, const char* folder, const char* pattern, int32 loadFlags,
                           int32 depth, int32 maxDepth) {
    if (loading_enabled == 0 || folder == nullptr)
        return;
    CxFile directory(folder, kCxFileReadOnly);
    if (directory.InitCheck() != 0 || directory.IsFile())
        return;
    char name[kCxFileNameBufferSize + 1];
    bool isDirectory = false;
    for (int32 found = directory.GetFirstEntry(name, pattern, &isDirectory);
         found == 0 && loading_enabled != 0; found = directory.GetNextEntry(name, &isDirectory)) {
        if (isDirectory || name[0] == '.')
            continue;
        const std::string path = JoinPath(folder, name);
        if (depth == 0 && (loadFlags & (kLoadOneRecordFiles | kLoadBinaryRecords)) == 0) {
            PropertyList file(path.c_str(), false, false);
            if (file.Status() != 0)
                continue;
            const int32 lines = CountRecordLines(file, 2);
            if (lines == 1)
                LoadRecordFile(base, path.c_str(), loadFlags);
            else if (lines > 1)
                LoadFileFrom(base, path.c_str(), loadFlags, file);
        } else {
            LoadRecordFile(base, path.c_str(), loadFlags);
        }
    }
    if (depth >= maxDepth)
        return;
    for (int32 found = directory.GetFirstEntry(name, "*", &isDirectory); found == 0 && loading_enabled != 0;
         found = directory.GetNextEntry(name, &isDirectory)) {
        if (!isDirectory || name[0] == '.')
            continue;
        LoadFolder(base, JoinPath(folder, name).c_str(), pattern, loadFlags, depth + 1, maxDepth);
    }
}

int32 Database2::LoadFile(const void* setDefault, const char* path, int32 loadFlags) {
    if ((loadFlags & kLoadBinaryRecords) != 0)
        binary_records = 1;
    if (path == nullptr || !FileExists(path))
        return -1;
    PropertyList file(path, false, false);
    return LoadFileFrom(setDefault, path, loadFlags, file);
}

int32 Database2::LoadFileFrom(const void* setDefault, const char* path, int32 loadFlags, PropertyList& file) {
    if ((loadFlags & kLoadBinaryRecords) != 0)
        binary_records = 1;
    {
        CxLockGuard guard(*lock);
        if (setDefault != nullptr && defaultpath[0] == 0)
            SetDefaultPath(path, 1);
    }
    TakeExtension(path);
    const int32 fileId = TakeLoadingFile(path);
    if (file.Status() != 0)
        return -1;
    PropertyList line(file, false);
    int32 position = 0;
    while (SkipToRecordLine(file)) {
        line.SetTo(file, false);
        auto* record = new Record2();
        record->file_id = fileId;
        record->file_position = position++;
        const int32 result = LineTooLong(line) ? -2 : ReadRecord(record, &line);
        if (result == -1 || result == -2) {
            if (record->object != nullptr)
                DeleteObject(record);
            delete record;
            if (result == -1) {
                SortColumnKeys();
                return -1;
            }
        } else {
            SetGroupFromTags(record);
            const Record2* first = FirstWithGroupAndName(record);
            if (first != nullptr && first->file_id == record->file_id) {
                if (record->object != nullptr)
                    DeleteObject(record);
                delete record;
            } else {
                AppendRecord(record);
            }
        }
        if (file.NextLine() != 0)
            break;
    }
    SortColumnKeys();
    return 0;
}

int32 Database2::LoadRecordFile(const char* base, const char* path, int32 loadFlags) {
    if ((loadFlags & kLoadBinaryRecords) != 0)
        binary_records = 1;
    if (path == nullptr || !FileExists(path))
        return -1;
    std::string baseFolder;
    {
        CxLockGuard guard(*lock);
        baseFolder = base != nullptr ? base : defaultpath;
        if (base != nullptr && defaultpath[0] == 0)
            SetDefaultPath(base, 0);
    }
    while (!baseFolder.empty() && (baseFolder.back() == '/' || baseFolder.back() == '\\'))
        baseFolder.pop_back();
    TakeExtension(path);
    const char* fileName = FileNameOf(path);
    const char* nameStart = std::strncmp(fileName, "MIDI_", 5) == 0 ? fileName + 5 : fileName;

    auto record = std::make_unique<Record2>();
    record->file_id = TakeLoadingFile(path);

    // The group is the sub-folder path between the base folder and the record name.
    std::string group;
    const size_t baseLength = baseFolder.size();
    if ((loadFlags & kLoadGroupFromTags) == 0 && std::strncmp(path, baseFolder.c_str(), baseLength) == 0 &&
        (path[baseLength] == '/' || path[baseLength] == '\\')) {
        const int64 count = int64(nameStart - path) - int64(baseLength) - 2;
        if (count > 0)
            group.assign(path + baseLength + 1,
                         size_t(count < kLibraryPathSize - 1 ? count : kLibraryPathSize - 1));
    }
    GroupFromPath(group.data());
    record->physical_or_virtual_group_id = FindOrAddGroup(group.c_str());
    record->file_position = -1;
    std::string recordName = nameStart;
    const size_t dot = recordName.rfind('.');
    if (dot != std::string::npos)
        recordName.resize(dot);
    record->SetName(recordName.c_str());

    int32 result = 0;
    if ((loadFlags & kLoadKindReadsFile) != 0) {
        result = ReadRecord(record.get(), nullptr);
    } else if ((loadFlags & kLoadNamesOnly) == 0) {
        std::vector<uint8> bytes;
        if (!PropertyList::ReadFileBytes(path, bytes)) {
            result = -1;
        } else if (HasMarker(bytes)) {
            CxBuffer data(bytes.data() + 4, int32(bytes.size() - 4));
            result = ReadBinaryRecord(record.get(), &data);
        } else {
            // Read as a library file is read, so that a scrambled one-record file is unscrambled too.
            PropertyList text;
            if (text.SetToFileBytes(bytes.data(), bytes.size()) != 0 || LineTooLong(text))
                result = -1;
            else
                result = ReadRecord(record.get(), &text);
        }
    }
    if (result != 0) {
        if (record->object != nullptr)
            DeleteObject(record.get());
        return -1;
    }
    if ((loadFlags & kLoadGroupFromTags) != 0) {
        record->physical_or_virtual_group_id = -1;
        SetGroupFromTags(record.get());
    } else if (group.empty() && nameStart == fileName && HasGroupTag(record.get())) {
        // A file of the base folder that came to hold one record of a group (a group's file, say) keeps
        // that record in the group its line names; the folder gives no group to go by.
        SetGroupFromTags(record.get());
    }
    AppendRecord(record.release());
    return 0;
}

// ---- saving ----

// The component cut to at most room bytes, never inside a UTF-8 sequence: a name the file system refuses
// would stay unwritten and fail every later save of the library.
std::string SafePathComponent(const char* level, size_t room) {
    CxString text(level);
    char* p = text.Text();
    EscapeGroupForPath(p);
    SanitizeFileNameComponent(p);
    if (p[0] == '.')
        p[0] = '_';
    std::string component = text.Length() > 0 ? std::string(text.Text()) : std::string("_");
    if (component.size() > room) {
        size_t cut = room;
        while (cut > 0 && (uint8(component[cut]) & 0xC0) == 0x80)
            --cut;
        component.resize(std::max<size_t>(cut, 1));
    }
    return component;
}

CxString Database2::OwnFilePath(const char* recordName, const char* group) const {
    // Without a default folder there is no place for the file (never the current or the root folder).
    if (defaultpath[0] == 0)
        return CxString();
    std::string path = defaultpath;
    if (group != nullptr) {
        const std::string levels = group;
        size_t start = 0;
        while (start <= levels.size()) {
            size_t end = levels.find('\\', start);
            if (end == std::string::npos)
                end = levels.size();
            if (end > start)
                path = JoinPath(path.c_str(),
                                SafePathComponent(levels.substr(start, end - start).c_str()).c_str());
            start = end + 1;
        }
    }
    const size_t extension = file_extension[0] != 0 ? 1 + std::strlen(file_extension) : 0;
    path =
        JoinPath(path.c_str(),
                 SafePathComponent(recordName, kMaxFileNameBytes - std::min(extension, size_t(64))).c_str());
    if (file_extension[0] != 0) {
        path += '.';
        path += file_extension;
    }
    return CxString(path.c_str());
}

int32 Database2::Save(Record2* record, const char* group, const char* target, bool ownFile, bool keepOlder) {
    if (record == nullptr)
        return -1;
    std::string groupCopy;
    if (group != nullptr) {
        groupCopy = LibraryGroupKey(group);
    }

    // An older record of the same name in the same place is replaced.
    const char* targetFile = target != nullptr ? target : (defaultpath_is_file != 0 ? defaultpath : nullptr);
    Record2* replaced = nullptr;
    {
        // A loader's thread may be appending records, files and groups meanwhile.
        CxLockGuard guard(*lock);
        for (int32 i = 0; !keepOlder && i < record_list.CountItems() && replaced == nullptr; ++i) {
            Record2* older = record_list.ItemAt(i);
            if (older == record || CompareNoCase(older->name, record->name) != 0)
                continue;
            if (group == nullptr) {
                replaced = older;
                break;
            }
            if (groupCopy != GroupOfRecord(older))
                continue;
            const bool samePlace = targetFile != nullptr
                                       ? RecordFilePath(older) == targetFile
                                       : RecordBaseFolder(older) == NativePath(defaultpath).c_str();
            if (samePlace)
                replaced = older;
        }
    }
    // Outside the lock: its listeners hear of the removal.
    DeleteRecord(replaced);

    if (record->taglist == nullptr)
        record->taglist = new TagSet();
    if (!record->taglist->Has("creationdate")) {
        const LocalDate now = CurrentLocalDate();
        const CxString date("20%02d-%02d-%02d", now.year % 100, now.month, now.day);
        const CxString time(" %02d:%02d:%02d", now.hour, now.minute, now.second);
        record->taglist->Set("creationdate", date.Text());
        record->taglist->Set("creationdatetime", (date + time).Text());
    }

    {
        CxLockGuard guard(*lock);
        record->physical_or_virtual_group_id = group != nullptr ? FindOrAddGroup(groupCopy.c_str()) : -1;
        PlaceAndAppend(record, groupCopy, group == nullptr || groupCopy.empty() || ownFile, target);
    }

    if (notify_enabled != 0) {
        RefreshViewLater();
        NotifyListeners(kRecordAdded);
    } else if (pending_change < 0) {
        pending_change = kRecordAdded;
        pending_record = record;
    } else {
        pending_record = nullptr;
    }
    return SaveModified();
}

void Database2::PlaceAndAppend(Record2* record, const std::string& group, bool inDefaultFolder,
                               const char* target) {
    if (defaultpath_is_file == 0 && target == nullptr) {
        record->file_position = -1;
        const CxString path = OwnFilePath(record->name, inDefaultFolder ? nullptr : group.c_str());
        record->file_id = path.Length() > 0 ? FindOrAddFile(path.Text()) : -1;
    } else {
        const char* file = target != nullptr ? target : defaultpath;
        record->file_id = file[0] != 0 ? FindOrAddFile(file) : -1;
        int32 count = 0;
        for (int32 i = 0; i < record_list.CountItems(); ++i) {
            if (record_list.ItemAt(i)->file_id == record->file_id)
                ++count;
        }
        record->file_position = count;
    }
    AppendRecord(record);
}

int32 Database2::WriteFileOf(const Record2* record) {
    const char* path = FilePath(record->file_id);
    if (record->file_id < 0 || path[0] == 0)
        return -1;
    CxList records;
    RecordsOfFile(&records, path);
    if (records.CountItems() == 0)
        return 0;
    const char* slash = std::strrchr(path, '/');
    const char* cut = slash != nullptr ? slash : std::strrchr(path, '\\');
    if (cut != nullptr)
        CxFile::MakePath(std::string(path, size_t(cut - path)).c_str());

    // A record of a file of many records (a factory file, say) stays a line of text even when it is the
    // file's last one: that file's reader reads text only.
    const bool oneRecordFile =
        records.CountItems() == 1 && static_cast<const Record2*>(records.ItemAt(0))->file_position < 0;
    if (binary_records == 0 || !oneRecordFile) {
        PropertyList out(path, true, false);
        WriteHeader(&out);
        preamble_written = 0;
        std::vector<Record2*> written;
        for (int32 i = 0; i < records.CountItems(); ++i) {
            auto* listed = static_cast<Record2*>(records.ItemAt(i));
            if (listed->write_protected != 0)
                continue;
            WriteRecord(listed, &out);
            out.EndLine();
            written.push_back(listed);
        }
        if (out.WriteToFile() != 0)
            return -1;
        for (Record2* listed : written)
            listed->is_dirty = 0;
        return 0;
    }

    auto* only = static_cast<Record2*>(records.ItemAt(0));
    CxBuffer data;
    static constexpr char kMarkerBytes[4] = {char(kBinaryRecordMarker >> 24), char(kBinaryRecordMarker >> 16),
                                             char(kBinaryRecordMarker >> 8), char(kBinaryRecordMarker)};
    data.Reserve(4096);
    data.WriteBytes(kMarkerBytes, 4);
    WriteBinaryRecord(only, &data);
    if (WriteFileAtomically(path, data.buffer, size_t(data.offset)) != int64(data.offset))
        return -1;
    only->is_dirty = 0;
    return 0;
}

int32 Database2::WriteDirty(CxList& records) {
    // The file and record tables grow under a loader's thread meanwhile.
    CxLockGuard guard(*lock);
    std::set<int32> written;
    int32 failures = 0;
    std::string firstFailure;
    for (int32 i = 0; i < records.CountItems(); ++i) {
        const auto* record = static_cast<const Record2*>(records.ItemAt(i));
        if (record == nullptr || record->is_dirty == 0 || record->write_protected != 0 || record->file_id < 0)
            continue;
        if (!written.insert(record->file_id).second)
            continue;
        if (WriteFileOf(record) != 0) {
            if (failures++ == 0)
                firstFailure = FilePath(record->file_id);
        }
    }
    ReportWriteFailures(failures, firstFailure.c_str());
    return failures > 0 ? -1 : 0;
}

void Database2::ReportWriteFailures(int32 failures, const char* firstPath) const {
    if (failures > 0)
        std::fprintf(stderr, "Database2: %d library file(s) could not be written, the first \"%s\"\n",
                     failures, firstPath);
}

int32 Database2::SaveModified() {
    // What is saved may have been edited in place.
    RecordsChanged();
    CxList records;
    {
        CxLockGuard guard(*lock);
        records = record_list;
    }
    return WriteDirty(records);
}

int32 Database2::SaveRecords(CxList* records) {
    if (records == nullptr)
        return 0;
    CxList copy(*records);
    return WriteDirty(copy);
}

int32 Database2::SaveAndRemoveRecords(CxList* records) {
    if (records == nullptr)
        return 0;
    CxList copy(*records);
    const int32 result = WriteDirty(copy);
    for (int32 i = 0; i < copy.CountItems(); ++i)
        RemoveRecord(static_cast<Record2*>(copy.ItemAt(i)));
    return result;
}

void Database2::DeleteRecord(Record2* record) {
    if (record == nullptr)
        return;
    {
        CxAutoLock guard(lock.get());
        if (!guard.IsLocked() || !record_list.HasItem(record))
            return;
        const std::string path = FilePath(record->file_id);
        if (!path.empty() && (record->file_position == -1 || CountRecordsOfFile(path.c_str()) == 1)) {
            // The file is kept under a name the loaders skip; an older deleted copy keeps its own name.
            CxFile file(path.c_str(), kCxFileReadOnly);
            const std::string hidden = std::string(".") + FileNameOf(path.c_str());
            bool hiddenAway = false;
            for (int32 attempt = 0; attempt < kMaxHiddenNameTries && file.InitCheck() == 0; ++attempt) {
                const std::string name = attempt == 0 ? hidden : hidden + "." + std::to_string(attempt);
                if (file.Rename(name.c_str()) == 0) {
                    hiddenAway = true;
                    break;
                }
                file.SetTo(path.c_str(), kCxFileReadOnly);
            }
            if (!hiddenAway && FileExists(path.c_str()))
                std::fprintf(stderr,
                             "Database2: could not put aside \"%s\"; its record returns on the next load\n",
                             path.c_str());
        } else if (!path.empty()) {
            CxList sameFile;
            RecordsOfFile(&sameFile, path.c_str());
            auto* other = static_cast<Record2*>(sameFile.ItemAt(sameFile.ItemAt(0) == record ? 1 : 0));
            if (other != nullptr)
                other->is_dirty = 1;
        }
        DeleteObject(record);
        record_list.RemoveItem(record);
        MarkOrderChanged();
        if (view)
            view->Forget(record);
        delete record;
        modified = 1;
    }
    if (notify_enabled != 0) {
        RefreshViewLater();
        NotifyListeners(kRecordDeleted);
    } else if (pending_change < 0) {
        // The record is gone: no pointer to it is kept.
        pending_change = kRecordDeleted;
        pending_record = nullptr;
    } else {
        pending_record = nullptr;
    }
}

void Database2::MoveRecordToOwnFile(Record2* record, void* object, const char* name, const char* group) {
    const char* g = group != nullptr ? group : "";
    const CxString oldPath = RecordFilePath(record);
    const bool alone = oldPath.Length() > 0 && CountRecordsOfFile(oldPath.Text()) == 1;
    CxList others;
    if (oldPath.Length() > 0 && !alone)
        RecordsOfFile(&others, oldPath.Text());

    if (record->object != object)
        DeleteObject(record);
    record->SetName(name);
    record->object = object;
    RecordsChanged();
    record->physical_or_virtual_group_id = FindOrAddGroup(g);
    const CxString path = OwnFilePath(record->name, g[0] != 0 ? g : nullptr);
    record->file_id = path.Length() > 0 ? FindOrAddFile(path.Text()) : -1;
    record->is_dirty = 1;

    if (alone && std::strcmp(oldPath.Text(), path.Text()) != 0) {
        CxFile file(oldPath.Text());
        file.Remove();
    }
    for (int32 i = 0; i < others.CountItems(); ++i) {
        auto* other = static_cast<Record2*>(others.ItemAt(i));
        if (other != record && other->write_protected == 0) {
            other->is_dirty = 1;
            break;
        }
    }
    RecordChanged(record);
    SaveModified();
}
