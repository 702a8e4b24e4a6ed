/*
 * Loads and stores plug-in states as plain files and builds their file names. Read delivers the
 * whole file or an empty vector, while Write leaves the replacing to WriteFileAtomically.
 */
#include "BaseClasses/Core/VSTiStateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "CORVEX/UtilityKit/FileHelpers.h"

bool VSTiStateFile::Read(const char* path, std::vector<uint8>& bytes) {
    bytes.clear();
    if (path == nullptr)
        return false;
    const FileHandle handle = OpenRegularFile(path, O_RDONLY);
    if (handle == kInvalidFileHandle)
        return false;
    struct stat info {};
    // The size is checked before the vector grows, so an oversized file costs no memory.
    if (fstat(handle, &info) != 0 || info.st_size <= 0 || info.st_size > kMaxStateSize) {
        FileClose(handle);
        return false;
    }
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        // A read may deliver less than asked for, so the loop goes on from done until the size is
        // reached, or stops at end of file or an error.
        const size_t step = std::min<size_t>(bytes.size() - done, size_t(1) << 30);
        const int64 got = FileRead(handle, bytes.data() + done, uint32(step));
        if (got <= 0)
            break;
        done += size_t(got);
    }
    FileClose(handle);
    // A file that shrank while it was read is not a whole state.
    if (done != bytes.size()) {
        bytes.clear();
        return false;
    }
    return true;
}

int64 VSTiStateFile::Write(const char* path, const void* data, int64 size) {
    // Null data is accepted only together with size 0.
    if (path == nullptr || size < 0 || (size > 0 && data == nullptr))
        return -1;
    return WriteFileAtomically(path, data, size_t(size));
}

// "Synth.dll" with the record "Lead/1" gives "Synth-Lead^1.qvVSTI". Null names count as empty.
std::string VSTiStateFile::FileName(const char* pluginFile, const char* recordName) {
    std::string plugin = pluginFile != nullptr ? pluginFile : "";
    if (plugin.size() >= 4 && plugin.compare(plugin.size() - 4, 4, ".dll") == 0)
        plugin.resize(plugin.size() - 4);
    std::string name = plugin + "-" + (recordName != nullptr ? recordName : "") + "." + kExtension;
    // A slash in a name is kept visible, as library record names are in their files' names.
    for (char& c : name)
        if (c == '/')
            c = '^';
    SanitizeFileNameComponent(name.data());
    // A leading dot would make the file hidden. The "-" and the extension are always added, so
    // name[0] exists.
    if (name[0] == '.')
        name[0] = '_';
    return name;
}
