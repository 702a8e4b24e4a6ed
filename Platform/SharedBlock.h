#pragma once
// A named block of shared memory: what a named file mapping is to a Windows program. One process owns
// the block (Create) and others attach to it (Open). The owner holds an exclusive lock on the object for
// as long as it lives, so a block left behind by an owner that died is recognised: its lock is free, and
// the next owner takes the block over instead of refusing to start. A block is made readable and writable
// by its owner's user alone, and a block of that name another user made is neither taken over nor opened.

#include <cstddef>
#include <cstdint>

class SharedBlock {
public:
    static constexpr int32_t kOk = 0;
    // Another live owner holds the block.
    static constexpr int32_t kOwned = -1;
    static constexpr int32_t kFailed = -2;

    SharedBlock() = default;
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // Creates (or takes over a stale) block of size bytes under name ("/name", no other slash), zeroed,
    // mapped for reading and writing. kOk, kOwned or kFailed.
    int32_t Create(const char* name, size_t size);
    // Attaches to an existing block of this user of at least size bytes. kOk or kFailed.
    int32_t Open(const char* name, size_t size);
    // Unmaps; the owner also removes the name.
    void Close();

    uint8_t* Data() const { return mData; }
    size_t Size() const { return mSize; }
    bool IsOpen() const { return mData != nullptr; }
    bool IsOwner() const { return mOwner; }

private:
    uint8_t* mData = nullptr;
    size_t mSize = 0;
    int mDescriptor = -1;
    bool mOwner = false;
    char mName[256] = {};
};
