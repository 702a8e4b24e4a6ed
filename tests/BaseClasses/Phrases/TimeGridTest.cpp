/*
 * Checks rounding, flooring and ceiling of ticks to straight and triplet grids against one table,
 * then a division of 1 and the ends of the int32 range. Apply picks the snap function for the
 * operation a row names.
 */
#include "BaseClasses/Phrases/TimeGrid.h"

#include <gtest/gtest.h>

namespace {

enum Op { kRound, kFloor, kCeil };

struct SnapCase {
    Op op;
    int32 division;
    Tick tick;
    Tick expected;
};

// A triplet grid restarts in each block, so its error never adds up. Division 170 has the points
// 0, 170, 340 and 512, and 85 has 0, 85, 170 and 256. So 600 in the block at 512 rounds to 512 +
// 85 = 597, and -10 in the block at -256 floors to -256 + 170 = -86. For 42 the points are sixths
// of 256, rounded: 43, 85 and 213 among them.
constexpr SnapCase kSnapCases[] = {
    // Powers of two: halves go up, negative ticks floor toward minus infinity.
    {kRound, 256, 127, 0},
    {kRound, 256, 128, 256},
    {kRound, 256, -128, 0},
    {kRound, 256, -129, -256},
    {kFloor, 256, -1, -256},
    {kCeil, 256, -1, 0},
    {kCeil, 256, 0, 0},
    {kFloor, 1024, 1500, 1024},
    // Quarter-note triplets in 512-tick blocks.
    {kRound, 170, 84, 0},
    {kRound, 170, 85, 170},
    {kRound, 170, 255, 170},
    {kRound, 170, 256, 340},
    {kRound, 170, 426, 340},
    {kRound, 170, 427, 512},
    {kFloor, 170, 169, 0},
    {kFloor, 170, 170, 170},
    {kCeil, 170, 1, 170},
    {kCeil, 170, 0, 0},
    {kCeil, 170, 341, 512},
    // Eighth-note triplets in 256-tick blocks, also across negative block starts.
    {kRound, 85, 41, 0},
    {kRound, 85, 42, 85},
    {kRound, 85, 213, 170},
    {kRound, 85, 214, 256},
    {kRound, 85, 600, 597},
    {kRound, 85, -10, 0},
    {kFloor, 85, -10, -86},
    {kCeil, 85, 85, 85},
    {kCeil, 85, 86, 170},
    {kCeil, 85, -10, 0},
    // Sixteenth-note triplets: round boundary at 235, floor and ceiling boundaries at multiples of 42.
    {kRound, 42, 20, 0},
    {kRound, 42, 21, 43},
    {kRound, 42, 234, 213},
    {kRound, 42, 235, 256},
    {kFloor, 42, 41, 0},
    {kFloor, 42, 42, 43},
    {kFloor, 42, 84, 85},
    {kFloor, 42, 255, 213},
    {kCeil, 42, 42, 43},
    {kCeil, 42, 43, 85},
    {kCeil, 42, 211, 256},
    {kCeil, 42, 0, 0},
};

Tick Apply(Op op, Tick tick, int32 division) {
    switch (op) {
    case kRound:
        return SnapTimeRound(tick, division);
    case kFloor:
        return SnapTimeFloor(tick, division);
    case kCeil:
        return SnapTimeCeil(tick, division);
    }
    return tick;
}

TEST(TimeGridTest, SnapTable) {
    for (const SnapCase& c : kSnapCases)
        EXPECT_EQ(Apply(c.op, c.tick, c.division), c.expected)
            << "op " << c.op << " division " << c.division << " tick " << c.tick;
}

// On a grid of single ticks all three operations must return their input, negative ticks included.
TEST(TimeGridTest, DivisionOneKeepsEveryTick) {
    for (Tick tick : {-1000, -1, 0, 1, 43, 100000})
        for (Op op : {kRound, kFloor, kCeil})
            EXPECT_EQ(Apply(op, tick, 1), tick);
}

TEST(TimeGridTest, TicksNearTheEndsOfTheRangeDoNotOverflow) {
    // INT32_MIN is itself a multiple of 256, and the last multiple below INT32_MAX is 2^31 - 256.
    EXPECT_EQ(SnapTimeFloor(INT32_MIN, 256), INT32_MIN);
    EXPECT_EQ(SnapTimeFloor(INT32_MAX, 256), INT32_MAX - 255);
    // INT32_MIN is also a multiple of 512, so it starts a triplet block and is the floor of the
    // tick 5 above it.
    EXPECT_EQ(SnapTimeFloor(INT32_MIN + 5, 170), INT32_MIN);
}

} // namespace
