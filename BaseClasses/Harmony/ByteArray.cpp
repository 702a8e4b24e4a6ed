/*
 * Stores bytes in a buffer that grows by a fixed step when full; construction by copy, assignment
 * and single appends share AddItem as the one growth path.
 */
#include "BaseClasses/Harmony/ByteArray.h"
#include "CORVEX/UtilityKit/Allocate.h"

#include <cstdlib>
#include <cstring>

ByteArray::ByteArray(const ByteArray& other) {
    *this = other;
}

ByteArray& ByteArray::operator=(const ByteArray& other) {
    if (this == &other)
        return *this;
    // Only the count is reset, so the buffer already held is reused.
    count_ = 0;
    for (int32 i = 0; i < other.count_; ++i)
        AddItem(other.bytes_[i]);
    return *this;
}

ByteArray::~ByteArray() {
    std::free(bytes_);
}

void ByteArray::AddItem(uint8 value) {
    if (count_ >= capacity_) {
        const int32 newCapacity = capacity_ + kGrowthStep;
        bytes_ = static_cast<uint8*>(ReallocateOrAbort(bytes_, size_t(newCapacity)));
        capacity_ = newCapacity;
    }
    bytes_[count_++] = value;
}

uint8 ByteArray::ItemAt(int32 index) const {
    return index >= 0 && index < count_ ? bytes_[index] : 0;
}
