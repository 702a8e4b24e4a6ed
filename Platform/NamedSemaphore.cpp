#include "Platform/NamedSemaphore.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

bool ValidName(const char* name) {
    if (name == nullptr || name[0] != '/' || name[1] == 0)
        return false;
    // The system adds a prefix of its own to the name of the file behind the semaphore.
    return std::strlen(name) < 240 && std::strchr(name + 1, '/') == nullptr;
}

// Where the system keeps the file behind a named semaphore "/name": "sem.name" in its shared-memory
// folder.
constexpr const char* kSemaphoreFolder = "/dev/shm";
constexpr const char* kSemaphoreFilePrefix = "sem.";

std::string SemaphoreFile(const char* name) {
    return std::string(kSemaphoreFolder) + "/" + kSemaphoreFilePrefix + (name + 1);
}

// Whether the semaphore's file is a plain file of this user: a semaphore another user made (or a link
// planted in its place) could be posted or drained by them.
bool OwnedByThisUser(const char* name) {
    struct stat status = {};
    return ::lstat(SemaphoreFile(name).c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_uid == ::geteuid();
}

sem_t* Handle(void* handle) {
    return static_cast<sem_t*>(handle);
}

} // namespace

NamedSemaphore::~NamedSemaphore() {
    Close();
}

bool NamedSemaphore::Create(const char* name, uint32_t initial) {
    Close();
    if (!ValidName(name) || initial > uint32_t(SEM_VALUE_MAX))
        return false;
    sem_unlink(name);
    sem_t* handle = sem_open(name, O_CREAT | O_EXCL, 0600, unsigned(initial));
    if (handle == SEM_FAILED)
        return false;
    mHandle = handle;
    mCreator = true;
    std::strncpy(mName, name, sizeof mName - 1);
    return true;
}

bool NamedSemaphore::Open(const char* name) {
    Close();
    if (!ValidName(name) || !OwnedByThisUser(name))
        return false;
    sem_t* handle = sem_open(name, 0);
    if (handle == SEM_FAILED)
        return false;
    mHandle = handle;
    mCreator = false;
    std::strncpy(mName, name, sizeof mName - 1);
    return true;
}

void NamedSemaphore::Close() {
    if (mHandle != nullptr)
        sem_close(Handle(mHandle));
    if (mCreator && mName[0] != 0)
        sem_unlink(mName);
    mHandle = nullptr;
    mCreator = false;
    mName[0] = 0;
}

bool NamedSemaphore::Post() {
    return mHandle != nullptr && sem_post(Handle(mHandle)) == 0;
}

bool NamedSemaphore::Wait() {
    if (mHandle == nullptr)
        return false;
    while (sem_wait(Handle(mHandle)) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool NamedSemaphore::TimedWait(int32_t milliseconds) {
    if (mHandle == nullptr)
        return false;
    timespec deadline = {};
    // On the monotonic clock, so that a change of the wall clock neither cuts nor stretches the wait.
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const int64_t nanoseconds = deadline.tv_nsec + int64_t(milliseconds < 0 ? 0 : milliseconds) * 1000000;
    deadline.tv_sec += time_t(nanoseconds / 1000000000);
    deadline.tv_nsec = long(nanoseconds % 1000000000);
    while (sem_clockwait(Handle(mHandle), CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

bool NamedSemaphore::TryWait() {
    if (mHandle == nullptr)
        return false;
    while (sem_trywait(Handle(mHandle)) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

void NamedSemaphore::Unlink(const char* name) {
    if (ValidName(name))
        sem_unlink(name);
}

std::vector<std::string> NamedSemaphore::Names(const char* prefix) {
    std::vector<std::string> names;
    if (prefix == nullptr || prefix[0] != '/')
        return names;
    const std::string wanted = std::string(kSemaphoreFilePrefix) + (prefix + 1);
    DIR* folder = ::opendir(kSemaphoreFolder);
    if (folder == nullptr)
        return names;
    while (const dirent* entry = ::readdir(folder)) {
        if (std::strncmp(entry->d_name, wanted.c_str(), wanted.size()) == 0) {
            std::string name = "/";
            name.append(entry->d_name + std::strlen(kSemaphoreFilePrefix));
            names.push_back(std::move(name));
        }
    }
    ::closedir(folder);
    return names;
}
