/*
 * Lists the orderings of a small set of items and checks how they are sorted, counted and drawn. A
 * set is filled by Init or InitIdentity and then by Enumerate, after which entries holds the
 * orderings and order gives the sorted view of them. The same orderings can also be picked by
 * their number of equal neighbours or by their distance.
 */
#include "BaseClasses/Harmony/PermutationSet.h"

#include "CORVEX/UtilityKit/CxRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// The buffer needs room for itemcount values. It starts at -1, which is not an item, so a slot
// left unwritten shows up in the comparison.
std::vector<int32> Ordering(const PermutationSet& set, int32 sortedIndex) {
    std::vector<int32> out(size_t(set.itemcount), -1);
    EXPECT_TRUE(set.GetOrdering(sortedIndex, out.data()));
    return out;
}

TEST(PermutationSetTest, CanonicalOrderingsOfARepeatedItem) {
    const int32 items[3] = {1, 2, 1};
    PermutationSet set;
    set.Init(3, items);
    EXPECT_TRUE(set.hasduplicates);
    EXPECT_EQ(set.classes[2], 1);
    set.Enumerate(true);

    // The multiset has three arrangements, 1 2 1, 1 1 2 and 2 1 1. The last is left out because a
    // canonical ordering starts with 1.
    ASSERT_EQ(set.entrycount, 2);
    EXPECT_EQ(Ordering(set, 0), (std::vector<int32>{1, 2, 1}));
    EXPECT_EQ(Ordering(set, 1), (std::vector<int32>{1, 1, 2}));
    const PermutationEntry& first = *set.order[0];
    const PermutationEntry& second = *set.order[1];
    EXPECT_EQ(first.ordinal, 0u);
    EXPECT_EQ(first.displacement, 2);
    EXPECT_EQ(first.distance, 2);
    EXPECT_EQ(first.repeats, 0);
    // The measures follow the positions the items came from, not their values. {1, 1, 2} takes
    // positions 0, 2, 1: the steps 2 + 1 give distance 3, and last minus first gives displacement
    // 1.
    EXPECT_EQ(second.ordinal, 1u);
    EXPECT_EQ(second.displacement, 1);
    EXPECT_EQ(second.distance, 3);
    EXPECT_EQ(second.repeats, 1);

    EXPECT_EQ(set.RepeatLevelCount(), 2);
    EXPECT_EQ(set.CountWithRepeats(1), 1);
    std::vector<int32> out(3, -1);
    EXPECT_TRUE(set.GetWithRepeats(1, 0, out.data()));
    EXPECT_EQ(out, (std::vector<int32>{1, 1, 2}));

    // A level without orderings, or an index past them, writes nothing.
    std::vector<int32> untouched(3, -1);
    EXPECT_FALSE(set.GetWithRepeats(2, 0, untouched.data()));
    EXPECT_FALSE(set.GetWithRepeats(1, 1, untouched.data()));
    EXPECT_FALSE(set.GetRandomWithRepeats(5, untouched.data()));
    EXPECT_FALSE(set.GetRandomWithDistance(-1, untouched.data()));
    EXPECT_EQ(untouched, (std::vector<int32>{-1, -1, -1}));
}

TEST(PermutationSetTest, AllOrderingsSortedByDirectionAndDistance) {
    PermutationSet set;
    set.InitIdentity(3);
    set.Enumerate(false);
    ASSERT_EQ(set.entrycount, 6);
    EXPECT_EQ(Ordering(set, 0), (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(set.order[0]->distance, 2);
    EXPECT_EQ(set.order[5]->displacement, -2);
    EXPECT_EQ(Ordering(set, 5), (std::vector<int32>{3, 2, 1}));
    // No entry may sort before its predecessor. Comparing in this direction lets ties pass, such
    // as 1 3 2 and 2 1 3, which both have displacement 1 and distance 3.
    for (size_t i = 1; i < set.order.size(); ++i)
        EXPECT_FALSE(PermutationSet::CompareEntries(set.order[i], set.order[i - 1]));
    EXPECT_EQ(set.mindistance, 2);
    EXPECT_EQ(set.maxdistance, 3);
    EXPECT_EQ(set.CountWithDistance(0) + set.CountWithDistance(1), 6);
}

TEST(PermutationSetTest, SizesAndLimits) {
    PermutationSet single;
    single.InitIdentity(1);
    single.Enumerate(false);
    ASSERT_EQ(single.entrycount, 1);
    EXPECT_EQ(single.order[0]->distance, 0);
    EXPECT_EQ(single.order[0]->repeats, 0);

    // Eleven items are refused: the set keeps what it had.
    const int32 eleven[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    single.Init(11, eleven);
    EXPECT_EQ(single.itemcount, 1);
    EXPECT_EQ(single.entrycount, 1);

    // Ten items, three values: every stored ordering is distinct and canonical, and every one is found
    // by its repeat level.
    int32 items[10];
    // Gives four 1s, three 2s and three 3s, the same multiset as the oracle's arrangement below.
    for (int32 i = 0; i < 10; ++i)
        items[i] = i % 3 + 1;
    PermutationSet big;
    big.Init(10, items);
    big.Enumerate(true);
    std::set<uint64> codes;
    for (const PermutationEntry& entry : big.entries)
        codes.insert(entry.code);
    EXPECT_EQ(codes.size(), big.entries.size());
    // Oracle: the distinct arrangements of the multiset that name 1 first and 2 before 3.
    std::vector<int32> arrangement = {1, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    int32 canonical = 0;
    // next_permutation has to start from the sorted arrangement to visit all 4200 distinct ones.
    // Of these, 1680 start with 1, and in half of them 2 comes before 3, which leaves 840.
    do {
        int32 largest = 0;
        bool ok = true;
        for (int32 value : arrangement) {
            ok = ok && value <= largest + 1;
            largest = std::max(largest, value);
        }
        canonical += ok ? 1 : 0;
    } while (std::next_permutation(arrangement.begin(), arrangement.end()));
    EXPECT_EQ(big.entrycount, canonical);
    // The levels must split the entries without gaps or overlaps, so their counts add up to the
    // total.
    int32 total = 0;
    for (int32 level = 0; level < big.RepeatLevelCount(); ++level)
        total += big.CountWithRepeats(level);
    EXPECT_EQ(total, big.entrycount);

    RanmarSeedDefault();
    // 0 is not an item, so an unfilled slot would spoil the sorted comparison. Level 0 means no
    // two neighbours are equal, which the last loop checks.
    std::vector<int32> drawn(10, 0);
    ASSERT_TRUE(big.GetRandomWithRepeats(0, drawn.data()));
    std::vector<int32> sorted = drawn;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32>{1, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_NE(drawn[i], drawn[i - 1]);
}

} // namespace
