#pragma once
// A CxList whose flags say what emptying and destroying the list does to its items:
//  - ownsItems: every non-null item is a TItem made with new; it is deleted.
//  - ownsBlocks (when ownsItems is clear): every item is a malloc'ed block; it is freed.
// Both flags start clear, so the list behaves as a plain CxList until its filler sets one. Items taken
// out with RemoveItem or ReplaceItem are never released: they become the caller's.

#include <concepts>
#include <cstdlib>
#include <utility>

#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxStringUtils.h"

template <typename TItem> class CxOwningList : public CxList {
public:
    CxOwningList() = default;
    // Copying would release the same items twice.
    CxOwningList(const CxOwningList&) = delete;
    CxOwningList& operator=(const CxOwningList&) = delete;
    // The moved-from list keeps this list's former items and flags, and releases them in its turn.
    CxOwningList(CxOwningList&& other) noexcept { SwapAll(other); }
    CxOwningList& operator=(CxOwningList&& other) noexcept {
        if (this != &other)
            SwapAll(other);
        return *this;
    }
    ~CxOwningList() override { ReleaseItems(); }

    // Releases the items as the flags say, then sets the count to 0 (the heap array stays).
    void MakeEmpty() override { ReleaseItems(); }

    TItem* ItemAt(int32 index) const { return static_cast<TItem*>(CxList::ItemAt(index)); }

    // Items of a type with a text (CxString) are compared by that text, without regard to ASCII case.
    bool HasString(const char* text) const {
        if constexpr (requires(const TItem& item) {
                          { item.Text() } -> std::convertible_to<const char*>;
                      }) {
            if (text == nullptr)
                text = "";
            for (int32 i = 0; i < CountItems(); ++i) {
                const TItem* item = ItemAt(i);
                if (item != nullptr && CompareNoCase(item->Text(), text) == 0)
                    return true;
            }
            return false;
        } else {
            return CxList::HasString(text);
        }
    }

    bool ownsItems = false;
    bool ownsBlocks = false;

private:
    void SwapAll(CxOwningList& other) {
        SwapWith(other);
        std::swap(ownsItems, other.ownsItems);
        std::swap(ownsBlocks, other.ownsBlocks);
    }

    void ReleaseItems() {
        if (ownsItems) {
            for (int32 i = 0; i < CountItems(); ++i)
                delete static_cast<TItem*>(Items()[i]);
        } else if (ownsBlocks) {
            for (int32 i = 0; i < CountItems(); ++i)
                std::free(Items()[i]);
        }
        ResetCount();
    }
};
