/*
 * Checks a list that keeps byte blocks in one data area and describes each by an entry with a size
 * and a tag. The tests add blocks, then compare counts, capacities and addresses with worked
 * values. Two helpers carry most of this: one makes recognisable bytes, the other reads a block
 * back through BlockAt and compares it.
 */
#include "CORVEX/UtilityKit/CxBlockList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The cast wraps at 256, and a step of 7 visits all 256 byte values before repeating, so shifted
// or swapped blocks show up as a mismatch.
std::vector<uint8> Pattern(int32 size, uint8 seed) {
    std::vector<uint8> bytes(static_cast<size_t>(size));
    for (int32 i = 0; i < size; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8>(seed + i * 7);
    return bytes;
}

// The ASSERT lines leave just this helper, so a caller's loop goes on with the next block.
void ExpectBlock(const CxBlockList& list, int32 index, const std::vector<uint8>& bytes, uint32 tag) {
    int32 size = -1;
    uint32 storedTag = 0;
    const uint8* block = list.BlockAt(index, &size, &storedTag);
    ASSERT_NE(block, nullptr) << "block " << index;
    ASSERT_EQ(size, static_cast<int32>(bytes.size())) << "block " << index;
    EXPECT_EQ(storedTag, tag) << "block " << index;
    // An empty vector may have a null data pointer, which memcmp must not be given.
    if (!bytes.empty()) {
        EXPECT_EQ(std::memcmp(block, bytes.data(), bytes.size()), 0) << "block " << index;
    }
}

} // namespace

TEST(CxBlockList, ConstructorReservesEntriesAndData) {
    struct Case {
        int32 entries;
        int32 hint;
        int32 entryCapacity;
        int32 dataCapacity;
    };
    // The data capacity is entries times hint: 32 * 536 = 17152. The last case would need 2^40
    // bytes, more than an int32 can count.
    const Case kCases[] = {
        {32, 536, 32, 17152},           {0, 536, 0, 0}, {-3, 10, 0, 0}, {5, 0, 5, 0}, {5, -4, 5, 0},
        {1 << 20, 1 << 20, 1 << 20, 0}, // too large for the data area: only the entries are reserved
    };
    for (const Case& c : kCases) {
        CxBlockList list(c.entries, c.hint);
        EXPECT_EQ(list.EntryCapacity(), c.entryCapacity) << c.entries << " x " << c.hint;
        EXPECT_EQ(list.DataCapacity(), c.dataCapacity) << c.entries << " x " << c.hint;
        EXPECT_EQ(list.CountBlocks(), 0);
    }

    CxBlockList list(32, 536);
    const std::vector<uint8> bytes = Pattern(536, 1);
    // Index -1 appends. The block fits the reserved area, so the data capacity stays at 17152.
    list.AddBlockAt(bytes.data(), 536, 0, -1);
    EXPECT_EQ(list.DataCapacity(), 17152);
    ExpectBlock(list, list.CountBlocks() - 1, bytes, 0);
}

TEST(CxBlockList, GrowsInFixedSteps) {
    struct Step {
        int32 size;
        int32 blocks;
        int32 entryCapacity;
        int32 dataCapacity;
    };
    // Data grows by whole 4096-byte steps until the block fits; entries by 128.
    const Step kSteps[] = {
        {1, 1, 128, 4096},      {4095, 2, 128, 4096}, {1, 3, 128, 8192},
        {10000, 4, 128, 16384}, {0, 5, 128, 16384},
    };
    CxBlockList list;
    std::vector<std::vector<uint8>> added;
    for (const Step& step : kSteps) {
        added.push_back(Pattern(step.size, static_cast<uint8>(added.size())));
        list.AddBlock(added.back().data(), step.size, static_cast<uint32>(added.size()));
        EXPECT_EQ(list.CountBlocks(), step.blocks);
        EXPECT_EQ(list.EntryCapacity(), step.entryCapacity);
        EXPECT_EQ(list.DataCapacity(), step.dataCapacity);
    }
    for (int32 i = 0; i < 200; ++i) {
        added.push_back(Pattern(i, static_cast<uint8>(i)));
        list.AddBlock(added.back().data(), i, static_cast<uint32>(added.size()));
    }
    // 5 + 200 = 205 entries pass 128 once, so the capacity becomes 256.
    EXPECT_EQ(list.EntryCapacity(), 256);
    // The sizes 0 to 199 add 19900 bytes to the 14097 already used.
    EXPECT_EQ(list.DataUsed(), 14097 + 199 * 200 / 2);
    for (int32 i = 0; i < list.CountBlocks(); ++i)
        ExpectBlock(list, i, added[static_cast<size_t>(i)], static_cast<uint32>(i + 1));
}

TEST(CxBlockList, InsertMovesEntriesButAppendsBytes) {
    CxBlockList list;
    const std::vector<uint8> a = Pattern(10, 1), b = Pattern(20, 2), c = Pattern(30, 3), d = Pattern(5, 4);
    list.AddBlock(a.data(), 10, 'a');
    list.AddBlockAt(b.data(), 20, 'b', 0);
    list.AddBlockAt(c.data(), 30, 'c', 1);
    list.AddBlockAt(d.data(), 5, 'd', 3); // index == count appends
    ExpectBlock(list, 0, b, 'b');
    ExpectBlock(list, 1, c, 'c');
    ExpectBlock(list, 2, a, 'a');
    ExpectBlock(list, 3, d, 'd');
    // The data area holds the bytes in the order they were added.
    EXPECT_EQ(list.BlockAt(0), list.BlockAt(2) + 10);
    EXPECT_EQ(list.BlockAt(1), list.BlockAt(0) + 20);
    EXPECT_EQ(list.BlockAt(3), list.BlockAt(1) + 30);
}

TEST(CxBlockList, BadArgumentsAreRefusedSafely) {
    CxBlockList list;
    int32 size = 99;
    uint32 tag = 99;
    EXPECT_EQ(list.BlockAt(0, &size, &tag), nullptr);

    list.AddBlock("xyz", -1, 1);
    EXPECT_EQ(list.CountBlocks(), 0);
    list.AddBlock(nullptr, 4, 2); // reserves a zero-filled block
    list.AddBlock(nullptr, 0, 3);
    ASSERT_EQ(list.CountBlocks(), 2);
    ExpectBlock(list, 0, std::vector<uint8>(4, 0), 2);
    EXPECT_NE(list.BlockAt(1, &size, nullptr), nullptr); // an empty block still has an address
    EXPECT_EQ(size, 0);

    // With two blocks, index 2 is the first one past the end. A refused lookup must leave both
    // outputs as they were.
    for (int32 bad : {-1, 2, 1 << 30}) {
        size = 99;
        tag = 99;
        EXPECT_EQ(list.BlockAt(bad, &size, &tag), nullptr);
        EXPECT_EQ(size, 99);
        EXPECT_EQ(tag, 99u);
    }
}
