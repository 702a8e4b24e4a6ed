#include "CORVEX/UtilityKit/CxFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

namespace {

constexpr uint32 kReadWriteBits = kCxFileReadWrite | kCxFileCreate | kCxFileTruncate;
constexpr uint32 kMaxTransfer = 0x7FFFFFFF;

std::string CurrentDirectory() {
    std::vector<char> buffer(1024);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The absolute form of a path, worked out on the text alone as the system's full-path call does: '\\'
// separates like '/', "." and empty components vanish, ".." removes the component before it. Symbolic
// links are not resolved. Empty when the path is empty or the current directory is unknown.
std::string FullPath(const char* path) {
    std::string native = NativePath(path);
    if (native.empty())
        return {};
    if (native[0] != '/') {
        std::string current = CurrentDirectory();
        if (current.empty())
            return {};
        native = current + "/" + native;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= native.size()) {
        size_t end = native.find('/', start);
        if (end == std::string::npos)
            end = native.size();
        std::string part = native.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts)
        full += "/" + part;
    return full.empty() ? std::string("/") : full;
}

bool IsEnterableDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

int OpenFlags(uint32 mode) {
    int flags;
    if (mode & kReadWriteBits)
        flags = O_RDWR;
    else if (mode & kCxFileWriteOnly)
        flags = O_WRONLY;
    else
        flags = O_RDONLY;
    if (mode & kCxFileCreate)
        flags |= O_CREAT | O_TRUNC;
    else if (mode & kCxFileTruncate)
        flags |= O_TRUNC;
    return flags;
}

char FoldCase(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Wildcards as file dialogs know them: '*' any run of characters, '?' one character, letters compared
// without regard to ASCII case, and "*.*" for every name.
bool MatchesPattern(const char* name, const char* pattern) {
    if (pattern == nullptr || std::strcmp(pattern, "*") == 0 || std::strcmp(pattern, "*.*") == 0)
        return true;
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || (*pattern != '\0' && FoldCase(*pattern) == FoldCase(*name))) {
            ++pattern;
            ++name;
        } else if (starPattern != nullptr) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

int CompareNames(const std::string& a, const std::string& b) {
    size_t length = std::min(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = static_cast<unsigned char>(FoldCase(a[i]));
        unsigned char y = static_cast<unsigned char>(FoldCase(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Copies a regular file to a new path that must not exist, then removes the original: what a move to
// another file system amounts to.
int CopyThenUnlink(const char* from, const char* to) {
    int source = OpenRegularFile(from, O_RDONLY | O_NOFOLLOW);
    if (source < 0)
        return -1;
    struct stat info;
    if (::fstat(source, &info) != 0) {
        ::close(source);
        return -1;
    }
    int target = OpenFileHandle(to, O_WRONLY | O_CREAT | O_EXCL, info.st_mode & 07777);
    if (target < 0) {
        ::close(source);
        return -1;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        int64 got = FileRead(source, buffer.data(), uint32(buffer.size()));
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        if (FileWrite(target, buffer.data(), uint32(got)) != got) {
            ok = false;
            break;
        }
    }
    if (ok && ::fsync(target) != 0)
        ok = false;
    if (::close(target) != 0)
        ok = false;
    ::close(source);
    if (!ok || ::unlink(from) != 0) {
        ::unlink(to);
        return -1;
    }
    return 0;
}

// Moves an entry without ever replacing one that exists at the new path.
int RenameWithoutReplacing(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    if (error == EXDEV)
        return CopyThenUnlink(from, to);
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP)
        return -1;
    // The file system cannot refuse to replace: a hard link fails when the new path exists.
    struct stat info;
    if (::lstat(from, &info) != 0)
        return -1;
    if (!S_ISDIR(info.st_mode)) {
        if (::link(from, to) == 0)
            return ::unlink(from) == 0 ? 0 : (::unlink(to), -1);
        if (errno == EEXIST)
            return -1;
        if (errno == EXDEV)
            return CopyThenUnlink(from, to);
    }
    // Neither works (a directory, or no hard links): check first, accepting the small window.
    if (::lstat(to, &info) == 0 || errno != ENOENT)
        return -1;
    return ::rename(from, to);
}

// Empties the directory open as dirFd (and closes it). Links are removed, never followed.
void RemoveEntriesIn(int dirFd) {
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    std::vector<std::string> names;
    while (struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names) {
        struct stat info;
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            int child = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                continue;
            RemoveEntriesIn(child);
            ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
        } else if (S_ISREG(info.st_mode)) {
            // A file that cannot be opened for reading and writing (read-only) is left in place.
            int file = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (file < 0)
                continue;
            ::close(file);
            ::unlinkat(dirFd, name.c_str(), 0);
        } else {
            ::unlinkat(dirFd, name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

std::string JoinPath(const char* directory, const char* name) {
    std::string joined = directory != nullptr ? directory : "";
    joined += '/';
    joined += name != nullptr ? name : "";
    return joined;
}

} // namespace

CxFile::CxFile(const char* path, uint32 mode) {
    Open(path, mode);
}

CxFile::CxFile(const CxString& path, uint32 mode) {
    Open(path.Text(), mode);
}

CxFile::CxFile(const char* directory, const char* name, uint32 mode) {
    OpenJoined(directory, name, mode);
}

CxFile::~CxFile() {
    Unset();
}

int32 CxFile::SetTo(const char* path, uint32 mode) {
    Unset();
    Open(path, mode);
    return mStatus;
}

int32 CxFile::SetTo(const char* directory, const char* name, uint32 mode) {
    Unset();
    OpenJoined(directory, name, mode);
    return mStatus;
}

void CxFile::Unset() {
    if (mOpen) {
        CloseHandle();
        mOpen = false;
    }
    EndSearch();
    mPath.SetTo("");
}

void CxFile::OpenJoined(const char* directory, const char* name, uint32 mode) {
    if (name == nullptr) {
        Open(directory, mode);
        return;
    }
    if (directory == nullptr) {
        Open(nullptr, mode);
        return;
    }
    Open(JoinPath(directory, name).c_str(), mode);
}

void CxFile::Open(const char* path, uint32 mode) {
    mStatus = -1;
    mPath.SetTo("");
    mOpen = false;
    mExists = false;
    mHandle = -1;
    EndSearch();
    if (path == nullptr)
        return;

    std::string full = FullPath(path);
    mPath.SetTo(full.c_str());
    if (full.empty()) {
        mStatus = kCxFileNotFound;
        return;
    }

    // A directory opened for reading, or something that is no file (a FIFO, a device), is refused here.
    int fd = OpenRegularFile(full.c_str(), OpenFlags(mode));
    if (fd >= 0) {
        mHandle = fd;
        mOpen = true;
        mExists = true;
        mStatus = 0;
        mKind = kPlainFile;
        return;
    }
    if (IsEnterableDirectory(full)) {
        mOpen = true;
        mExists = true;
        mStatus = 0;
        mKind = kDirectory;
        return;
    }
    mStatus = kCxFileNotFound;
}

void CxFile::CloseHandle() {
    if (mHandle >= 0) {
        ::close(mHandle);
        mHandle = -1;
    }
}

int32 CxFile::CheckFileAccess() const {
    if (mKind == kDirectory)
        return kCxFileIsDirectory;
    if (mStatus != 0)
        return mStatus;
    if (!mOpen || mHandle < 0)
        return kCxFileNotFound;
    return 0;
}

int32 CxFile::Read(void* buffer, uint32 count) {
    if (int32 check = CheckFileAccess(); check != 0)
        return check;
    if (buffer == nullptr && count > 0)
        return -1;
    return int32(FileRead(mHandle, buffer, std::min(count, kMaxTransfer)));
}

int32 CxFile::ReadAt(int64 position, void* buffer, uint32 count) {
    if (int32 check = CheckFileAccess(); check != 0)
        return check;
    // The file position stays where it was, as if moved there and back.
    return int32(FileReadAt(mHandle, position, buffer, std::min(count, kMaxTransfer)));
}

int32 CxFile::Write(const void* buffer, uint32 count) {
    if (int32 check = CheckFileAccess(); check != 0)
        return check;
    if (buffer == nullptr && count > 0)
        return -1;
    return int32(FileWrite(mHandle, buffer, std::min(count, kMaxTransfer)));
}

int32 CxFile::WriteAt(int64 position, const void* buffer, uint32 count) {
    if (int32 check = CheckFileAccess(); check != 0)
        return check;
    // The file position stays where it was, as if moved there and back.
    return int32(FileWriteAt(mHandle, position, buffer, std::min(count, kMaxTransfer)));
}

int64 CxFile::Seek(int64 offset, int32 whence) {
    if (int32 check = CheckFileAccess(); check != 0)
        return check;
    return FileSeek(mHandle, offset, whence);
}

int64 CxFile::SeekToStart() {
    return Seek(0, 0);
}

int64 CxFile::GetSize() {
    if (int32 check = CheckFileAccess(); check != 0)
        return check;
    struct stat info;
    if (::fstat(mHandle, &info) != 0)
        return -1;
    return int64(info.st_size);
}

int32 CxFile::ReadAll(void** block, int64* size) {
    if (mKind == kDirectory)
        return kCxFileIsDirectory;
    if (mStatus != 0)
        return mStatus;
    int64 fileSize = GetSize();
    if (fileSize < 1 || fileSize > kCxFileMaxReadAll)
        return -1;
    if (block == nullptr)
        return 0;
    void* data = std::malloc(size_t(fileSize));
    if (data == nullptr)
        return -1;
    *block = data;
    int32 got = Read(data, uint32(fileSize));
    if (size != nullptr)
        *size = got;
    return 0;
}

void CxFile::EndSearch() {
    mSearchOpen = false;
    mFound.clear();
    mNextFound = 0;
}

bool CxFile::StartSearch(const char* pattern) {
    EndSearch();
    DIR* dir = ::opendir(mPath.Text());
    if (dir == nullptr)
        return false;
    while (struct dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || !MatchesPattern(name, pattern))
            continue;
        struct stat info;
        bool isLink = ::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        bool isDirectory = ::fstatat(::dirfd(dir), name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        mFound.push_back({name, isDirectory, isLink});
    }
    ::closedir(dir);
    std::sort(mFound.begin(), mFound.end(),
              [](const FoundEntry& a, const FoundEntry& b) { return CompareNames(a.name, b.name) < 0; });
    mSearchOpen = true;
    return true;
}

int32 CxFile::DeliverNext(char* name, bool* isDirectory) {
    if (mNextFound >= mFound.size()) {
        EndSearch();
        return -1;
    }
    const FoundEntry& entry = mFound[mNextFound++];
    size_t length = std::min(entry.name.size(), size_t(kCxFileNameBufferSize - 1));
    std::memcpy(name, entry.name.data(), length);
    name[length] = '\0';
    if (isDirectory != nullptr)
        *isDirectory = entry.isDirectory;
    return 0;
}

int32 CxFile::GetFirstEntry(char* name, const char* pattern, bool* isDirectory) {
    if (name == nullptr || mKind != kDirectory)
        return -1;
    if (!StartSearch(pattern))
        return -1;
    return DeliverNext(name, isDirectory);
}

int32 CxFile::GetNextEntry(char* name, bool* isDirectory) {
    if (name == nullptr || mKind != kDirectory || !mSearchOpen)
        return -1;
    return DeliverNext(name, isDirectory);
}

int32 CxFile::Remove() {
    if (mKind == kPlainFile) {
        if (mOpen) {
            CloseHandle();
            mOpen = false;
        }
        if (::unlink(mPath.Text()) != 0)
            return -1;
    } else {
        mOpen = false;
        if (::rmdir(mPath.Text()) != 0)
            return -1;
    }
    mExists = false;
    return 0;
}

void CxFile::AppendEntries(CxList& list, const char* pattern, bool directories) {
    if (mKind != kDirectory || !StartSearch(pattern))
        return;
    for (const FoundEntry& entry : mFound) {
        if (entry.isDirectory != directories || entry.name[0] == '.')
            continue;
        CxString* path = new CxString(mPath);
        *path += "/";
        *path += entry.name.c_str();
        list.AddItem(path);
    }
    EndSearch();
}

void CxFile::AppendDirectories(CxList& list) {
    AppendEntries(list, nullptr, true);
}

void CxFile::AppendFiles(CxList& list, const CxString& pattern) {
    AppendEntries(list, pattern.Text(), false);
}

CxEntryList CxFile::GetDirectories() {
    CxEntryList list;
    AppendDirectories(list);
    return list;
}

CxEntryList CxFile::GetFiles(const CxString& pattern) {
    CxEntryList list;
    AppendFiles(list, pattern);
    return list;
}

int32 CxFile::RemoveContents(CxFile* target) {
    CxFile* folder = target != nullptr ? target : this;
    if (folder->mKind != kDirectory)
        return -1;
    folder->mOpen = false;
    folder->EndSearch();
    int fd = ::open(folder->mPath.Text(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        RemoveEntriesIn(fd);
    return 0;
}

int32 CxFile::CreateFile(const char* name, CxFile* file) {
    if (mKind != kDirectory)
        return kCxFileNotDirectory;
    if (mStatus != 0)
        return mStatus;
    std::string joined = JoinPath(mPath.Text(), name);
    CxFile temporary;
    CxFile* created = file != nullptr ? file : &temporary;
    created->SetTo(joined.c_str(), kCxFileCreate | kCxFileReadWrite);
    return created->InitCheck() != 0 ? -1 : 0;
}

int32 CxFile::CreateDirectory(const char* name, CxFile* directory) {
    if (mKind != kDirectory)
        return kCxFileNotDirectory;
    if (mStatus != 0)
        return mStatus;
    std::string joined = JoinPath(mPath.Text(), name);
    if (::mkdir(joined.c_str(), 0777) != 0)
        return -1;
    CxFile temporary;
    CxFile* created = directory != nullptr ? directory : &temporary;
    created->SetTo(joined.c_str(), kCxFileReadWrite);
    return created->InitCheck() != 0 ? -1 : 0;
}

int32 CxFile::MakePath(const char* path) {
    if (path == nullptr)
        return 0;
    std::string native = NativePath(path);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    CxFile probe(native.c_str(), kCxFileReadWrite);
    if (probe.InitCheck() == 0)
        return 0;
    size_t separator = native.rfind('/');
    if (separator == std::string::npos)
        return 0;
    std::string parent = separator == 0 ? std::string("/") : native.substr(0, separator);
    MakePath(parent.c_str());
    CxFile parentFile(parent.c_str(), kCxFileReadWrite);
    if (parentFile.InitCheck() == 0 && parentFile.mKind == kDirectory)
        parentFile.CreateDirectory(native.c_str() + separator + 1, nullptr);
    return 0;
}

int32 CxFile::MoveEntry(const std::string& newPath) {
    if (mKind == kPlainFile)
        CloseHandle();
    mOpen = false;
    EndSearch();
    if (RenameWithoutReplacing(mPath.Text(), newPath.c_str()) != 0)
        return -1;
    return SetTo(newPath.c_str(), kCxFileReadWrite);
}

int32 CxFile::Rename(const char* newName) {
    if (newName == nullptr)
        return -1;
    std::string path = mPath.Text();
    size_t separator = path.rfind('/');
    std::string newPath = separator == std::string::npos ? path : path.substr(0, separator + 1) + newName;
    return MoveEntry(newPath);
}

int32 CxFile::MoveTo(const char* directory) {
    if (directory == nullptr)
        return -1;
    std::string target = NativePath(directory);
    if (!target.empty() && target.back() == '/')
        target.pop_back();
    std::string path = mPath.Text();
    size_t separator = path.rfind('/');
    if (separator != std::string::npos)
        target += path.substr(separator);
    return MoveEntry(target);
}

void CxFile::ConvertSlashes(char* text) {
    if (text == nullptr)
        return;
    for (char* p = text; *p != '\0'; ++p)
        if (*p == '\\')
            *p = '/';
}
