/*
 * Stores pointers in order, first in the buffer inside the object, later in a heap array. A
 * capacity of 0 is the sole mark of inline storage, so code that changes mItems must keep
 * mCapacity in step. Additions make room first and write afterwards, since growing replaces the
 * array; copies and moves go through CopyItemsFrom and SwapWith. Lookup compares addresses, except
 * in HasString, which reads the items as text.
 */
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/Allocate.h"

#include "CORVEX/UtilityKit/CxStringUtils.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

void** AllocateSlots(int32 slots) {
    return static_cast<void**>(AllocateOrAbort(ArrayBytesOrAbort(static_cast<size_t>(slots), sizeof(void*))));
}

} // namespace

CxList::CxList() = default;

CxList::CxList(const CxList& other) {
    CopyItemsFrom(other);
}

CxList::CxList(CxList&& other) noexcept {
    SwapWith(other);
}

CxList& CxList::operator=(const CxList& other) {
    if (this != &other)
        CopyItemsFrom(other);
    return *this;
}

CxList& CxList::operator=(CxList&& other) noexcept {
    if (this != &other)
        SwapWith(other);
    return *this;
}

CxList::~CxList() {
    ReleaseHeap();
}

// Leaves mCount alone: until the caller sets it, the count may exceed the inline slots.
void CxList::ReleaseHeap() {
    if (!IsInline())
        std::free(mItems);
    mItems = mInline;
    mCapacity = 0;
}

void CxList::CopyItemsFrom(const CxList& other) {
    if (this == &other)
        return;
    ReleaseHeap();
    const int32 n = other.mCount;
    if (n > kInlineItems) {
        mItems = AllocateSlots(n + kGrowthStep);
        mCapacity = n + kGrowthStep;
    }
    if (n > 0)
        std::memcpy(mItems, other.mItems, sizeof(void*) * static_cast<size_t>(n));
    mCount = n;
}

// newCapacity must be at least mCount and not 0, which would mark the new array as inline.
void CxList::MoveToHeap(int32 newCapacity) {
    void** slots = AllocateSlots(newCapacity);
    if (mCount > 0)
        std::memcpy(slots, mItems, sizeof(void*) * static_cast<size_t>(mCount));
    // Tests the old mCapacity, so it must come before the new one is stored; the inline buffer
    // must not reach free.
    if (!IsInline())
        std::free(mItems);
    mItems = slots;
    mCapacity = newCapacity;
}

void CxList::GrowForOne() {
    if (IsInline()) {
        if (mCount == kInlineItems)
            MoveToHeap(kGrowthStep);
    } else if (mCount == mCapacity) {
        MoveToHeap(mCapacity + kGrowthStep);
    }
}

void CxList::AddItem(void* item) {
    GrowForOne();
    mItems[mCount++] = item;
}

void CxList::AddItem(void* item, int32 index) {
    if (index < 0 || index >= mCount) {
        AddItem(item);
        return;
    }
    // Growing comes first because the shift needs a free slot: with 5 items and index 2, three
    // pointers move up by one.
    GrowForOne();
    std::memmove(mItems + index + 1, mItems + index, sizeof(void*) * static_cast<size_t>(mCount - index));
    mItems[index] = item;
    ++mCount;
}

bool CxList::AddList(const CxList& other) {
    const int32 added = other.mCount;
    if (added < 1)
        return false;
    // An inline list has capacity 0 and so moves to the heap even for a small sum: 2 + 3 items get
    // 25 slots.
    if (mCapacity < mCount + added)
        MoveToHeap(mCount + added + kAddListSlack);
    // Read other.mItems only now: when other is this list, the move above has replaced the array.
    std::memmove(mItems + mCount, other.mItems, sizeof(void*) * static_cast<size_t>(added));
    mCount += added;
    return true;
}

bool CxList::RemoveItem(const void* item) {
    const int32 index = IndexOf(item);
    if (index < 0)
        return false;
    RemoveItem(index);
    return true;
}

void* CxList::RemoveItem(int32 index) {
    if (index < 0 || index >= mCount)
        return nullptr;
    void* item = mItems[index];
    std::memmove(mItems + index, mItems + index + 1, sizeof(void*) * static_cast<size_t>(mCount - index - 1));
    --mCount;
    return item;
}

bool CxList::ReplaceItem(int32 index, void* item) {
    if (index < 0 || index >= mCount)
        return false;
    mItems[index] = item;
    return true;
}

void CxList::MakeEmpty() {
    mCount = 0;
}

// The order of items that compare equal is unspecified, as qsort is not stable.
void CxList::SortItems(CompareFunction compare) {
    if (mCount > 1 && compare != nullptr)
        std::qsort(mItems, static_cast<size_t>(mCount), sizeof(void*), compare);
}

void CxList::SwapWith(CxList& other) {
    if (this == &other)
        return;
    if (!IsInline() && !other.IsInline()) {
        std::swap(mItems, other.mItems);
        std::swap(mCapacity, other.mCapacity);
    } else if (!IsInline()) {
        // mItems still points at the heap array here, so the unused inline buffer can take the
        // other list's items before the array is handed over.
        std::memcpy(mInline, other.mInline, sizeof(mInline));
        other.mItems = mItems;
        other.mCapacity = mCapacity;
        mItems = mInline;
        mCapacity = 0;
    } else if (!other.IsInline()) {
        other.SwapWith(*this);
        // The nested call takes the branch above and swaps the counts itself; falling through
        // would swap them back.
        return;
    } else {
        // Each mItems points into its own object, so the contents are exchanged; swapped pointers
        // would refer to the other list's buffer.
        void* temporary[kInlineItems];
        std::memcpy(temporary, mInline, sizeof(mInline));
        std::memcpy(mInline, other.mInline, sizeof(mInline));
        std::memcpy(other.mInline, temporary, sizeof(mInline));
    }
    std::swap(mCount, other.mCount);
}

bool CxList::SwapItems(int32 indexA, int32 indexB) {
    if (indexA < 0 || indexA >= mCount || indexB < 0 || indexB >= mCount)
        return false;
    std::swap(mItems[indexA], mItems[indexB]);
    return true;
}

void* CxList::ItemAt(int32 index) const {
    if (index < 0 || index >= mCount)
        return nullptr;
    return mItems[index];
}

bool CxList::HasItem(const void* item) const {
    return IndexOf(item) >= 0;
}

bool CxList::HasString(const char* text) const {
    if (text == nullptr)
        text = "";
    for (int32 i = 0; i < mCount; ++i) {
        const char* itemText = static_cast<const char*>(mItems[i]);
        if (itemText != nullptr && CompareNoCase(itemText, text) == 0)
            return true;
    }
    return false;
}

void CxList::ForEach(std::function<void(void*)> function) const {
    // A function that removes the current item makes the loop skip the next one, which slides into
    // its slot.
    for (int32 i = 0; i < mCount; ++i)
        function(mItems[i]);
}

int32 CxList::IndexOf(const void* item) const {
    for (int32 i = 0; i < mCount; ++i) {
        if (mItems[i] == item)
            return i;
    }
    return -1;
}
