#include "CORVEX/UtilityKit/CxBlockList.h"
#include "CORVEX/UtilityKit/Allocate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

void* AllocateBytes(size_t bytes) {
    return AllocateOrAbort(bytes);
}

} // namespace

CxBlockList::CxBlockList(int32 entryCount, int32 sizeHint) {
    if (entryCount >= 1) {
        mEntries = static_cast<Entry*>(AllocateBytes(sizeof(Entry) * static_cast<size_t>(entryCount)));
        mEntryCapacity = entryCount;
        const int64 dataBytes = int64(entryCount) * sizeHint;
        // A hint too large for the data area's int32 size only loses the preallocation.
        if (sizeHint >= 1 && dataBytes <= std::numeric_limits<int32>::max()) {
            mData = static_cast<uint8*>(AllocateBytes(static_cast<size_t>(dataBytes)));
            mDataCapacity = static_cast<int32>(dataBytes);
        }
    }
}

CxBlockList::~CxBlockList() {
    std::free(mEntries);
    std::free(mData);
}

bool CxBlockList::Reserve(int32 size) {
    if (size < 0)
        return false;
    const int64 needed = int64(mDataUsed) + size;
    if (needed > std::numeric_limits<int32>::max())
        return false;

    if (mEntryCapacity <= mEntryCount) {
        const int32 newCapacity = mEntryCapacity + kEntryStep;
        Entry* entries = static_cast<Entry*>(AllocateBytes(sizeof(Entry) * static_cast<size_t>(newCapacity)));
        if (mEntryCount > 0)
            std::memcpy(entries, mEntries, sizeof(Entry) * static_cast<size_t>(mEntryCount));
        std::free(mEntries);
        mEntries = entries;
        mEntryCapacity = newCapacity;
    }

    // An empty block also gets a data area, so that BlockAt gives null only for a bad index.
    if (needed > mDataCapacity || mData == nullptr) {
        const int64 steps = std::max<int64>(1, (needed - mDataCapacity + kDataStep - 1) / kDataStep);
        const int64 newCapacity =
            std::min<int64>(mDataCapacity + steps * kDataStep, std::numeric_limits<int32>::max());
        uint8* data = static_cast<uint8*>(AllocateBytes(static_cast<size_t>(newCapacity)));
        if (mDataUsed > 0)
            std::memcpy(data, mData, static_cast<size_t>(mDataUsed));
        std::free(mData);
        mData = data;
        mDataCapacity = static_cast<int32>(newCapacity);
    }
    return true;
}

void CxBlockList::AddBlock(const void* bytes, int32 size, uint32 tag) {
    AddBlockAt(bytes, size, tag, -1);
}

void CxBlockList::AddBlockAt(const void* bytes, int32 size, uint32 tag, int32 index) {
    if (!Reserve(size))
        return;
    if (size > 0) {
        if (bytes != nullptr)
            std::memcpy(mData + mDataUsed, bytes, static_cast<size_t>(size));
        else
            std::memset(mData + mDataUsed, 0, static_cast<size_t>(size));
    }
    int32 slot = mEntryCount;
    if (index >= 0 && index < mEntryCount) {
        std::memmove(mEntries + index + 1, mEntries + index,
                     sizeof(Entry) * static_cast<size_t>(mEntryCount - index));
        slot = index;
    }
    mEntries[slot] = Entry{static_cast<uint32>(mDataUsed), size, tag};
    mDataUsed += size;
    ++mEntryCount;
}

uint8* CxBlockList::BlockAt(int32 index, int32* size, uint32* tag) {
    return const_cast<uint8*>(static_cast<const CxBlockList*>(this)->BlockAt(index, size, tag));
}

const uint8* CxBlockList::BlockAt(int32 index, int32* size, uint32* tag) const {
    if (index < 0 || index >= mEntryCount)
        return nullptr;
    const Entry& entry = mEntries[index];
    if (size != nullptr)
        *size = entry.size;
    if (tag != nullptr)
        *tag = entry.tag;
    return mData + entry.offset;
}
