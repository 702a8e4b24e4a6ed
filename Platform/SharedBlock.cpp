#include "Platform/SharedBlock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ValidName(const char* name) {
    if (name == nullptr || name[0] != '/' || name[1] == 0)
        return false;
    const size_t length = std::strlen(name);
    return length < 250 && std::strchr(name + 1, '/') == nullptr;
}

// Another user's object under the name may be read and written by them: it is never used.
bool OwnedByThisUser(const struct stat& status) {
    return status.st_uid == ::geteuid();
}

} // namespace

SharedBlock::~SharedBlock() {
    Close();
}

int32_t SharedBlock::Create(const char* name, size_t size) {
    Close();
    if (!ValidName(name) || size == 0)
        return kFailed;
    // Open without O_EXCL and decide by the lock: a block whose lock is free belongs to nobody, whoever
    // made it. Two starting owners cannot both win, since the lock is taken in one step.
    int descriptor = shm_open(name, O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return kFailed;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(descriptor);
        return error == EWOULDBLOCK ? kOwned : kFailed;
    }
    struct stat status = {};
    if (fstat(descriptor, &status) != 0 || !OwnedByThisUser(status)) {
        close(descriptor);
        return kFailed;
    }
    if (status.st_size != 0) {
        // A block left by an owner that died. Processes may still have it mapped, so it is not cut or
        // cleared under them: the name gets a fresh object, and they keep the old one to themselves.
        // Another owner starting now may make that fresh object first; then it is the owner.
        shm_unlink(name);
        close(descriptor);
        descriptor = shm_open(name, O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return errno == EEXIST ? kOwned : kFailed;
        if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            close(descriptor);
            return error == EWOULDBLOCK ? kOwned : kFailed;
        }
    }
    if (ftruncate(descriptor, off_t(size)) != 0) {
        close(descriptor);
        return kFailed;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    if (data == MAP_FAILED) {
        close(descriptor);
        return kFailed;
    }
    mData = static_cast<uint8_t*>(data);
    mSize = size;
    mDescriptor = descriptor;
    mOwner = true;
    std::strncpy(mName, name, sizeof mName - 1);
    return kOk;
}

int32_t SharedBlock::Open(const char* name, size_t size) {
    Close();
    if (!ValidName(name) || size == 0)
        return kFailed;
    const int descriptor = shm_open(name, O_RDWR | O_CLOEXEC, 0);
    if (descriptor < 0)
        return kFailed;
    struct stat status = {};
    if (fstat(descriptor, &status) != 0 || !OwnedByThisUser(status) || status.st_size < off_t(size)) {
        close(descriptor);
        return kFailed;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    close(descriptor);
    if (data == MAP_FAILED)
        return kFailed;
    mData = static_cast<uint8_t*>(data);
    mSize = size;
    mOwner = false;
    std::strncpy(mName, name, sizeof mName - 1);
    return kOk;
}

void SharedBlock::Close() {
    if (mData != nullptr)
        munmap(mData, mSize);
    // Remove the name while still holding the lock, so a new owner never finds it half torn down.
    if (mOwner && mName[0] != 0)
        shm_unlink(mName);
    if (mDescriptor >= 0)
        close(mDescriptor);
    mData = nullptr;
    mSize = 0;
    mDescriptor = -1;
    mOwner = false;
    mName[0] = 0;
}
