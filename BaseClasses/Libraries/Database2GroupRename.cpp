// Database2: giving a group a new name, in the records' group paths and, for a folder library, on disk.
#include "BaseClasses/Libraries/Database2.h"

#include "CORVEX/UtilityKit/CxFile.h"

#include <cstring>
#include <string>

namespace {

// The rest of the path after the old path ("" or "\\..."), or false when the path does not lie in it.
bool RestInPath(const std::string& path, const std::string& oldPath, std::string& rest) {
    if (path.compare(0, oldPath.size(), oldPath) != 0)
        return false;
    if (path.size() != oldPath.size() && path[oldPath.size()] != '\\')
        return false;
    rest = path.substr(oldPath.size());
    return true;
}

// A group path as folders below the library folder: one safe name per level.
std::string FileForm(const std::string& group) {
    std::string out;
    size_t start = 0;
    while (start <= group.size()) {
        size_t end = group.find('\\', start);
        if (end == std::string::npos)
            end = group.size();
        if (!out.empty())
            out += '/';
        out += SafePathComponent(group.substr(start, end - start).c_str());
        start = end + 1;
    }
    return out;
}

std::string WithLastLevel(const std::string& path, const char* newName) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string(newName) : path.substr(0, slash + 1) + newName;
}

} // namespace

void Database2::RebuildPathIndexes() {
    mGroupIndex.clear();
    for (int32 i = 0; i < group_list.CountItems(); ++i)
        mGroupIndex.emplace(group_list.ItemAt(i)->Text(), i);
    mFileIndex.clear();
    for (int32 i = 0; i < file_list.CountItems(); ++i)
        mFileIndex.emplace(file_list.ItemAt(i)->Text(), i);
}

void Database2::RenameGroup(const char* oldPathText, const char* newName) {
    if (oldPathText == nullptr || newName == nullptr || newName[0] == 0)
        return;
    int32 id = -1;
    for (int32 i = 0; i < view_group_list.CountItems() && id < 0; ++i) {
        if (std::strcmp(view_group_list.ItemAt(i)->path, oldPathText) == 0)
            id = view_group_list.ItemAt(i)->id;
    }
    ViewGroup* viewGroup = id >= 0 ? ViewGroupById(id) : nullptr;
    if (viewGroup == nullptr)
        return;
    const std::string oldPath = oldPathText;
    const std::string newPath = WithLastLevel(oldPath, newName);
    std::snprintf(viewGroup->path, sizeof(viewGroup->path), "%s",
                  WithLastLevel(viewGroup->path, newName).c_str());

    // Entries as they were when the rename began: records sharing an entry are all marked.
    std::vector<std::string> groupsBefore;
    for (int32 i = 0; i < group_list.CountItems(); ++i)
        groupsBefore.push_back(group_list.ItemAt(i)->Text());

    bool sharedFileMet = false;
    for (int32 r = 0; r < CountRecords(); ++r) {
        Record2* record = RecordAt(r);
        const int32 groupId = record->physical_or_virtual_group_id;
        const std::string group = groupId >= 0 && groupId < int32(groupsBefore.size())
                                      ? groupsBefore[size_t(groupId)]
                                      : std::string();
        std::string rest;
        if (!RestInPath(group, oldPath, rest))
            continue;
        if (record->file_position >= 0 || sharedFileMet || record->file_id < 0) {
            if (CxString* entry = group_list.ItemAt(groupId))
                entry->SetTo((newPath + rest).c_str());
            record->is_dirty = 1;
            modified = 1;
            sharedFileMet = true;
            continue;
        }

        // A folder library: the group's folder takes the new name and every path follows.
        for (int32 i = 0; i < group_list.CountItems(); ++i) {
            if (RestInPath(group_list.ItemAt(i)->Text(), oldPath, rest))
                group_list.ItemAt(i)->SetTo((newPath + rest).c_str());
        }
        const std::string folder = defaultpath;
        const std::string oldFolder = folder + "/" + FileForm(oldPath);
        const std::string newFolder = folder + "/" + FileForm(newPath);
        for (int32 i = 0; i < file_list.CountItems(); ++i) {
            const std::string path = file_list.ItemAt(i)->Text();
            if (path.compare(0, oldFolder.size(), oldFolder) == 0 &&
                (path.size() == oldFolder.size() || path[oldFolder.size()] == '/'))
                file_list.ItemAt(i)->SetTo((newFolder + path.substr(oldFolder.size())).c_str());
        }
        CxFile folderEntry(oldFolder.c_str());
        // A failed rename on disk leaves the library's paths changed all the same.
        folderEntry.Rename(SafePathComponent(newName).c_str());
        break;
    }
    RebuildPathIndexes();
    MarkOrderChanged();
}
