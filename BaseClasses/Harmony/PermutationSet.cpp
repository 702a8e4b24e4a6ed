/*
 * Enumerates the orderings of up to ten numbers and answers queries on them by adjacent repeats or
 * by distance. Init or InitIdentity sets the items, Enumerate then builds the entries and a sorted
 * list of pointers to them, and the getters read that list; before Enumerate they find nothing. An
 * entry stores just its lexicographic rank and its measures, and WriteOrdering rebuilds the
 * numbers from the rank. Levels in the queries count up from the smallest value Enumerate found.
 */
#include "BaseClasses/Harmony/PermutationSet.h"

#include "CORVEX/UtilityKit/CxRandom.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace {

// Entry n is n!, so the table needs kMaxItems + 1 entries; 10! still fits in 32 bits.
constexpr int32 kFactorials[PermutationSet::kMaxItems + 1] = {1,   1,    2,     6,      24,     120,
                                                              720, 5040, 40320, 362880, 3628800};

// Positions 1..n arranged as the rank-th permutation in lexicographic order (rank 0 is the identity).
void PositionsOfRank(int32 n, uint32 rank, int32* positions) {
    // Decodes the rank digit by digit in the factorial number system. For n = 3 and rank 3 the
    // blocks are 2, 1, 1: pick 1 takes position 2 with rank 1 left, pick 1 of {1, 3} takes 3, and
    // 1 remains, giving 2 3 1.
    int32 remaining[PermutationSet::kMaxItems];
    for (int32 i = 0; i < n; ++i)
        remaining[i] = i + 1;
    int32 left = n;
    rank %= uint32(kFactorials[n]);
    for (int32 i = 0; i < n; ++i) {
        const uint32 block = uint32(kFactorials[n - 1 - i]);
        const int32 pick = int32(rank / block);
        rank %= block;
        positions[i] = remaining[pick];
        // Closes the gap while keeping the unused positions ascending, which the lexicographic
        // order depends on.
        for (int32 j = pick; j < left - 1; ++j)
            remaining[j] = remaining[j + 1];
        --left;
    }
}

} // namespace

PermutationSet::PermutationSet()
    : itemcount(0), orderingcount(0), mindistance(0), maxdistance(0), minrepeats(0),
      maxrepeats(0), items{}, classes{}, hasduplicates(false), entrycount(0) {}

void PermutationSet::Init(int32 n, const int32* values) {
    // Input that cannot be used leaves the whole set as it was.
    if (n < 0 || n > kMaxItems || (n > 0 && values == nullptr))
        return;
    itemcount = n;
    orderingcount = kFactorials[n];
    // The old entries refer to the former items, so they are dropped and Enumerate has to run
    // again.
    entries.clear();
    order.clear();
    entrycount = 0;
    for (int32 i = 0; i < n; ++i)
        items[i] = values[i];
    hasduplicates = false;
    for (int32 i = 0; i < n; ++i) {
        // Equal items share the class of their first occurrence: items 5, 7, 5 get classes 1, 2,
        // 1. The nearest equal item before it is enough, since its class is already settled.
        classes[i] = i + 1;
        for (int32 j = i - 1; j >= 0; --j) {
            if (items[j] == items[i]) {
                classes[i] = classes[j];
                hasduplicates = true;
                break;
            }
        }
    }
}

void PermutationSet::InitIdentity(int32 n) {
    // Checked here too, because the local array is filled before Init could refuse the count.
    if (n < 0 || n > kMaxItems)
        return;
    int32 values[kMaxItems];
    for (int32 i = 0; i < n; ++i)
        values[i] = i + 1;
    Init(n, values);
}

// Walks all n! orderings of the positions and keeps one entry per distinct ordering of the items.
// With canonical, an ordering survives only if each value is at most one above the largest before
// it, counting from 0: of 1, 1, 2 the orderings 1 1 2 and 1 2 1 stay, and 2 1 1 goes.
void PermutationSet::Enumerate(bool canonical) {
    mindistance = 1000000;
    minrepeats = 1000000;
    maxdistance = 0;
    maxrepeats = 0;
    entrycount = 0;
    entries.clear();
    order.clear();

    const int32 n = itemcount;
    int32 positions[kMaxItems];
    for (int32 i = 0; i < n; ++i)
        positions[i] = i + 1;
    // Duplicate orderings are found by code; a hash set keeps that linear at ten items.
    std::unordered_set<uint64> codes;

    for (int32 ordinal = 0; ordinal < orderingcount; ++ordinal) {
        bool keep = true;
        if (canonical) {
            int32 largest = 0;
            for (int32 i = 0; i < n && keep; ++i) {
                const int32 value = items[positions[i] - 1];
                if (value > largest + 1)
                    keep = false;
                largest = std::max(largest, value);
            }
        }
        uint64 code = 0;
        // Four bits per item hold classes 1 to 10, and ten items take 40 of the 64 bits. Orderings
        // that look alike therefore get the same code.
        for (int32 i = 0; i < n; ++i)
            code = (code << 4) | uint64(classes[positions[i] - 1] & 0xF);
        if (keep && hasduplicates)
            keep = codes.insert(code).second;

        if (keep) {
            PermutationEntry entry{};
            entry.code = code;
            entry.ordinal = uint32(ordinal);
            int32 distance = 0;
            int32 repeats = 0;
            for (int32 i = 0; i + 1 < n; ++i) {
                // Distance adds up the jumps between neighbouring positions and displacement
                // compares the two ends: 2 3 1 has distance 1 + 2 = 3 and displacement -1.
                distance += std::abs(positions[i + 1] - positions[i]);
                if (items[positions[i] - 1] == items[positions[i + 1] - 1])
                    ++repeats;
            }
            entry.displacement = int16(n > 0 ? positions[n - 1] - positions[0] : 0);
            entry.distance = int16(distance);
            entry.repeats = int16(repeats);
            entries.push_back(entry);
            mindistance = std::min(mindistance, distance);
            maxdistance = std::max(maxdistance, distance);
            minrepeats = std::min(minrepeats, repeats);
            maxrepeats = std::max(maxrepeats, repeats);
        }
        // Must run for rejected orderings too; it keeps ordinal equal to the lexicographic rank
        // that PositionsOfRank decodes.
        std::next_permutation(positions, positions + n);
    }

    entrycount = int32(entries.size());
    order.reserve(entries.size());
    // Pointers are taken only after the last entry is added, since a growing container could move
    // its elements.
    for (const PermutationEntry& entry : entries)
        order.push_back(&entry);
    std::sort(order.begin(), order.end(), CompareEntries);
}

