/*
 * Splits interleaved 16-bit arrays into channels, joins them again and compares the result with
 * the input, then mixes one buffer into another in place. The interleaving calls take their length
 * in bytes, the mixing call in samples.
 */
#include "CORVEX/UtilityKit/Samples16.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Samples16Test, StereoAndQuadInterleaving) {
    const int16 stereo[] = {1, -1, 2, -2, 3, -3};
    int16 left[3] = {}, right[3] = {};
    DeinterleaveStereo16(stereo, 6, left, right); // one whole frame in 6 bytes
    EXPECT_EQ(left[0], 1);
    EXPECT_EQ(right[0], -1);
    EXPECT_EQ(left[1], 0);
    // A null output skips that channel: left gets all three frames while right[2] keeps its
    // initial 0.
    DeinterleaveStereo16(stereo, 12, left, nullptr);
    EXPECT_EQ(left[2], 3);
    EXPECT_EQ(right[2], 0);

    int16 back[6] = {};
    const int16 l[] = {1, 2, 3}, r[] = {-1, -2, -3};
    InterleaveStereo16(back, 12, l, r);
    EXPECT_EQ(std::vector<int16>(back, back + 6), std::vector<int16>(stereo, stereo + 6));

    const int16 quad[] = {0, 1, 2, 3, 10, 11, 12, 13};
    int16 c0[2], c1[2], c2[2], c3[2];
    DeinterleaveQuad16(quad, 16, c0, c1, c2, c3);
    EXPECT_EQ(c3[1], 13);
    EXPECT_EQ(c1[0], 1);
    int16 rebuilt[8] = {};
    InterleaveQuad16(rebuilt, 16, c0, c1, c2, c3);
    EXPECT_EQ(std::vector<int16>(rebuilt, rebuilt + 8), std::vector<int16>(quad, quad + 8));
}

TEST(Samples16Test, MixingSaturatesSymmetrically) {
    // Long enough for a vectorised loop as well as the remainder.
    std::vector<int16> destination = {30000, -30000, 100, -32768, 5, 0, 0, 0, 0, 30000, -30000};
    const std::vector<int16> source = {10000, -10000, -50, 0, -5, 0, 0, 0, 0, 10000, -10000};
    MixSamplesSaturated16(destination.data(), source.data(), int32(destination.size()));
    // The limits are -32767 and 32767, so even -32768 + 0 comes out as -32767.
    EXPECT_EQ(destination, (std::vector<int16>{32767, -32767, 50, -32767, 0, 0, 0, 0, 0, 32767, -32767}));

    std::vector<int16> unchanged = {1, 2};
    // A count of 0 or a null source leaves the destination as it was.
    MixSamplesSaturated16(unchanged.data(), source.data(), 0);
    MixSamplesSaturated16(unchanged.data(), nullptr, 2);
    EXPECT_EQ(unchanged, (std::vector<int16>{1, 2}));
}

} // namespace
