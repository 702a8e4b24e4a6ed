#pragma once
// The growable array of the phrase model: notes, note indexes and pitches. It grows by its step (128 for
// every array the model makes), or by half its capacity once that is more, so that filling it item by item
// costs time in proportion to the items; it always keeps at least one slot, so a clamped read of an empty
// array still finds a value. New slots hold value-initialised items (default notes, zeros).
//
// Every access that can change the items (each non-const accessor, the pointers and references they hand
// out included) clears the array's stamp, so a stamp that is still there proves the items unchanged since
// it was set: the history's image reuses its copy of such a note list instead of copying it again (see
// DeferredNotes). The item storage is private for that reason; `count` stays a field, and a reader of a
// stamp compares it as well.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <algorithm>
#include <atomic>
#include <memory>

template <typename T> class TArray {
public:
    static constexpr int32 kDefaultGrowBy = 128;

    TArray() : items(new T[1]()), capacity(1) {}
    TArray(const TArray& other) : TArray() { CopyFrom(other); }
    TArray& operator=(const TArray& other) {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    TArray(TArray&& other) noexcept { Swap(other); }
    TArray& operator=(TArray&& other) noexcept {
        Swap(other);
        return *this;
    }
    ~TArray() = default;

    void Swap(TArray& other) noexcept {
        MarkChanged();
        other.MarkChanged();
        std::swap(items, other.items);
        std::swap(count, other.count);
        std::swap(capacity, other.capacity);
        std::swap(growby, other.growby);
    }

    // Storage for max(count, 1) items, exactly; the growth step stays this array's own. Storage of that
    // size already is kept: a phrase copied again on every update touches no fresh memory.
    void CopyFrom(const TArray& other) {
        const int32 n = std::max(other.count, 0);
        if (this == &other)
            return;
        MarkChanged();
        if (capacity == std::max(n, 1) && items != nullptr) {
            std::copy(other.items.get(), other.items.get() + n, items.get());
            if (n == 0)
                items[0] = T();
            count = n;
            return;
        }
        std::unique_ptr<T[]> fresh(new T[size_t(std::max(n, 1))]());
        std::copy(other.items.get(), other.items.get() + n, fresh.get());
        items = std::move(fresh);
        capacity = std::max(n, 1);
        count = n;
    }

    // Back to one default slot and no items.
    void Clear() {
        MarkChanged();
        items.reset(new T[1]());
        capacity = 1;
        count = 0;
    }

    // Room for at least n items; the items stay.
    void EnsureCapacity(int32 n) {
        MarkChanged();
        if (n <= capacity)
            return;
        std::unique_ptr<T[]> fresh(new T[size_t(n)]());
        std::copy(items.get(), items.get() + count, fresh.get());
        items = std::move(fresh);
        capacity = n;
    }

    // The clamped item: below 0 the first, at or past the end the last, the default slot when empty.
    T& At(int32 index) {
        MarkChanged();
        return items[size_t(ClampIndex(index))];
    }
    const T& At(int32 index) const { return items[size_t(ClampIndex(index))]; }
    T& operator[](int32 index) {
        MarkChanged();
        return items[size_t(index)];
    }
    const T& operator[](int32 index) const { return items[size_t(index)]; }

    // Appends a copy; the value may be an item of this array.
    void Add(const T& value) { Insert(value, -1); }
    // Inserts before position, or appends when the position is negative or past the end.
    void Insert(const T& value, int32 position) {
        MarkChanged();
        const T copy = value;
        Grow();
        if (position < 0 || position > count)
            position = count;
        std::move_backward(items.get() + position, items.get() + count, items.get() + count + 1);
        items[size_t(position)] = copy;
        ++count;
    }
    // Room for one item at index (appended for a negative index or one at or past the count), the items
    // from there on moved up by one; returns the slot, which keeps whatever it held: the caller writes
    // every field it needs.
    T& InsertAt(int32 index) {
        MarkChanged();
        Grow();
        if (index < 0 || index >= count)
            index = count;
        std::move_backward(items.get() + index, items.get() + count, items.get() + count + 1);
        ++count;
        return items[size_t(index)];
    }
    // Removes the item at index; nothing outside the array.
    void RemoveAt(int32 index) {
        MarkChanged();
        if (index < 0 || index >= count)
            return;
        std::move(items.get() + index + 1, items.get() + count, items.get() + index);
        --count;
    }
    // Makes room for one more item by the fixed step.
    void Grow() {
        MarkChanged();
        if (capacity <= 0)
            EnsureCapacity(growby > 0 ? growby : kDefaultGrowBy);
        else if (count >= capacity)
            EnsureCapacity(capacity + std::max(growby > 0 ? growby : kDefaultGrowBy, capacity / 2));
    }

    // Storage for exactly max(n, 1) value-initialised items, n of them counted.
    void ResetTo(int32 n) {
        MarkChanged();
        const int32 kept = std::max(n, 0);
        items.reset(new T[size_t(std::max(kept, 1))]());
        capacity = std::max(kept, 1);
        count = kept;
    }

    T* begin() {
        MarkChanged();
        return items.get();
    }
    T* end() {
        MarkChanged();
        return items.get() + count;
    }
    const T* begin() const { return items.get(); }
    const T* end() const { return items.get() + count; }
    int32 Capacity() const { return capacity; }

    // The stamp (0: none). A const holder may set it: it describes the items, it is not one of them.
    uint64 Stamp() const { return mStamp.load(std::memory_order_relaxed); }
    void SetStamp(uint64 stamp) const { mStamp.store(stamp, std::memory_order_relaxed); }
    // For a const holder that hands out pointers its callers may write through. An array never stamped
    // (most are never in an image) is not written: threads reading one through non-const access each
    // leave it as it is.
    void MarkChanged() const {
        if (mStamp.load(std::memory_order_relaxed) != 0)
            mStamp.store(0, std::memory_order_relaxed);
    }

    int32 count = 0;
    int32 growby = kDefaultGrowBy;

private:
    std::unique_ptr<T[]> items;
    int32 capacity = 0;
    // Atomic: a version being written stamps the list under the composition's lock while the window,
    // reading the notes under its own lock, clears a stamp through non-const access (only ever to 0, which
    // costs a copy, never a missed change).
    mutable std::atomic<uint64> mStamp{0};

    int32 ClampIndex(int32 index) const {
        if (count <= 0 || index < 0)
            return 0;
        return index >= count ? count - 1 : index;
    }
};

// Note indexes, as the note queries and the transposition operations collect them.
using IndexList = TArray<int32>;
