/*
 * Exercises a list of untyped pointers: growth, insertion, removal, swapping, copying, sorting,
 * text search and walking. Small helpers turn integers into item pointers and back, so that a
 * whole list can be compared with a vector in one step. Capacity() serves throughout as a probe of
 * where the items live: 0 means inside the list object, anything else is the size of a heap array.
 * The items are real addresses only in the text search.
 */
#include "CORVEX/UtilityKit/CxList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Items are small integers disguised as pointers; 0 stays the null item.
void* P(std::intptr_t value) {
    return reinterpret_cast<void*>(value);
}

// Goes by index over the full count, so null items are kept and show up as 0.
std::vector<std::intptr_t> Values(const CxList& list) {
    std::vector<std::intptr_t> values;
    for (int32 i = 0; i < list.CountItems(); ++i)
        values.push_back(reinterpret_cast<std::intptr_t>(list.ItemAt(i)));
    return values;
}

// Appends one item at a time, so the capacity of the result follows the append steps: ListOf(1,
// 200) has 256 slots. Tests that depend on a full or inline list rely on this.
CxList ListOf(std::intptr_t first, std::intptr_t count) {
    CxList list;
    for (std::intptr_t v = first; v < first + count; ++v)
        list.AddItem(P(v));
    return list;
}

std::vector<std::intptr_t> Range(std::intptr_t first, std::intptr_t count) {
    std::vector<std::intptr_t> values;
    for (std::intptr_t v = first; v < first + count; ++v)
        values.push_back(v);
    return values;
}

} // namespace

TEST(CxList, AppendsGrowInFixedStepsAndKeepOrder) {
    struct Step {
        // The total to reach, not a number to add: going from {8, 0} to {9, 128} appends a single
        // item.
        int32 count;
        int32 capacity;
    };
    // Inline up to 8, then 128 slots, then +128 per step, never doubling.
    const Step kSteps[] = {{1, 0},     {8, 0},     {9, 128},   {128, 128},
                           {129, 256}, {256, 256}, {257, 384}, {385, 512}};
    CxList list;
    std::intptr_t next = 1;
    for (const Step& step : kSteps) {
        while (list.CountItems() < step.count)
            list.AddItem(P(next++));
        EXPECT_EQ(list.Capacity(), step.capacity) << "after " << step.count << " items";
    }
    EXPECT_EQ(Values(list), Range(1, 385));
}

TEST(CxList, InsertAtIndex) {
    struct Case {
        // With three items, 3 is the end, while -1 and 99 lie outside the list; all three append
        // instead of failing.
        int32 index;
        std::vector<std::intptr_t> expected;
    };
    const Case kCases[] = {
        {-1, {1, 2, 3, 9}}, {3, {1, 2, 3, 9}}, {99, {1, 2, 3, 9}}, {0, {9, 1, 2, 3}}, {2, {1, 2, 9, 3}},
    };
    for (const Case& c : kCases) {
        CxList list = ListOf(1, 3);
        list.AddItem(P(9), c.index);
        EXPECT_EQ(Values(list), c.expected) << "index " << c.index;
    }
}

TEST(CxList, InsertThatSpillsToTheHeapKeepsOrder) {
    CxList list = ListOf(1, 8);
    // The ninth item has to move the list out of its inline room and shift every older item by one
    // in the same call.
    list.AddItem(P(9), 0);
    EXPECT_EQ(list.Capacity(), 128);
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{9, 1, 2, 3, 4, 5, 6, 7, 8}));

    CxList full = ListOf(1, 128);
    // All 128 slots are taken, so this insert must grow first and then shift just one item: 128
    // goes from slot 127 to slot 128.
    full.AddItem(P(500), 127);
    EXPECT_EQ(full.Capacity(), 256);
    EXPECT_EQ(full.ItemAt(127), P(500));
    EXPECT_EQ(full.ItemAt(128), P(128));
}

