/*
 * Stores pointers and integers in contiguous realloc blocks that may move whenever they grow.
 * Pointer additions all pass through AddItemAt and removals through RemoveItemAt, which keep the
 * items dense and in order. When memory runs out an addition is dropped and the count stays, so
 * CountItems is the way to notice it.
 */
#include "BaseClasses/Core/PointerArray.h"

#include <cstdlib>
#include <cstring>

PointerArray::PointerArray(int32 initialCapacity) {
    SetCapacity(initialCapacity < 1 ? kDefaultCapacity : initialCapacity);
}

PointerArray::PointerArray(const PointerArray& other) {
    // The extra slots let a copy take some additions before it must grow: 5 items get 25 slots.
    SetCapacity(other.count + kDefaultCapacity);
    if (other.count > 0)
        std::memcpy(items, other.items, sizeof(void*) * size_t(other.count));
    count = other.count;
}

PointerArray::~PointerArray() {
    std::free(items);
}

void PointerArray::SetCapacity(int32 newCapacity) {
    if (newCapacity <= capacity)
        return;
    // The result goes to a temporary first, because a failed realloc returns null and leaves the
    // old block valid.
    auto** grown = static_cast<void**>(std::realloc(items, sizeof(void*) * size_t(newCapacity)));
    if (grown == nullptr)
        return;
    items = grown;
    capacity = newCapacity;
}

void PointerArray::AddItem(void* item) {
    AddItemAt(item, -1);
}

void PointerArray::AddItemAt(void* item, int32 index) {
    if (count >= capacity)
        SetCapacity(capacity + kGrowth);
    // Still full here means that the growth failed.
    if (count >= capacity)
        return;
    if (index < 0 || index > count)
        index = count;
    // The ranges overlap, hence memmove; with 3 items, inserting at 1 shifts two pointers.
    std::memmove(items + index + 1, items + index, sizeof(void*) * size_t(count - index));
    items[index] = item;
    ++count;
}

bool PointerArray::RemoveItem(void* item) {
    // Only the first match goes; later duplicates stay.
    const int32 index = IndexOf(item);
    if (index < 0)
        return false;
    RemoveItemAt(index);
    return true;
}

void* PointerArray::RemoveItemAt(int32 index) {
    if (index < 0 || index >= count)
        return nullptr;
    void* item = items[index];
    std::memmove(items + index, items + index + 1, sizeof(void*) * size_t(count - index - 1));
    --count;
    return item;
}

void* PointerArray::ItemAt(int32 index) const {
    return index >= 0 && index < count ? items[index] : nullptr;
}

bool PointerArray::HasString(const char* text) const {
    if (text == nullptr)
        return false;
    // Each non-null item is read as text, so call this only on arrays that hold strings.
    for (int32 i = 0; i < count; ++i) {
        if (items[i] != nullptr && std::strcmp(static_cast<const char*>(items[i]), text) == 0)
            return true;
    }
    return false;
}

int32 PointerArray::IndexOf(const void* item) const {
    for (int32 i = 0; i < count; ++i) {
        if (items[i] == item)
            return i;
    }
    return -1;
}

void Int32Array::AddItem(int32 item) {
    if (count >= capacity) {
        const int32 grown = capacity + PointerArray::kGrowth;
        auto* block = static_cast<int32*>(std::realloc(items, sizeof(int32) * size_t(grown)));
        // The old block and capacity remain in use after a failure.
        if (block == nullptr)
            return;
        items = block;
        capacity = grown;
    }
    items[count++] = item;
}

bool Int32Array::HasItem(int32 item) const {
    for (int32 i = 0; i < count; ++i) {
        if (items[i] == item)
            return true;
    }
    return false;
}

Int32Array::~Int32Array() {
    std::free(items);
}
