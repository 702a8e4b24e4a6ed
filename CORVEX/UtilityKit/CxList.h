#pragma once
// An ordered list of untyped pointers. Up to 8 items live in the list itself; the ninth moves them to a
// heap array that grows in fixed steps of 128 slots. The list never owns its items (see CxOwningList).
// Null is a legal item. Emptying keeps the heap array; only SwapWith brings a list back inline.
//
// Index arguments are out of range when below 0 or not below the count.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>

class CxList {
public:
    static constexpr int32 kInlineItems = 8;
    static constexpr int32 kGrowthStep = 128;
    // Extra slots AddList leaves when it has to move the items.
    static constexpr int32 kAddListSlack = 20;

    // Receives two pointers to item slots; negative, 0 or positive.
    using CompareFunction = int (*)(const void* a, const void* b);

    CxList();
    // Up to 8 items go inline, more to a heap array of count + 128 slots.
    CxList(const CxList& other);
    // Moves swap the two lists' contents: a moved-from list holds the target's former items.
    CxList(CxList&& other) noexcept;
    CxList& operator=(const CxList& other);
    CxList& operator=(CxList&& other) noexcept;
    virtual ~CxList();

    // Replaces this list's items by copies of the other's pointers, as the copy constructor lays them out.
    void CopyItemsFrom(const CxList& other);

    void AddItem(void* item);
    // Inserts before index when 0 <= index < count; any other index appends.
    void AddItem(void* item, int32 index);
    // False, and nothing changes, when the other list is empty.
    bool AddList(const CxList& other);

    // Removes the first slot holding the pointer; false when absent.
    bool RemoveItem(const void* item);
    // The removed item, or null when out of range.
    void* RemoveItem(int32 index);
    bool ReplaceItem(int32 index, void* item);
    // Sets the count to 0 and keeps the heap array.
    virtual void MakeEmpty();

    void SortItems(CompareFunction compare);
    void SwapWith(CxList& other);
    bool SwapItems(int32 indexA, int32 indexB);

    void* ItemAt(int32 index) const;
    // Valid until the next operation that grows or swaps the list.
    void** Items() const { return mItems; }
    bool HasItem(const void* item) const;
    // True when an item, read as a NUL-terminated text, equals the text with ASCII letters folded. Every
    // non-null item must be a text; null items never match.
    bool HasString(const char* text) const;
    int32 IndexOf(const void* item) const;
    // Calls the function with each item in index order, reading the count again before every call, so
    // items appended meanwhile are visited too. An empty function throws std::bad_function_call at the
    // first item (never for an empty list).
    void ForEach(std::function<void(void*)> function) const;
    int32 CountItems() const { return mCount; }
    bool IsEmpty() const { return mCount < 1; }
    // Slots of the heap array; 0 while the items live inline.
    int32 Capacity() const { return mCapacity; }

protected:
    // Sets the count to 0 without the virtual call, for subclasses that have released their items.
    void ResetCount() { mCount = 0; }

private:
    bool IsInline() const { return mCapacity == 0; }
    // Makes room for one more item by the fixed-step rule.
    void GrowForOne();
    // Moves the items to a new heap array of newCapacity slots.
    void MoveToHeap(int32 newCapacity);
    void ReleaseHeap();

    void* mInline[kInlineItems] = {};
    void** mItems = mInline;
    int32 mCapacity = 0;
    int32 mCount = 0;
};
