/*
 * Checks growth, bounds and copying of a byte array, and the deletion of arrays held by an owning
 * list.
 */
#include "BaseClasses/Harmony/ByteArray.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteArrayTest, GrowsInSteps) {
    ByteArray bytes;
    EXPECT_EQ(bytes.ItemAt(0), 0);
    for (int32 i = 0; i < 300; ++i)
        bytes.AddItem(uint8(i));
    EXPECT_EQ(bytes.CountItems(), 300);
    // 384 is three steps of 128, the fewest that hold 300 items.
    EXPECT_EQ(bytes.Capacity(), 384);
    EXPECT_EQ(bytes.ItemAt(129), 129);
    // Values are kept modulo 256, so 299 reads back as 43.
    EXPECT_EQ(bytes.ItemAt(299), uint8(299));
    EXPECT_EQ(bytes.ItemAt(300), 0);
    EXPECT_EQ(bytes.ItemAt(-1), 0);

    const ByteArray copy(bytes);
    // Emptying the source shows that the copy has its own storage.
    bytes.MakeEmpty();
    EXPECT_EQ(copy.CountItems(), 300);
    EXPECT_EQ(copy.ItemAt(200), 200);
}

// The sanitizer's leak check holds the owning list to deleting every array, null items skipped.
TEST(ByteArrayTest, OwningListDeletesItsArrays) {
    ByteArrayList list;
    list.ownsItems = true;
    for (int32 i = 0; i < 12; ++i) {
        auto* entry = new ByteArray();
        entry->AddItem(uint8(i));
        list.AddItem(entry);
    }
    list.AddItem(nullptr);
    EXPECT_EQ(list.CountItems(), 13);
    EXPECT_EQ(list.ItemAt(11)->ItemAt(0), 11);
    list.MakeEmpty();
    EXPECT_EQ(list.CountItems(), 0);
    // Left in the list so that its destructor has something to delete.
    list.AddItem(new ByteArray());
}

} // namespace
