/*
 * Checks how a name-to-text table stores, replaces and expands tokens, what it does at its size
 * limits, and that a new table starts empty even in used memory, with the count telling a replaced
 * token from an added one.
 */
#include "BaseClasses/Core/TokenTable.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

TEST(TokenTableTest, SetGetAndExpand) {
    static TokenTable table;
    EXPECT_EQ(table.Get("id"), nullptr);
    EXPECT_TRUE(table.Set("id", "1"));
    EXPECT_TRUE(table.Set("id", "2"));
    EXPECT_TRUE(table.Set("ID", "3"));
    EXPECT_EQ(table.count, 2);
    EXPECT_STREQ(table.Get("id"), "2");
    EXPECT_STREQ(table.Get("ID"), "3");
    // Expand leaves a name it does not know, and a brace that never closes, exactly as written.
    EXPECT_EQ(table.Expand("{id}-{ID}-{other}-{id"), "2-3-{other}-{id");
}

TEST(TokenTableTest, LimitsCutOrRefuse) {
    static TokenTable table;
    const std::string name31(31, 'n');
    const std::string value127(127, 'v');
    ASSERT_TRUE(table.Set(name31.c_str(), value127.c_str()));
    EXPECT_EQ(table.Get(name31.c_str()), value127);
    ASSERT_TRUE(table.Set((name31 + "xyz").c_str(), (value127 + "more").c_str()));
    EXPECT_EQ(table.count, 1); // the longer name is stored cut, as the same token
    EXPECT_EQ(table.Get(name31.c_str()), value127);
    // Counting starts at 1 because the 31-character name already holds a slot: 127 more make 128.
    for (int32 i = 1; i < TokenTable::kMaxTokens; ++i)
        ASSERT_TRUE(table.Set(("t" + std::to_string(i)).c_str(), "x"));
    EXPECT_EQ(table.count, 128);
    EXPECT_FALSE(table.Set("one-too-many", "x"));
    EXPECT_EQ(table.count, 128);
    EXPECT_EQ(table.Get("one-too-many"), nullptr);
    EXPECT_TRUE(table.Set("t5", "changed"));
    EXPECT_STREQ(table.Get("t5"), "changed");
}

TEST(TokenTableTest, ATableDeclaredWhereAnotherLivedStartsEmpty) {
    // A table on the stack takes the place of an earlier one: the earlier tokens must not show through.
    alignas(TokenTable) unsigned char storage[sizeof(TokenTable)];
    TokenTable* earlier = new (storage) TokenTable{};
    ASSERT_TRUE(earlier->Set("preset", "Grand"));
    earlier->~TokenTable();
    // Without braces the new table is default-initialised, so bytes left by the earlier one are
    // cleared only by what TokenTable itself initialises.
    TokenTable* table = new (storage) TokenTable;
    EXPECT_EQ(table->count, 0);
    EXPECT_EQ(table->Get("preset"), nullptr);
    EXPECT_EQ(table->Expand("{preset} (live)"), "{preset} (live)");
    table->~TokenTable();
}
