/*
 * Pins the exact draws of the random generators and the numbering shared by the permutation
 * functions. Draws come from a caller's RandomState or, for a null one, from a single global
 * state, so the fixture rewinds that global state before and after each test to keep the expected
 * values independent of test order.
 */
#include "BaseClasses/Core/PhraseRandom.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class PhraseRandomTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobalRandomState(); }
    void TearDown() override { ResetGlobalRandomState(); }
};

TEST_F(PhraseRandomTest, GlobalSequenceFromProgramStart) {
    EXPECT_EQ(RandomNext(), 0x53BD8462u);
    EXPECT_EQ(RandomNext(), 0xB0F2F677u);
    EXPECT_EQ(RandomNext(), 0x61E5ECEEu);
    EXPECT_EQ(RandomNext(), 0xD442276Fu);
    ResetGlobalRandomState();
    // 1122 is 0x462, the low 15 bits of the first draw 0x53BD8462, so a null state takes its value
    // from the global sequence and moves it one step.
    EXPECT_EQ(RandomUnit(nullptr), 1122.0f / 32768.0f);
    EXPECT_EQ(RandomNext(), 0xB0F2F677u);
}

TEST_F(PhraseRandomTest, SeededStateAdvancesOnlyItsCurrentWord) {
    RandomState state;
    SeedRandomState(&state, 7);
    EXPECT_EQ(RandomUnit(&state), 14.0f / 32768.0f);
    EXPECT_EQ(state.seed, 7u);
    EXPECT_EQ(state.current, 14u);
    EXPECT_EQ(RandomNext(), 0x53BD8462u) << "the global state was not drawn from";
    SeedRandomState(nullptr, 3);
}

TEST_F(PhraseRandomTest, ZeroStateIsRestartedInsteadOfStayingZero) {
    // Both seeds have their low 31 bits zero; a plain left shift would give zero for good.
    for (uint32 stuck : {0u, 0x80000000u}) {
        RandomState state;
        SeedRandomState(&state, stuck);
        std::vector<float> draws;
        for (int32 i = 0; i < 4; ++i)
            draws.push_back(RandomUnit(&state));
        EXPECT_NE(state.current & 0x7FFFFFFFu, 0u);
        EXPECT_FALSE(draws[0] == draws[1] && draws[1] == draws[2] && draws[2] == draws[3]);
        EXPECT_EQ(state.seed, stuck);
    }
}

TEST_F(PhraseRandomTest, XorShiftStepAndUpperBound) {
    XorShiftState state{1, 2};
    // With s0 = 1 and s1 = 2, the new s1 is 0x800001 ^ 2 ^ 0x40 = 0x800043, and adding the old s1
    // gives 0x800045.
    EXPECT_EQ(RandomUnitXorShift(state), float(0x800045u) / 2147483648.0f);
    EXPECT_EQ(state.s0, 2u);
    EXPECT_EQ(state.s1, 0x800043u);
    // These words sum to 2^31 - 17, which single precision rounds to 2^31.
    XorShiftState top{0, 0x3FFFFFFFu};
    // The rounded sum over 2^31 would be exactly 1; the result must be the largest float below it.
    EXPECT_EQ(RandomUnitXorShift(top), 0x1.fffffep-1f);
}

TEST_F(PhraseRandomTest, FactorialsAndPermutations) {
    InitFactorialTable(12);
    EXPECT_EQ(Factorial(0), 1);
    EXPECT_EQ(Factorial(10), 3628800);
    // An index past the table answers its last entry, 12!; 13! would overflow int32.
    EXPECT_EQ(Factorial(20), 479001600);

    // Lexicographic order, but starting after the identity, which therefore comes last, at index
    // 3! = 6.
    const std::vector<std::vector<int32>> expected = {{1, 3, 2}, {2, 1, 3}, {2, 3, 1},
                                                      {3, 1, 2}, {3, 2, 1}, {1, 2, 3}};
    for (int32 index = 1; index <= 6; ++index) {
        std::vector<int32> values = {1, 2, 3};
        PermutationFromIndex(values.data(), 3, index);
        EXPECT_EQ(values, expected[size_t(index - 1)]) << "index " << index;
    }
    for (int32 index : {0, -4}) {
        std::vector<int32> values = {3, 1, 2};
        PermutationFromIndex(values.data(), 3, index);
        EXPECT_EQ(values, (std::vector<int32>{3, 1, 2}));
    }
    std::vector<int32> one = {9};
    PermutationFromIndex(one.data(), 1, 5);
    EXPECT_EQ(one[0], 1);
}

TEST_F(PhraseRandomTest, NextPermutationWalksWhatPermutationFromIndexNumbers) {
    int32 hasNext = 1;
    // Values start at element 1; element 0 is not compared.
    int32 last[4] = {7, 3, 2, 1};
    NextPermutation(3, last, hasNext);
    EXPECT_EQ(hasNext, 0);
    EXPECT_EQ(std::vector<int32>(last + 1, last + 4), (std::vector<int32>{3, 2, 1}));

    int32 walk[5] = {0, 1, 2, 3, 4};
    for (int32 k = 1; k < 24; ++k) {
        NextPermutation(4, walk, hasNext);
        ASSERT_EQ(hasNext, 1);
        int32 rebuilt[4] = {1, 2, 3, 4};
        PermutationFromIndex(rebuilt, 4, k);
        EXPECT_EQ(std::vector<int32>(walk + 1, walk + 5), std::vector<int32>(rebuilt, rebuilt + 4)) << k;
    }
    NextPermutation(4, walk, hasNext);
    EXPECT_EQ(hasNext, 0);
}

} // namespace
