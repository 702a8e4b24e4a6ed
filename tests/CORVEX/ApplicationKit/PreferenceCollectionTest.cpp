/*
 * Checks how preference items join, share and leave the collections that list them. Constructing
 * an item adds it to its owner's collection, which is made with the first item and hung on the
 * owner's member list, or to one process-wide collection when the owner is null. Further tests
 * construct items from different argument lists and read back the kind, choices, help and ranges
 * that result. The last ones empty or delete collections and owners while items are still alive,
 * since items must survive both.
 */
#include "CORVEX/ApplicationKit/PreferenceCollection.h"

#include "CORVEX/ApplicationKit/DataItem.h"
#include "CORVEX/ApplicationKit/Object.h"
#include "CORVEX/ApplicationKit/PreferenceItem.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts only the members that are data items, so a test can tell one shared collection from one
// collection per item.
int32 CountDataItems(const Object& owner) {
    int32 n = 0;
    for (int32 i = 0; i < owner.CountMembers(); ++i)
        n += owner.MemberAt(i)->kind == kMemberDataItem ? 1 : 0;
    return n;
}

TEST(PreferenceCollection, ItemsOfOneOwnerShareOneCollection) {
    Object owner;
    ASSERT_EQ(nullptr, owner.MemberList()); // gets a member list with its first item
    int32 a = 0, b = 0;
    PreferenceItem first(&owner, &a, "Editing", "First:", "help");
    PreferenceItem second(&owner, &b, "Editing", "Second:", 0, 10, nullptr);

    ASSERT_NE(nullptr, owner.MemberList());
    EXPECT_EQ(1, CountDataItems(owner));
    DataItem* item = owner.FindMemberCollection("PreferenceCollection");
    ASSERT_NE(nullptr, item);
    // The cast is unchecked: only the member name looked up above says what the pointer refers to.
    auto* collection = static_cast<PreferenceCollection*>(item->Pointer());
    EXPECT_EQ(collection, PreferenceCollection::Of(&owner));
    ASSERT_EQ(2, collection->CountItems());
    EXPECT_EQ(&first, collection->ItemAt(0));
    EXPECT_EQ(&second, collection->ItemAt(1));
    EXPECT_EQ(collection, first.Collection());
    // The index counts from zero within the group, so 1 is the second "Editing" item and 2 is past
    // the end, which gives null.
    EXPECT_EQ(&second, collection->FindInGroup(1, "Editing"));
    EXPECT_EQ(nullptr, collection->FindInGroup(2, "Editing"));
    EXPECT_EQ(nullptr, collection->FindInGroup(0, "editing")); // exact group names
}

TEST(PreferenceCollection, CollectionIsAppendedAfterExistingMembers) {
    Object owner;
    int32 member = 0;
    owner.AddMemberInt32(&member, 4, "member", 3);
    int32 v = 0;
    PreferenceItem item(&owner, &v, "History", "Keep:", nullptr);
    // The item's two members go behind the value, so the index of a member that was already there
    // does not move.
    ASSERT_EQ(3, owner.CountMembers()); // the value, the collection's data item, its keeper
    EXPECT_EQ(kMemberValue, owner.MemberAt(0)->kind);
    EXPECT_EQ(kMemberDataItem, owner.MemberAt(1)->kind);
    EXPECT_EQ(item.Collection(), PreferenceCollection::Of(&owner));
}

TEST(PreferenceCollection, ItemsWithoutOwnerJoinTheProcessWideCollection) {
    // The process-wide collection outlives its items, and other tests may have filled it earlier
    // in the same run, so counts and indices here are relative to what was there before.
    const bool existedBefore = PreferenceCollection::Global() != nullptr;
    const int32 before = existedBefore ? PreferenceCollection::Global()->CountItems() : 0;
    int32 a = 0, b = 0;
    {
        PreferenceItem first(nullptr, &a, "MIDI Import", "Tracks:", nullptr);
        ASSERT_NE(nullptr, PreferenceCollection::Global());
        PreferenceItem second(nullptr, &b, "MIDI Import", "Channels:", nullptr);
        PreferenceCollection* global = PreferenceCollection::Global();
        ASSERT_EQ(before + 2, global->CountItems());
        EXPECT_EQ(&first, global->ItemAt(before));
        EXPECT_EQ(&second, global->ItemAt(before + 1));
    }
    // Items that go leave their collection.
    EXPECT_EQ(before, PreferenceCollection::Global()->CountItems());
}

