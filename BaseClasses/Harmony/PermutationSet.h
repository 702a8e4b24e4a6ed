#pragma once
// PermutationSet: the distinct orderings of a small multiset of items (at most 10), each measured by how
// far it jumps around and how often equal items stand side by side, sorted, and handed out by measure.
// The song generator fills the items with repeating values 1..k and draws an ordering of a chosen repeat
// level to make a pattern with a controlled amount of repetition.
//
// Use: construct, Init (or InitIdentity) once, Enumerate, then any number of queries. Every getter writes
// the ordered item values (not positions), itemcount of them, and leaves the output alone when no ordering
// qualifies.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

struct PermutationEntry {
    // The classes of the ordered items, 4 bits each, the first position in the highest used nibble.
    // Orderings that differ only by exchanging equal items have equal codes.
    uint64 code;
    // Index of the ordering in lexicographic enumeration order; rebuilds the position sequence.
    uint32 ordinal;
    // Last position minus first.
    int16 displacement;
    // Sum of the absolute differences of neighbouring positions.
    int16 distance;
    // Neighbouring pairs with equal item values.
    int16 repeats;
};

class PermutationSet {
public:
    static constexpr int32 kMaxItems = 10;
    static constexpr int32 kItemSlots = 16;

    PermutationSet();

    // More than kMaxItems items (or a negative count, or no values) leave the set as it was.
    void Init(int32 n, const int32* values);
    // Items 1..n.
    void InitIdentity(int32 n);
    // With canonical set, of all orderings that differ only by renaming the values, only the one that
    // names its values in first-appearance order (each new value at most one above the largest before it)
    // is kept. Replaces what an earlier call stored.
    void Enumerate(bool canonical);

    int32 RepeatLevelCount() const { return maxrepeats - minrepeats + 1; }
    // Levels are offsets from the smallest value stored.
    int32 CountWithRepeats(int32 level) const;
    int32 CountWithDistance(int32 level) const;
    // The index-th ordering of the level in sorted order; false (output untouched) when there is none.
    bool GetWithRepeats(int32 level, int32 index, int32* out) const;
    bool GetWithDistance(int32 level, int32 index, int32* out) const;
    // An ordering of the level drawn with RanmarUniform.
    bool GetRandomWithRepeats(int32 level, int32* out) const;
    bool GetRandomWithDistance(int32 level, int32* out) const;
    bool GetOrdering(int32 sortedIndex, int32* out) const;

    // The sort order: non-negative displacement first; among those smaller distance first, among the
    // negative ones larger distance first; ties by ordinal.
    static bool CompareEntries(const PermutationEntry* a, const PermutationEntry* b);

    int32 itemcount;
    int32 orderingcount;
    int32 mindistance;
    int32 maxdistance;
    int32 minrepeats;
    int32 maxrepeats;
    int32 items[kItemSlots];
    // 1 + the position of the first item with an equal value.
    int32 classes[kItemSlots];
    bool hasduplicates;
    int32 entrycount;
    // In enumeration order; `order` points into it and is rebuilt by every Enumerate.
    std::vector<PermutationEntry> entries;
    std::vector<const PermutationEntry*> order;

private:
    int32 CountWhere(int16 PermutationEntry::*field, int32 value) const;
    const PermutationEntry* NthWhere(int16 PermutationEntry::*field, int32 value, int32 index) const;
    const PermutationEntry* RandomWhere(int16 PermutationEntry::*field, int32 value) const;
    void WriteOrdering(const PermutationEntry& entry, int32* out) const;
};
