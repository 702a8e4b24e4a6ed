/*
 * Copies a table of codes and values so that its chord and scale lists no longer depend on their
 * source. CopyFrom walks the codes up to the closing 0, keeps plain values as they are, and swaps
 * the two list addresses, held as integers, for those of this object's own lists.
 */
#include "BaseClasses/Phrases/GenerationSnapshot.h"

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

#include <cstdint>

namespace {

const CxList* ListAt(int64 value) {
    return reinterpret_cast<const CxList*>(static_cast<intptr_t>(value));
}

template <typename T>
void CopyEntries(const CxList* from, int32 limit, std::vector<std::unique_ptr<T>>& owned, CxList& list) {
    if (from == nullptr)
        return;
    // Null entries use up the limit too: with a limit of 4 and a null at index 1, three are
    // copied.
    const int32 count = limit >= 1 && limit < from->CountItems() ? limit : from->CountItems();
    for (int32 i = 0; i < count; ++i) {
        const auto* entry = static_cast<const T*>(from->ItemAt(i));
        if (entry == nullptr)
            continue;
        owned.push_back(std::make_unique<T>(*entry));
        list.AddItem(owned.back().get());
    }
}

} // namespace

void GenerationSnapshot::CopyFrom(const uint32* codes, const int64* values, int32 chordLimit) {
    mChords.clear();
    mScales.clear();
    mChordList.MakeEmpty();
    mScaleList.MakeEmpty();
    int32 n = 0;
    for (; codes != nullptr && values != nullptr && codes[n] != 0 && n < kMaxCodes - 1; ++n) {
        mCodes[n] = codes[n];
        if (codes[n] == kContextChordList) {
            CopyEntries(ListAt(values[n]), chordLimit, mChords, mChordList);
            mValues[n] = int64(reinterpret_cast<intptr_t>(&mChordList));
        } else if (codes[n] == kContextScaleList) {
            CopyEntries(ListAt(values[n]), 0, mScales, mScaleList);
            mValues[n] = int64(reinterpret_cast<intptr_t>(&mScaleList));
        } else {
            mValues[n] = values[n];
        }
    }
    // At most 63 codes were copied, so the closing 0 has a slot; null tables give an empty one.
    mCodes[n] = 0;
    mValues[n] = 0;
}