TEST(PreferenceItem, ChoicePairLists) {
    Object owner;
    int32 v = 0;
    // Texts and values alternate until the closing null. After the first pair, a text that begins
    // with ':' has no value: it becomes the help without its colon, so there are two choices here,
    // not three.
    PreferenceItem twoAndHelp(&owner, &v, "G", "Size:", "10", 10, "20", 20, ":Pick a size", nullptr);
    EXPECT_EQ(kPreferenceChoice, twoAndHelp.kind);
    ASSERT_EQ(2, twoAndHelp.choices.CountItems());
    EXPECT_STREQ("20", twoAndHelp.choices.ItemAt(1)->text.Text());
    EXPECT_EQ(20, twoAndHelp.choices.ItemAt(1)->value);
    EXPECT_STREQ("Pick a size", twoAndHelp.help.Text());
    EXPECT_TRUE(twoAndHelp.choices.ownsItems);

    // The first pair is taken even when its text begins with ':'.
    PreferenceItem colonFirst(&owner, &v, "G", "Odd:", ":first", 1, "second", 2, nullptr);
    ASSERT_EQ(2, colonFirst.choices.CountItems());
    EXPECT_STREQ(":first", colonFirst.choices.ItemAt(0)->text.Text());
    EXPECT_STREQ("", colonFirst.help.Text());

    PreferenceItem callback(
        &owner, &v, "G", "Mode:", [](int32) {}, "One", 1, ":Only one", nullptr);
    EXPECT_EQ(1, callback.choices.CountItems());
    EXPECT_TRUE(bool(callback.changeCallback));
    EXPECT_STREQ("Only one", callback.help.Text());

    // The 0 ahead of the first pair makes this a set of flags; twoAndHelp, without it, is a choice
    // of one value.
    PreferenceItem flags(&owner, &v, "G", "Flags:", 0, "A", 1, "B", 2, "C", 4, nullptr);
    EXPECT_EQ(kPreferenceFlags, flags.kind);
    EXPECT_EQ(3, flags.choices.CountItems());

    // Only pair lists read the colon: other kinds keep it in their help.
    PreferenceItem toggle(&owner, &v, "G", "On:", ":keeps the colon");
    EXPECT_EQ(kPreferenceSwitch, toggle.kind);
    EXPECT_STREQ(":keeps the colon", toggle.help.Text());
    EXPECT_FALSE(toggle.choices.ownsItems);
    EXPECT_EQ(0, toggle.choices.CountItems());

    // Five items on the same variable and group stay five entries; the collection does not merge
    // them.
    EXPECT_EQ(5, PreferenceCollection::Of(&owner)->CountItems());
}

TEST(PreferenceItem, KindsStoreTheirRangesAndFormats) {
    int32 i = 0;
    float f = 0;
    auto noop = [](int32) {};
    // The argument list picks the kind: two integers after the callback give a plain integer, a
    // format string before them a formatted one, and a float pointer a number.
    PreferenceItem integer(nullptr, &i, "G", "I:", noop, 2, 9, "h");
    PreferenceItem number(nullptr, &f, "G", "N:", "%.0f pt", 8.0f, 80.0f, nullptr);
    PreferenceItem formatted(nullptr, &i, "G", "F:", noop, "%d pixels", 30, 100, "h");
    EXPECT_EQ(kPreferenceInteger, integer.kind);
    EXPECT_EQ(2, integer.intMinimum);
    EXPECT_EQ(9, integer.intMaximum);
    EXPECT_EQ(kPreferenceNumber, number.kind);
    EXPECT_EQ(&f, number.floatValue);
    EXPECT_FLOAT_EQ(80.0f, number.numberMaximum);
    EXPECT_STREQ("%.0f pt", number.format.Text());
    EXPECT_EQ(kPreferenceFormattedInteger, formatted.kind);
    EXPECT_STREQ("%d pixels", formatted.format.Text());
    EXPECT_EQ(30, formatted.intMinimum);
}

TEST(PreferenceCollection, EmptyingOrDeletingLeavesTheItems) {
    Object owner;
    int32 v = 0;
    PreferenceItem a(&owner, &v, "G", "A:", "help a");
    PreferenceItem b(&owner, &v, "G", "B:", "help b");
    PreferenceCollection* collection = PreferenceCollection::Of(&owner);
    collection->MakeEmpty();
    EXPECT_EQ(0, collection->CountItems());
    EXPECT_STREQ("help a", a.help.Text());
    EXPECT_EQ(nullptr, a.Collection());

    auto* loose = new PreferenceCollection();
    // Emptying has already detached b, so it can join another collection. Both items live on the
    // stack, so a collection that deleted its entries would free memory that was never allocated
    // on the heap.
    loose->AddItem(&b);
    delete loose;
    EXPECT_STREQ("help b", b.help.Text());
}

TEST(PreferenceCollection, DiesWithItsOwner) {
    // Both are held by pointer so that the owner can go first. A local owner declared before its
    // items would be destroyed after them.
    auto owner = std::make_unique<Object>();
    int32 v = 0;
    auto item = std::make_unique<PreferenceItem>(owner.get(), &v, "G", "A:", nullptr);
    EXPECT_NE(nullptr, item->Collection());
    owner.reset(); // deletes the collection (the sanitizer checks nothing leaks)
    EXPECT_EQ(nullptr, item->Collection());
    item.reset(); // must not touch the deleted collection
}

} // namespace
