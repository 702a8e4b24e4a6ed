#pragma once
// A list of variable-sized byte blocks kept in two allocations: an entry array (offset, size, tag per
// block) and one data area the blocks' bytes are copied into. The data area only grows at its end, in
// steps of 4096 bytes; the entry array grows by 128 entries. Blocks are never removed.
//
// A pointer from BlockAt is valid until the next add that grows the data area.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxBlockList {
public:
    static constexpr int32 kEntryStep = 128;
    static constexpr int32 kDataStep = 4096;

    // Reserves entryCount entries and, when sizeHint >= 1, entryCount * sizeHint data bytes.
    explicit CxBlockList(int32 entryCount = 0, int32 sizeHint = 0);
    CxBlockList(const CxBlockList&) = delete;
    CxBlockList& operator=(const CxBlockList&) = delete;
    virtual ~CxBlockList();

    // Appends a copy of size bytes as the last block. Null bytes give a zero-filled block. A negative
    // size, or one that would take the data area past 2 GiB, adds nothing.
    void AddBlock(const void* bytes, int32 size, uint32 tag);
    // As AddBlock, but the entry goes before index when 0 <= index < count (any other index appends).
    // The bytes are appended to the data area either way.
    void AddBlockAt(const void* bytes, int32 size, uint32 tag, int32 index);

    // The block's first byte, or null when the index is out of range; size and tag are stored through the
    // pointers that are not null.
    uint8* BlockAt(int32 index, int32* size = nullptr, uint32* tag = nullptr);
    const uint8* BlockAt(int32 index, int32* size = nullptr, uint32* tag = nullptr) const;

    int32 CountBlocks() const { return mEntryCount; }
    // Storage state, for code that cares about allocation (and for tests).
    int32 EntryCapacity() const { return mEntryCapacity; }
    int32 DataCapacity() const { return mDataCapacity; }
    int32 DataUsed() const { return mDataUsed; }

private:
    struct Entry {
        uint32 offset;
        int32 size;
        uint32 tag;
    };

    // False when the block cannot be stored.
    bool Reserve(int32 size);

    Entry* mEntries = nullptr;
    int32 mEntryCapacity = 0;
    int32 mEntryCount = 0;
    uint8* mData = nullptr;
    int32 mDataCapacity = 0;
    int32 mDataUsed = 0;
};
