#pragma once
// A growable array of bytes (one per voicing-section entry while voicing offsets are selected), and the
// owning list that holds them: with ownsItems set, emptying or destroying the list deletes the arrays.

#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class ByteArray {
public:
    static constexpr int32 kGrowthStep = 128;

    ByteArray() = default;
    ByteArray(const ByteArray& other);
    ByteArray& operator=(const ByteArray& other);
    ~ByteArray();

    void AddItem(uint8 value);
    // 0 outside 0..count-1.
    uint8 ItemAt(int32 index) const;
    int32 CountItems() const { return count_; }
    int32 Capacity() const { return capacity_; }
    const uint8* Bytes() const { return bytes_; }
    void MakeEmpty() { count_ = 0; }

private:
    uint8* bytes_ = nullptr;
    int32 count_ = 0;
    int32 capacity_ = 0;
};

using ByteArrayList = CxOwningList<ByteArray>;