// Orderings that end at or above their starting position come first, by rising distance; the
// others follow by falling distance. For three items 1 2 3 leads and 3 2 1 comes last. The unique
// ordinal settles ties, so the sorted order is always the same.
bool PermutationSet::CompareEntries(const PermutationEntry* a, const PermutationEntry* b) {
    const bool aForward = a->displacement >= 0;
    const bool bForward = b->displacement >= 0;
    if (aForward != bForward)
        return aForward;
    if (a->distance != b->distance)
        return aForward ? a->distance < b->distance : a->distance > b->distance;
    return a->ordinal < b->ordinal;
}

int32 PermutationSet::CountWhere(int16 PermutationEntry::*field, int32 value) const {
    int32 count = 0;
    for (const PermutationEntry* entry : order) {
        if (entry->*field == value)
            ++count;
    }
    return count;
}

const PermutationEntry* PermutationSet::NthWhere(int16 PermutationEntry::*field, int32 value,
                                                 int32 index) const {
    if (index < 0)
        return nullptr;
    for (const PermutationEntry* entry : order) {
        // index counts down only on matching entries, because the test before && must hold first.
        if (entry->*field == value && index-- == 0)
            return entry;
    }
    return nullptr;
}

const PermutationEntry* PermutationSet::RandomWhere(int16 PermutationEntry::*field, int32 value) const {
    const int32 count = CountWhere(field, value);
    if (count == 0)
        return nullptr;
    const float r = RanmarUniform();
    // The cap keeps the index valid should the product reach count through a draw of 1 or float
    // rounding.
    const int32 index = std::min(int32(r * float(count)), count - 1);
    return NthWhere(field, value, index);
}

// out must have room for itemcount numbers; the getters that call this check it for null but
// cannot check its size.
void PermutationSet::WriteOrdering(const PermutationEntry& entry, int32* out) const {
    int32 positions[kMaxItems];
    PositionsOfRank(itemcount, entry.ordinal, positions);
    for (int32 i = 0; i < itemcount; ++i)
        out[i] = items[positions[i] - 1];
}

int32 PermutationSet::CountWithRepeats(int32 level) const {
    // Level 0 is the fewest repeats found, so a level beyond the largest value simply counts 0.
    return CountWhere(&PermutationEntry::repeats, minrepeats + level);
}

int32 PermutationSet::CountWithDistance(int32 level) const {
    return CountWhere(&PermutationEntry::distance, mindistance + level);
}

bool PermutationSet::GetWithRepeats(int32 level, int32 index, int32* out) const {
    const PermutationEntry* entry = NthWhere(&PermutationEntry::repeats, minrepeats + level, index);
    if (entry == nullptr || out == nullptr)
        return false;
    WriteOrdering(*entry, out);
    return true;
}

bool PermutationSet::GetWithDistance(int32 level, int32 index, int32* out) const {
    const PermutationEntry* entry = NthWhere(&PermutationEntry::distance, mindistance + level, index);
    if (entry == nullptr || out == nullptr)
        return false;
    WriteOrdering(*entry, out);
    return true;
}

bool PermutationSet::GetRandomWithRepeats(int32 level, int32* out) const {
    const PermutationEntry* entry = RandomWhere(&PermutationEntry::repeats, minrepeats + level);
    if (entry == nullptr || out == nullptr)
        return false;
    WriteOrdering(*entry, out);
    return true;
}

bool PermutationSet::GetRandomWithDistance(int32 level, int32* out) const {
    const PermutationEntry* entry = RandomWhere(&PermutationEntry::distance, mindistance + level);
    if (entry == nullptr || out == nullptr)
        return false;
    WriteOrdering(*entry, out);
    return true;
}

bool PermutationSet::GetOrdering(int32 sortedIndex, int32* out) const {
    // The index refers to the sorted order, not the rank, and stays valid until the next Init or
    // Enumerate.
    if (sortedIndex < 0 || sortedIndex >= int32(order.size()) || out == nullptr)
        return false;
    WriteOrdering(*order[size_t(sortedIndex)], out);
    return true;
}