TEST(CxList, AddList) {
    CxList list = ListOf(1, 3);
    CxList empty;
    // An empty source is reported as false and must not trigger the move to the heap.
    EXPECT_FALSE(list.AddList(empty));
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_EQ(Values(list), Range(1, 3));

    // An inline list always moves: room for count + added + 20.
    EXPECT_TRUE(list.AddList(ListOf(4, 2)));
    // 3 + 2 + 20 = 25, although five items would still fit inline.
    EXPECT_EQ(list.Capacity(), 25);
    EXPECT_EQ(Values(list), Range(1, 5));

    // With room left, the array stays.
    void** before = list.Items();
    // 5 + 20 = 25 uses exactly the last free slot, the largest addition that must not reallocate.
    EXPECT_TRUE(list.AddList(ListOf(6, 20)));
    EXPECT_EQ(list.Items(), before);
    EXPECT_EQ(list.Capacity(), 25);

    // Adding a list to itself reads the items after the array has moved.
    EXPECT_TRUE(list.AddList(list));
    EXPECT_EQ(list.Capacity(), 25 + 25 + 20);
    std::vector<std::intptr_t> twice = Range(1, 25);
    twice.insert(twice.end(), twice.begin(), twice.end());
    EXPECT_EQ(Values(list), twice);
}

TEST(CxList, RemoveReplaceAndLookUpStayInRange) {
    CxList list;
    for (std::intptr_t v : {1, 2, 3, 2, 0})
        list.AddItem(P(v));

    // The pointer type selects removal by value, whereas an integer argument selects removal by
    // index. Only the first match goes: {1, 2, 3, 2, 0} becomes {1, 3, 2, 0}.
    EXPECT_TRUE(list.RemoveItem(static_cast<const void*>(P(2))));
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{1, 3, 2, 0}));
    EXPECT_FALSE(list.RemoveItem(static_cast<const void*>(P(7))));
    // A stored null counts as an item and can be found, so a null from ItemAt does not by itself
    // prove that the index was out of range.
    EXPECT_TRUE(list.HasItem(nullptr));
    EXPECT_EQ(list.IndexOf(nullptr), 3);
    EXPECT_EQ(list.IndexOf(P(7)), -1);

    // Four items are left, so 4 is the first index past the end. Each call must refuse and leave
    // the list as it was.
    for (int32 bad : {-1, 4, 1000}) {
        EXPECT_EQ(list.ItemAt(bad), nullptr);
        EXPECT_EQ(list.RemoveItem(bad), nullptr);
        EXPECT_FALSE(list.ReplaceItem(bad, P(5)));
        EXPECT_FALSE(list.SwapItems(0, bad));
        EXPECT_FALSE(list.SwapItems(bad, 0));
    }
    EXPECT_EQ(list.CountItems(), 4);

    EXPECT_EQ(list.RemoveItem(0), P(1));
    EXPECT_TRUE(list.ReplaceItem(2, P(8)));
    EXPECT_TRUE(list.SwapItems(0, 2));
    // {1, 3, 2, 0} loses index 0 and is {3, 2, 0}, the replacement makes it {3, 2, 8}, and the
    // swap gives {8, 2, 3}.
    EXPECT_EQ(Values(list), (std::vector<std::intptr_t>{8, 2, 3}));
    EXPECT_EQ(list.RemoveItem(2), P(3));
    EXPECT_EQ(list.RemoveItem(1), P(2));
    EXPECT_EQ(list.RemoveItem(0), P(8));
    EXPECT_TRUE(list.IsEmpty());
}

TEST(CxList, MakeEmptyKeepsTheHeapArray) {
    CxList list = ListOf(1, 200);
    ASSERT_EQ(list.Capacity(), 256);
    void** array = list.Items();
    list.MakeEmpty();
    EXPECT_EQ(list.CountItems(), 0);
    EXPECT_TRUE(list.IsEmpty());
    // Refills exactly the 256 slots that were there before; one more item would force a new array
    // and spoil the pointer comparison.
    for (std::intptr_t v = 1; v <= 256; ++v)
        list.AddItem(P(v));
    EXPECT_EQ(list.Items(), array);
    EXPECT_EQ(list.Capacity(), 256);
}

TEST(CxList, SwapWithEveryStorageCombination) {
    struct Case {
        std::intptr_t countA;
        std::intptr_t countB;
    };
    // Eight items is the inline limit, so the pairs cover inline with heap in both directions,
    // heap with heap, inline with inline, and empty lists.
    const Case kCases[] = {{3, 300}, {300, 3}, {140, 300}, {3, 8}, {0, 5}, {0, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.countA << " <-> " << c.countB);
        CxList a = ListOf(1000, c.countA);
        {
            // Lives in an inner scope so that it is destroyed before the other list is read again.
            CxList b = ListOf(5000, c.countB);
            a.SwapWith(b);
            EXPECT_EQ(Values(b), Range(1000, c.countA));
            EXPECT_EQ(b.Capacity() == 0, c.countA <= 8);
            b.AddItem(P(1)); // b's storage must be its own
        }
        // b is gone: a must not refer to b's inline room.
        EXPECT_EQ(Values(a), Range(5000, c.countB));
        EXPECT_EQ(a.Capacity() == 0, c.countB <= 8);
        // Ten more items push every inline case past eight, so the swapped list must also be able
        // to spill to the heap.
        for (std::intptr_t v = 0; v < 10; ++v)
            a.AddItem(P(v));
        EXPECT_EQ(a.CountItems(), c.countB + 10);
    }
}

