/*
 * Checks a ring buffer of stereo float frames by writing numbered frames and reading them back. A
 * numbered frame holds n on the left and -n on the right, so the left samples alone show whether
 * order survived growth, moves and wraps. The ring is sized in frames, while Capacity() reports
 * bytes.
 */
#include "BaseClasses/Audio/AudioRingBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Frame {
    float left;
    float right;
};

std::vector<Frame> Frames(int32 first, int32 count) {
    std::vector<Frame> frames;
    for (int32 i = 0; i < count; ++i)
        frames.push_back({float(first + i), float(-(first + i))});
    return frames;
}

// Returns the left samples of the frames actually delivered, so a result shorter than count means
// the ring ran dry. Because delivered starts at -1, a Read that left it unset would yield an empty
// result.
std::vector<float> ReadLefts(AudioRingBuffer& ring, int32 count) {
    std::vector<Frame> out(size_t(count) + 1);
    int32 delivered = -1;
    EXPECT_EQ(ring.Read(out.data(), count, &delivered), 0);
    std::vector<float> lefts;
    for (int32 i = 0; i < delivered; ++i)
        lefts.push_back(out[size_t(i)].left);
    return lefts;
}

TEST(AudioRingBufferTest, GrowsByTheMissingFramesUpToTheMaximum) {
    AudioRingBuffer ring(4, 8, 8);
    EXPECT_EQ(ring.Write(Frames(0, 4).data(), 4), 0);
    EXPECT_EQ(ring.FramesAvailable(), 4);
    EXPECT_EQ(ring.Capacity(), 32);
    EXPECT_EQ(ring.Write(Frames(4, 1).data(), 1), 0);
    EXPECT_EQ(ring.Capacity(), 40);
    EXPECT_EQ(ring.FramesAvailable(), 5);
    // Five held and four new frames make nine, over the maximum of eight, so the whole write is
    // refused and the held frames stay.
    EXPECT_EQ(ring.Write(Frames(5, 4).data(), 4), -1);
    EXPECT_EQ(ring.FramesAvailable(), 5);
    EXPECT_EQ(ReadLefts(ring, 5), (std::vector<float>{0, 1, 2, 3, 4}));
    // Zero frames change nothing.
    EXPECT_EQ(ring.Write(nullptr, 0), 0);
    EXPECT_EQ(ring.FramesAvailable(), 0);
}

TEST(AudioRingBufferTest, KeepsTheOrderAcrossWrapsMovesAndGrowth) {
    AudioRingBuffer ring(6, 12, 8);
    ASSERT_EQ(ring.Write(Frames(0, 4).data(), 4), 0);
    EXPECT_EQ(ReadLefts(ring, 3), (std::vector<float>{0, 1, 2}));
    // Three more fit only once the held frame moves to the start (a write is never split).
    ASSERT_EQ(ring.Write(Frames(4, 3).data(), 3), 0);
    EXPECT_EQ(ring.Capacity(), 48);
    EXPECT_EQ(ReadLefts(ring, 2), (std::vector<float>{3, 4}));
    ASSERT_EQ(ring.Write(Frames(7, 3).data(), 3), 0); // wraps: held data now runs round the end
    // Growing while the held frames wrap keeps them in order.
    ASSERT_EQ(ring.Write(Frames(10, 4).data(), 4), 0);
    EXPECT_EQ(ring.FramesAvailable(), 9);
    EXPECT_EQ(ReadLefts(ring, 20), (std::vector<float>{5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(ring.FramesAvailable(), 0);
    EXPECT_TRUE(ReadLefts(ring, 4).empty());
}

TEST(AudioRingBufferTest, ConvertingReadsLimitAndTruncate) {
    AudioRingBuffer ring(8, 8, 8);
    const Frame frames[] = {{1.5f, -2.0f}, {1.0f, -0.5f}, {0.25f, -1.0f}};
    ASSERT_EQ(ring.Write(frames, 3), 0);
    float left[2], right[2];
    int32 delivered = 0;
    ring.ReadFloatPlanar(left, right, 1, &delivered);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(left[0], 1.0f);
    EXPECT_EQ(right[0], -1.0f);
    int16 samples[6] = {};
    ring.ReadInt16(samples, 3, &delivered);
    EXPECT_EQ(delivered, 2);
    // Samples are scaled by 32767 and cut towards zero: -0.5 gives -16383.5 and so -16383, and
    // 0.25 gives 8191.75 and so 8191.
    EXPECT_EQ(samples[0], 32767);
    EXPECT_EQ(samples[1], -16383);
    EXPECT_EQ(samples[2], 8191);
    EXPECT_EQ(samples[3], -32767);
}

} // namespace
