/*
 * Checks the pointer array's editing, growth, copying and text lookup, then membership in the
 * integer array. The first steps run on one array, so later counts and positions depend on the
 * earlier edits.
 */
#include "BaseClasses/Core/PointerArray.h"

#include <gtest/gtest.h>

namespace {

TEST(PointerArrayTest, InsertsRemovesAndGrowsPastItsCapacity) {
    int items[600];
    PointerArray array(2);
    array.AddItem(&items[0]);
    array.AddItemAt(&items[1], 0);
    array.AddItemAt(&items[2], -5); // out of range: appended
    array.AddItemAt(&items[3], 99);
    ASSERT_EQ(array.CountItems(), 4);
    EXPECT_EQ(array.ItemAt(0), &items[1]);
    EXPECT_EQ(array.ItemAt(3), &items[3]);
    EXPECT_EQ(array.ItemAt(4), nullptr);
    EXPECT_EQ(array.RemoveItemAt(7), nullptr);
    // The order here is items 1, 0, 2, 3; the two removals leave 1, 2, and the 596 additions below
    // make 598.
    EXPECT_EQ(array.RemoveItemAt(1), &items[0]);
    EXPECT_TRUE(array.RemoveItem(&items[3]));
    EXPECT_FALSE(array.RemoveItem(&items[3]));
    EXPECT_EQ(array.IndexOf(&items[2]), 1);
    for (int i = 4; i < 600; ++i)
        array.AddItem(&items[i]);
    EXPECT_EQ(array.CountItems(), 598);
    EXPECT_TRUE(array.HasItem(&items[599]));

    const PointerArray copy(array);
    EXPECT_EQ(copy.CountItems(), 598);
    EXPECT_EQ(copy.ItemAt(597), &items[599]);

    char name[] = "Piano";
    PointerArray texts;
    texts.AddItem(name);
    // The literal has another address than name, so a match means the characters were compared.
    EXPECT_TRUE(texts.HasString("Piano"));
    EXPECT_FALSE(texts.HasString("piano"));

    Int32Array numbers;
    for (int32 i = 0; i < 700; ++i)
        numbers.AddItem(i * 3);
    // 2097 is 699 * 3, the last number added.
    EXPECT_TRUE(numbers.HasItem(2097));
    EXPECT_FALSE(numbers.HasItem(2098));
}

} // namespace
