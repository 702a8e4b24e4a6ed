#include "CORVEX/UtilityKit/FileHelpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<FileReplaceFunction> gReplaceFunction{nullptr};
std::atomic<uint32> gTemporaryCounter{0};

int DefaultReplace(const char* from, const char* to) {
    return ::rename(from, to);
}

// Transfers the whole count unless the file ends or an error occurs. Returns the bytes moved, or -1
// when nothing was moved because of an error.
template <typename Transfer> int64 TransferAll(Transfer transfer, size_t count) {
    size_t done = 0;
    while (done < count) {
        size_t chunk = count - done;
        if (chunk > 0x40000000)
            chunk = 0x40000000;
        ssize_t result = transfer(done, chunk);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            return done > 0 ? int64(done) : -1;
        }
        if (result == 0)
            break;
        done += size_t(result);
    }
    return int64(done);
}

int64 ReadAll(int fd, void* buffer, size_t count) {
    return TransferAll(
        [&](size_t done, size_t chunk) { return ::read(fd, static_cast<char*>(buffer) + done, chunk); },
        count);
}

int64 WriteAll(int fd, const void* buffer, size_t count) {
    return TransferAll(
        [&](size_t done, size_t chunk) {
            return ::write(fd, static_cast<const char*>(buffer) + done, chunk);
        },
        count);
}

int OpenFile(const std::string& path, int flags) {
    return OpenFileHandle(path.c_str(), flags);
}

void SyncFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".")
                         : slash == 0               ? std::string("/")
                                                    : path.substr(0, slash);
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::string NativePath(const char* path) {
    std::string native = path != nullptr ? path : "";
    for (char& c : native)
        if (c == '\\')
            c = '/';
    return native;
}

int32 ReadFileToBuffer(const char* path, void** block) {
    if (path == nullptr || block == nullptr)
        return -1;
    int fd = OpenFile(NativePath(path), O_RDONLY);
    if (fd < 0)
        return -1;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        uint64(info.st_size) > kMaxFileBufferSize) {
        ::close(fd);
        return -1;
    }
    size_t size = size_t(info.st_size);
    void* data = std::malloc(size > 0 ? size : 1);
    if (data == nullptr) {
        ::close(fd);
        return -1;
    }
    int64 got = ReadAll(fd, data, size);
    ::close(fd);
    *block = data;
    return got < 0 ? -1 : int32(got);
}

int64 WriteFileAtomically(const char* path, const void* data, size_t size) {
    if (path == nullptr || path[0] == '\0' || (data == nullptr && size > 0) || size > size_t(INT64_MAX))
        return -1;
    std::string target = NativePath(path);

    struct stat old;
    bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode))
        return -1;

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Beside the target, and within a file name's 255 bytes however long the target's name is.
        const std::string suffix =
            ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++gTemporaryCounter);
        const size_t slash = target.rfind('/');
        const size_t nameBegin = slash == std::string::npos ? 0 : slash + 1;
        const size_t room = kMaxFileNameBytes - suffix.size();
        temporary = target.substr(0, std::min(target.size(), nameBegin + room)) + suffix;
        fd = OpenFileHandle(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd < 0)
        return -1;

    bool ok = true;
    if (replacing)
        ::fchmod(fd, old.st_mode & 07777);
    if (WriteAll(fd, data, size) != int64(size))
        ok = false;
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    FileReplaceFunction replace = gReplaceFunction.load();
    if (ok && (replace != nullptr ? replace : DefaultReplace)(temporary.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        return -1;
    }
    SyncFolderOf(target);
    return int64(size);
}

FileReplaceFunction SetFileReplaceFunction(FileReplaceFunction replace) {
    return gReplaceFunction.exchange(replace);
}

int32 WriteBufferToFile(const char* path, const void* data, uint32 size) {
    if (size > uint32(INT32_MAX))
        return -1;
    return WriteFileAtomically(path, data, size) == int64(size) ? int32(size) : -1;
}

bool FileExists(const char* path) {
    if (path == nullptr)
        return false;
    int fd = OpenFile(NativePath(path), O_RDONLY);
    if (fd < 0)
        return false;
    struct stat info;
    bool isFile = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    ::close(fd);
    return isFile;
}

bool DirectoryExists(const char* path) {
    struct stat info;
    return path != nullptr && path[0] != '\0' && ::stat(NativePath(path).c_str(), &info) == 0 &&
           S_ISDIR(info.st_mode);
}

void SanitizeFileName(char* text) {
    if (text == nullptr)
        return;
    for (char* p = text; *p != '\0'; ++p)
        if (std::strchr("<>*?\"|", *p) != nullptr)
            *p = '_';
}

void SanitizeFileNameComponent(char* text) {
    if (text == nullptr)
        return;
    for (char* p = text; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F || std::strchr("<>*?\"|/\\:", *p) != nullptr)
            *p = '_';
    if (std::strcmp(text, ".") == 0)
        text[0] = '_';
    else if (std::strcmp(text, "..") == 0)
        text[0] = text[1] = '_';
}

FileHandle OpenFileHandle(const char* path, int flags, uint32 permissions) {
    if (path == nullptr)
        return kInvalidFileHandle;
    int fd = ::open(path, flags | O_CLOEXEC | O_NONBLOCK, mode_t(permissions));
    if (fd >= 0) {
        int status = ::fcntl(fd, F_GETFL);
        if (status != -1)
            ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    return fd;
}

FileHandle OpenRegularFile(const char* path, int flags, uint32 permissions) {
    int fd = OpenFileHandle(path, flags, permissions);
    if (fd < 0)
        return kInvalidFileHandle;
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return kInvalidFileHandle;
    }
    return fd;
}

FileHandle FileOpen(const char* path, int32 flags, int32 /*permissions*/) {
    if (path == nullptr)
        return kInvalidFileHandle;
    int openFlags;
    if (flags & kFileOpenCreate)
        openFlags = O_RDWR | O_CREAT | O_TRUNC;
    else
        openFlags = (flags & kFileOpenReadWrite) ? O_RDWR : O_RDONLY;
    int fd = OpenFile(NativePath(path), openFlags);
    if (fd < 0)
        return kInvalidFileHandle;
    struct stat info;
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        return kInvalidFileHandle;
    }
    return fd;
}

int64 FileSeek(FileHandle handle, int64 offset, int32 whence) {
    int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(handle, off_t(offset), origin);
    return position < 0 ? -1 : int64(position);
}

int64 FileRead(FileHandle handle, void* buffer, uint32 count) {
    if (buffer == nullptr && count > 0)
        return -1;
    return ReadAll(handle, buffer, count);
}

int64 FileWrite(FileHandle handle, const void* buffer, uint32 count) {
    if (buffer == nullptr && count > 0)
        return -1;
    return WriteAll(handle, buffer, count);
}

int64 FileReadAt(FileHandle handle, int64 position, void* buffer, uint32 count) {
    if ((buffer == nullptr && count > 0) || position < 0)
        return -1;
    return TransferAll(
        [&](size_t done, size_t chunk) {
            return ::pread(handle, static_cast<char*>(buffer) + done, chunk, off_t(position + int64(done)));
        },
        count);
}

int64 FileWriteAt(FileHandle handle, int64 position, const void* buffer, uint32 count) {
    if ((buffer == nullptr && count > 0) || position < 0)
        return -1;
    return TransferAll(
        [&](size_t done, size_t chunk) {
            return ::pwrite(handle, static_cast<const char*>(buffer) + done, chunk,
                            off_t(position + int64(done)));
        },
        count);
}

void FileClose(FileHandle handle) {
    if (handle >= 0)
        ::close(handle);
}
