#pragma once
// A growable array of pointers that does not own its items; and its 32-bit integer twin. The sound
// files keep their chunk tree in one.

#include "CORVEX/UtilityKit/CxTypes.h"

class PointerArray {
public:
    static constexpr int32 kDefaultCapacity = 20;
    static constexpr int32 kGrowth = 512;

    explicit PointerArray(int32 capacity = kDefaultCapacity);
    PointerArray(const PointerArray& other);
    PointerArray& operator=(const PointerArray&) = delete;
    virtual ~PointerArray();

    void AddItem(void* item);
    // An index below 0 or above the count appends.
    void AddItemAt(void* item, int32 index);
    bool RemoveItem(void* item);
    void* RemoveItemAt(int32 index);
    void* ItemAt(int32 index) const;
    int32 CountItems() const { return count; }
    bool HasItem(const void* item) const { return IndexOf(item) >= 0; }
    // True when an item, taken as a zero-terminated text, equals text.
    bool HasString(const char* text) const;
    int32 IndexOf(const void* item) const;
    // Never shrinks.
    void SetCapacity(int32 capacity);

private:
    void** items = nullptr;
    int32 capacity = 0;
    int32 count = 0;
};

class Int32Array {
public:
    void AddItem(int32 item);
    bool HasItem(int32 item) const;
    int32 CountItems() const { return count; }
    ~Int32Array();

private:
    int32* items = nullptr;
    int32 capacity = 0;
    int32 count = 0;
};
