#include "Platform/NamedSemaphore.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>

namespace {

bool ValidName(const char* name) {
    if (name == nullptr || name[0] != '/' || name[1] == 0)
        return false;
    // The system adds a prefix of its own to the name of the file behind the semaphore.
    return std::strlen(name) < 240 && std::strchr(name + 1, '/') == nullptr;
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
    if (!ValidName(name))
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