TEST(CxList, CopiesAreIndependentOfTheirSource) {
    struct Case {
        std::intptr_t count;
        int32 capacity;
    };
    // A copy that does not fit inline gets its count plus 128 slots, whatever the source had: 9 +
    // 128 = 137 and 300 + 128 = 428.
    const Case kCases[] = {{0, 0}, {8, 0}, {9, 137}, {300, 428}};
    for (const Case& c : kCases) {
        CxList* source = new CxList(ListOf(1, c.count));
        CxList copy(*source);
        // Starts with 50 items in a heap array, so the assignment has old content to replace, even
        // when the source is empty or inline.
        CxList assigned = ListOf(77, 50);
        assigned = *source;
        // Deleted before the checks, so a copy that still pointed into the source would be reading
        // freed memory.
        delete source;
        EXPECT_EQ(copy.Capacity(), c.capacity);
        EXPECT_EQ(Values(copy), Range(1, c.count));
        EXPECT_EQ(Values(assigned), Range(1, c.count));
        copy.AddItem(P(1));
    }

    CxList source = ListOf(1, 20);
    CxList moved(std::move(source));
    EXPECT_EQ(Values(moved), Range(1, 20));
    // The list promises more than a merely valid moved-from state: the source is empty and may be
    // queried.
    EXPECT_TRUE(source.IsEmpty());
}

TEST(CxList, SortItemsUsesTheCompareFunction) {
    CxList list;
    for (std::intptr_t v : {5, 3, 9, 1, 7, 2, 8, 6, 4, 10})
        list.AddItem(P(v));
    // The function receives the addresses of two slots, as with qsort, so each argument is
    // dereferenced once to reach the item itself.
    list.SortItems([](const void* a, const void* b) {
        const auto x = *static_cast<void* const*>(a);
        const auto y = *static_cast<void* const*>(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    });
    EXPECT_EQ(Values(list), Range(1, 10));
}

TEST(CxList, HasStringFoldsAsciiCaseOnly) {
    char abc[] = "ABC";
    char accented[] = "\xC9t\xE9";
    CxList list;
    list.AddItem(nullptr);
    list.AddItem(abc);
    list.AddItem(accented);
    EXPECT_TRUE(list.HasString("abc"));
    EXPECT_TRUE(list.HasString("AbC"));
    EXPECT_FALSE(list.HasString("ab"));
    EXPECT_FALSE(list.HasString("abcd"));
    // Only the ASCII letter t differs in case here; the bytes around it match exactly.
    EXPECT_TRUE(list.HasString("\xC9T\xE9"));
    EXPECT_FALSE(list.HasString("\xE9t\xE9")); // bytes above 0x7F are not folded
    EXPECT_FALSE(list.HasString(nullptr));     // the null item is no text
    char empty[] = "";
    list.AddItem(empty);
    // A null search text is treated like an empty one, so it matches once an empty text is in the
    // list.
    EXPECT_TRUE(list.HasString(nullptr));
}

TEST(CxList, ForEachVisitsItemsAppendedDuringTheWalk) {
    CxList list = ListOf(1, 3);
    std::vector<std::intptr_t> seen;
    // The end of the walk is not fixed at the start: 1 appends 11 and 2 appends 12, and both are
    // visited. Items of 3 or more append nothing, which is what lets the walk end.
    list.ForEach([&](void* item) {
        const auto value = reinterpret_cast<std::intptr_t>(item);
        seen.push_back(value);
        if (value < 3)
            list.AddItem(P(value + 10));
    });
    EXPECT_EQ(seen, (std::vector<std::intptr_t>{1, 2, 3, 11, 12}));
    CxList empty;
    EXPECT_NO_THROW(empty.ForEach(std::function<void(void*)>())) << "an empty list never calls it";
    // Calling an empty std::function throws, and this list has items to call it for.
    EXPECT_THROW(list.ForEach(std::function<void(void*)>()), std::bad_function_call);
}
