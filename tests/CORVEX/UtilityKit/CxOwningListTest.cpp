/*
 * Checks when a list deletes, frees or leaves alone the items it holds, according to its ownership
 * flags, and how a string list looks up a text. Tracked objects report their destruction to a
 * counter in the test, so the counts tell items deleted by the list from items handed back to the
 * caller. Inner scopes end a list's life before the last counts are read, which brings its
 * destructor into the check.
 */
#include "CORVEX/UtilityKit/CxOwningList.h"
#include "CORVEX/UtilityKit/CxStringList.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Counts its destructions in a counter the test owns.
struct Tracked {
    explicit Tracked(int* destroyed) : destroyed(destroyed) {}
    ~Tracked() { ++*destroyed; }
    int* destroyed;
};

} // namespace

TEST(CxOwningList, OwnedItemsAreDeletedOnMakeEmptyAndDestruction) {
    int destroyed = 0;
    {
        CxOwningList<Tracked> list;
        list.ownsItems = true;
        list.ownsBlocks = true; // ownsItems wins: a free of a new'ed object would be reported by ASan
        for (int i = 0; i < 12; ++i)
            list.AddItem(new Tracked(&destroyed));
        // The null entry must pass through the clean-up without adding to the count: 13 entries,
        // 12 destructions.
        list.AddItem(nullptr);
        void** array = list.Items();
        list.MakeEmpty();
        EXPECT_EQ(destroyed, 12);
        EXPECT_TRUE(list.IsEmpty());
        // Emptying keeps the array, so the list can be refilled without a new allocation.
        EXPECT_EQ(list.Items(), array);

        list.AddItem(new Tracked(&destroyed));
        list.AddItem(new Tracked(&destroyed));
    }
    EXPECT_EQ(destroyed, 14);
}

TEST(CxOwningList, RemovedAndReplacedItemsBecomeTheCallers) {
    int destroyed = 0;
    Tracked* removed = nullptr;
    Tracked* replaced = nullptr;
    {
        CxOwningList<Tracked> list;
        list.ownsItems = true;
        for (int i = 0; i < 3; ++i)
            list.AddItem(new Tracked(&destroyed));
        replaced = list.ItemAt(1);
        // Removing index 0 moves the second item down to index 0, so the ReplaceItem below
        // displaces the very object saved in replaced.
        removed = static_cast<Tracked*>(list.RemoveItem(0));
        EXPECT_TRUE(list.ReplaceItem(0, new Tracked(&destroyed)));
        EXPECT_EQ(destroyed, 0);
    }
    // The list deletes the third item and the replacement; the two objects it gave up are deleted
    // by hand, which makes 4.
    EXPECT_EQ(destroyed, 2);
    delete removed;
    delete replaced;
    EXPECT_EQ(destroyed, 4);
}

TEST(CxOwningList, BlocksAreFreedAndUnownedItemsLeftAlone) {
    {
        CxOwningList<char> blocks;
        blocks.ownsBlocks = true;
        for (int i = 0; i < 10; ++i)
            blocks.AddItem(std::malloc(16 + i)); // LeakSanitizer reports any block left behind
        blocks.AddItem(nullptr);
        blocks.MakeEmpty();
        blocks.AddItem(std::malloc(3));
    }

    int destroyed = 0;
    Tracked kept(&destroyed);
    {
        CxOwningList<Tracked> plain;
        plain.AddItem(&kept);
        plain.AddItem(&kept);
        plain.MakeEmpty();
        plain.AddItem(&kept);
    }
    EXPECT_EQ(destroyed, 0);
}

TEST(CxOwningList, MoveCarriesItemsAndFlags) {
    int destroyed = 0;
    CxOwningList<Tracked> target;
    {
        CxOwningList<Tracked> source;
        source.ownsItems = true;
        source.AddItem(new Tracked(&destroyed));
        target = std::move(source);
    }
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(target.ownsItems);
    target.MakeEmpty();
    EXPECT_EQ(destroyed, 1);
}

TEST(CxStringList, HasStringComparesTheStringsTexts) {
    CxStringList list;
    list.ownsItems = true;
    list.AddItem(new CxString("Short"));
    list.AddItem(new CxString("A text well beyond the thirty-one inline characters"));
    list.AddItem(nullptr);
    EXPECT_TRUE(list.HasString("SHORT"));
    EXPECT_TRUE(list.HasString("a TEXT well beyond the thirty-one inline characters"));
    EXPECT_FALSE(list.HasString("Shor"));
    EXPECT_FALSE(list.HasString(nullptr));
    list.AddItem(new CxString());
    // Null matches an empty string but not the null entry, which is why the same lookup failed
    // before this item was added.
    EXPECT_TRUE(list.HasString(nullptr));

    CxString* taken = static_cast<CxString*>(list.RemoveItem(0));
    EXPECT_FALSE(list.HasString("short"));
    list.MakeEmpty();
    EXPECT_TRUE(*taken == "Short");
    delete taken;
}
