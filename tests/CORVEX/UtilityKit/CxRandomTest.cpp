/*
 * Checks the generator's sequence for given seeds, the handling of seeds and fills, the form of
 * the values and drawing from several threads. The functions work on one shared state, so the
 * fixture resets it before and after each test. Tests compare sequences by seeding again and
 * drawing the same number of values.
 */
#include "CORVEX/UtilityKit/CxRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// Advances the shared state by count, so calls that ignore the result serve to skip ahead in the
// sequence.
std::vector<float> Draw(int32 count) {
    std::vector<float> values;
    for (int32 i = 0; i < count; ++i)
        values.push_back(RanmarUniform());
    return values;
}

class CxRandomTest : public testing::Test {
protected:
    void SetUp() override { RanmarReset(); }
    void TearDown() override { RanmarReset(); }
};

} // namespace

TEST_F(CxRandomTest, DefaultSeedsGiveThePublishedCheckValues) {
    // The generator's published check: after 20000 draws from 1802, 9373 the next six numbers, times 2^24.
    const double kExpected[] = {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0};
    RanmarSeedDefault();
    Draw(20000);
    for (double expected : kExpected)
        EXPECT_EQ(double(RanmarUniform()) * 16777216.0, expected);
}

TEST_F(CxRandomTest, SeedsOutsideTheirRangeUseTheDefaults) {
    RanmarSeedDefault();
    const std::vector<float> defaults = Draw(200);

    struct Case {
        int32 ij;
        int32 kl;
        bool isDefault;
    };
    // The accepted ranges are 0 to 31328 for ij and 0 to 30081 for kl; the rows sit on and just
    // past these limits.
    const Case kCases[] = {
        {-1, 5, true},      {31329, 0, true},      {0, -1, true}, {0, 30082, true},
        {1802, 9373, true}, {31328, 30081, false}, {0, 0, false},
    };
    for (const Case& c : kCases) {
        RanmarSeed(c.ij, c.kl);
        EXPECT_EQ(Draw(200) == defaults, c.isDefault) << c.ij << ", " << c.kl;
    }
}

TEST_F(CxRandomTest, UnseededFillAndReseedFollowTheDefaultSequence) {
    const std::vector<float> unseeded = Draw(300);
    RanmarSeedDefault();
    EXPECT_EQ(Draw(300), unseeded);

    RanmarReset();
    // The generator yields no negative value, so a slot left unfilled would still show -1. Fills
    // of 5 and 295 must equal 300 single draws.
    std::vector<float> filled(300, -1.0f);
    RanmarFill(filled.data(), 5);
    RanmarFill(filled.data() + 5, 295);
    EXPECT_EQ(filled, unseeded);

    RanmarFill(filled.data(), 0); // nothing stored
    RanmarFill(filled.data(), -4);
    EXPECT_EQ(filled, unseeded);

    // RandomInit returns to the start of the default sequence, although 300 values have been drawn
    // since the reset.
    EXPECT_EQ(RandomInit(), 0);
    EXPECT_EQ(Draw(300), unseeded);
}

TEST_F(CxRandomTest, ValuesAreMultiplesOfTwoToTheMinus24InTheUnitInterval) {
    RanmarSeed(31328, 30081);
    for (int32 i = 0; i < 100000; ++i) {
        const float u = RanmarUniform();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        const double scaled = double(u) * 16777216.0;
        ASSERT_EQ(scaled, std::floor(scaled));
    }
}

TEST_F(CxRandomTest, ConcurrentDrawsEachAdvanceTheSequenceOnce) {
    RanmarSeedDefault();
    Draw(40000);
    const std::vector<float> after = Draw(10);

    // Whatever the interleaving, 40000 serialised draws leave the state where 40000 sequential ones do.
    RanmarSeedDefault();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] { Draw(10000); });
    for (std::thread& thread : threads)
        thread.join();
    // A lost or doubled update in the 4 x 10000 draws would shift the state and change these ten
    // values.
    EXPECT_EQ(Draw(10), after);
}
