/*
 * Reads, writes and replaces files through POSIX descriptors, accepting paths that may use
 * backslashes as separators. NativePath resolves such paths for the callers that need it, while
 * OpenFileHandle and OpenRegularFile take a path as given. Transfers share one loop that continues
 * after interruptions and partial results. WriteFileAtomically fills a temporary beside the
 * target, syncs it and renames it over the target; RemoveStaleTemporaryFiles recognises leftovers
 * by the process id in their names. The rename step can be swapped through an atomic pointer, and
 * an atomic counter keeps the temporary names of one process apart.
 */
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Null selects DefaultReplace.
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
        // Caps one system call at 1 GiB; the loop asks for the rest in further calls.
        if (chunk > 0x40000000)
            chunk = 0x40000000;
        ssize_t result = transfer(done, chunk);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            // An error after some progress reports the bytes already moved, so callers detect it
            // by comparing the result with the count they asked for.
            return done > 0 ? int64(done) : -1;
        }
        // For a read, 0 means the end of the file.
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

// A rename survives a crash for certain only once the folder holding the name is synced too. This
// is best effort: a folder that cannot be opened is passed over.
void SyncFolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // "a/b" gives "a", "/b" gives "/" and "b" gives ".".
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

namespace {

bool PathExists(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a dangling symbolic link still counts as an existing name.
    return ::lstat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info;
    // The caller strips the trailing '/' from the folder, which turns the root into the empty
    // text; it is mapped back here.
    return ::stat(path.empty() ? "/" : path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether a name holding backslashes is taken as written, in the folder resolved so far ("" or ending
// in '/'). A folder's name is when such a folder exists; the last name when it exists, or when the
// folder exists and neither the name's converted form nor any part of it before a backslash is there.
bool KeepsBackslashes(const std::string& folder, const std::string& name, bool last) {
    const std::string written = folder + name;
    if (!last)
        return IsFolder(written);
    if (PathExists(written))
        return true;
    std::string converted = name;
    for (char& c : converted)
        if (c == '\\')
            c = '/';
    // A bare relative name that does not exist as written is always converted, because no folder
    // has been resolved for it yet.
    if (folder.empty() || !IsFolder(folder.substr(0, folder.size() - 1)) || PathExists(folder + converted))
        return false;
    // With folder "/d/" and name "a\b\c", the folders "/d/a" and "/d/a/b" are tried; finding
    // either shows that the backslashes separate.
    for (size_t at = name.find('\\'); at != std::string::npos; at = name.find('\\', at + 1))
        if (IsFolder(folder + converted.substr(0, at)))
            return false;
    return true;
}

} // namespace

std::string NativePath(const char* path) {
    const std::string written = path != nullptr ? path : "";
    // Paths without a backslash, and paths that exist exactly as written, need no resolving.
    if (written.find('\\') == std::string::npos || PathExists(written))
        return written;
    // On this system a backslash is an ordinary byte of a name ("Verse\Chorus.qvCOMP", its history
    // "Verse\Chorus.qvCOMP.history/index"); old settings use it as the separator. Name by name from the
    // left, a name is taken as written where the file system has it so, and split where it does not.
    std::string resolved;
    size_t start = 0;
    for (;;) {
        // For "/x\y/z" the first name is empty and leaves "/"; then "x\y" stays whole if the
        // folder "/x\y" exists and otherwise becomes "x/y", and "z" is looked at below that
        // result.
        const size_t slash = written.find('/', start);
        const bool last = slash == std::string::npos;
        std::string name = written.substr(start, last ? std::string::npos : slash - start);
        if (name.find('\\') != std::string::npos && !KeepsBackslashes(resolved, name, last))
            for (char& c : name)
                if (c == '\\')
                    c = '/';
        resolved += name;
        if (last)
            return resolved;
        resolved += '/';
        start = slash + 1;
    }
}

// The path is resolved first, so a backslash that belongs to the name stays in it; a path ending
// in '/' gives the empty text.
std::string WholeFileName(const char* path) {
    const std::string native = NativePath(path);
    const size_t slash = native.rfind('/');
    return slash == std::string::npos ? native : native.substr(slash + 1);
}

int32 ReadFileToBuffer(const char* path, void** block) {
    if (path == nullptr || block == nullptr)
        return -1;
    int fd = OpenFile(NativePath(path), O_RDONLY);
    if (fd < 0)
        return -1;
    struct stat info;
    // Only a regular file has a size that can be relied on for the allocation; pipes and devices
    // are refused.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        uint64(info.st_size) > kMaxFileBufferSize) {
        ::close(fd);
        return -1;
    }
    size_t size = size_t(info.st_size);
    // malloc(0) may return null, so an empty file still gets a one-byte block. The caller owns the
    // block and releases it with free.
    void* data = std::malloc(size > 0 ? size : 1);
    if (data == nullptr) {
        ::close(fd);
        return -1;
    }
    int64 got = ReadAll(fd, data, size);
    ::close(fd);
    *block = data;
    // A file that shrank after fstat gives a count below its earlier size.
    return got < 0 ? -1 : int32(got);
}

namespace {

constexpr const char* kTemporaryMark = ".tmp-";

// The temporary name beside target: its name, cut when needed so that the whole fits the folder's limit
// for one name, then ".tmp-PID-N".
std::string TemporaryNameFor(const std::string& target, uint32 counter) {
    const std::string suffix =
        std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(counter);
    const size_t slash = target.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // pathconf gives -1 when there is no limit or the query fails; 255 is used then.
    long limit = ::pathconf(nameStart == 0 ? "." : target.substr(0, nameStart).c_str(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = 255;
    std::string name = target.substr(nameStart);
    // With a limit of 255 and the 11-byte suffix ".tmp-1234-7", a name of 250 bytes is cut to 244
    // so that the whole is exactly 255. The suffix is never cut, since TemporaryNameOwner has to
    // parse it.
    if (name.size() + suffix.size() > size_t(limit))
        name.resize(size_t(limit) > suffix.size() ? size_t(limit) - suffix.size() : 0);
    return target.substr(0, nameStart) + name + suffix;
}

// The process id of a name "<anything>.tmp-PID-N", or 0 when it has not that form.
long TemporaryNameOwner(const char* name) {
    const char* mark = std::strstr(name, kTemporaryMark);
    const char* last = nullptr;
    // The last mark counts, because the target's own name may contain one: "a.tmp-9.tmp-1234-7"
    // belongs to process 1234.
    for (; mark != nullptr; mark = std::strstr(mark + 1, kTemporaryMark))
        last = mark;
    if (last == nullptr || last == name)
        return 0;
    const char* at = last + std::strlen(kTemporaryMark);
    char* end = nullptr;
    const long pid = std::strtol(at, &end, 10);
    // strtol also accepts leading blanks and a sign, so the first character is checked to be a
    // digit from 1 to 9.
    if (end == at || *end != '-' || pid <= 0 || *at < '1' || *at > '9')
        return 0;
    const char* counter = end + 1;
    if (*counter < '0' || *counter > '9')
        return 0;
    std::strtoul(counter, &end, 10);
    return *end == '\0' ? pid : 0;
}

} // namespace

int64 WriteFileAtomically(const char* path, const void* data, size_t size, int32 mode) {
    if (path == nullptr || path[0] == '\0' || (data == nullptr && size > 0) || size > size_t(INT64_MAX)) {
        errno = EINVAL;
        return -1;
    }
    std::string target = NativePath(path);

    struct stat old;
    bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return -1;
    }

    std::string temporary;
    int fd = -1;
    // O_EXCL makes an existing name fail with EEXIST, and the next counter value is tried; another
    // error ends the attempt at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(target, ++gTemporaryCounter);
        // With an explicit mode the file starts readable by its owner alone until fchmod applies
        // that mode.
        fd = OpenFileHandle(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode >= 0 ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd < 0)
        return -1;

    bool ok = true;
    int reason = 0;
    // Keeps the errno of the first failure, which later cleanup calls could overwrite.
    auto fail = [&] {
        if (ok)
            reason = errno;
        ok = false;
    };
    // An explicit mode wins; otherwise a replaced file passes on its permission bits, and a new
    // file keeps what 0666 and the umask gave.
    if (mode >= 0)
        ::fchmod(fd, mode_t(mode) & 07777);
    else if (replacing)
        ::fchmod(fd, old.st_mode & 07777);
    if (WriteAll(fd, data, size) != int64(size)) {
        // A short write without an error is a full disk.
        errno = errno != 0 ? errno : ENOSPC;
        fail();
    }
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (ok && ::fsync(fd) != 0)
        fail();
    if (::close(fd) != 0)
        fail();
    FileReplaceFunction replace = gReplaceFunction.load();
    // Both names lie in one folder, so the default rename is atomic: readers open either the old
    // file or the complete new one.
    if (ok && (replace != nullptr ? replace : DefaultReplace)(temporary.c_str(), target.c_str()) != 0)
        fail();
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = reason != 0 ? reason : EIO;
        return -1;
    }
    // The new file is already in place, so trouble syncing the folder does not turn the result
    // into a failure.
    SyncFolderOf(target);
    return int64(size);
}

int32 RemoveStaleTemporaryFiles(const char* folder) {
    if (folder == nullptr || folder[0] == '\0')
        return 0;
    const std::string base = NativePath(folder);
    DIR* entries = ::opendir(base.c_str());
    if (entries == nullptr)
        return 0;
    int32 removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        const long pid = TemporaryNameOwner(entry->d_name);
        // This process's own temporaries may belong to a write in progress on another thread.
        if (pid <= 0 || pid == long(::getpid()))
            continue;
        // Only a writer that no longer runs: a live one (or one this user may not signal) is left alone.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        const std::string path = base + "/" + entry->d_name;
        struct stat info;
        // lstat keeps a symbolic link with a matching name from being taken for a regular file.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    ::closedir(entries);
    return removed;
}

// Returns the previous function so that a caller can put it back; null restores the plain rename.
FileReplaceFunction SetFileReplaceFunction(FileReplaceFunction replace) {
    return gReplaceFunction.exchange(replace);
}

int32 WriteBufferToFile(const char* path, const void* data, uint32 size) {
    // The result is an int32, so a larger size could not be reported.
    if (size > uint32(INT32_MAX))
        return -1;
    return WriteFileAtomically(path, data, size) == int64(size) ? int32(size) : -1;
}

bool FileExists(const char* path) {
    if (path == nullptr)
        return false;
    // Existence is tested by opening for reading, so a file this process may not read counts as
    // absent, while a device or pipe it can open counts as present.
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

// Leaves '/', '\\' and ':' alone, so it can be applied to a whole path; SanitizeFileNameComponent
// replaces those too.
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
    // The unsigned cast keeps bytes from 0x80 up, such as those of UTF-8 names, from comparing
    // below 0x20 where char is signed.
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
    // Without O_NONBLOCK, opening a pipe for reading would wait for a writer. The flag is cleared
    // again below so that later reads and writes block as usual.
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
    // The check runs on the open descriptor, so it describes the very file that is returned even
    // if the path changes meanwhile.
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
    // Create takes precedence over the read-write flag and empties an existing file.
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
    // Any value other than 0 and 1 seeks from the end.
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

// pread leaves the handle's own position alone, so positioned reads do not disturb FileRead or
// FileSeek on the same handle.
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
            // The position advances by the bytes already written, so a partial write continues
            // where it stopped.
            return ::pwrite(handle, static_cast<const char*>(buffer) + done, chunk,
                            off_t(position + int64(done)));
        },
        count);
}

void FileClose(FileHandle handle) {
    // A negative handle, as a failed open gives, is ignored.
    if (handle >= 0)
        ::close(handle);
}
