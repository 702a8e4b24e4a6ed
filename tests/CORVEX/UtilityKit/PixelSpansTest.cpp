/*
 * Tests the routines that work on one row of 32-bit pixels: nearest stretching, per-column alpha
 * and colour transforms, and blending. The transforms take one entry of terms per column, except
 * that a middle slice shares a single entry, and much of the code here checks which entry serves
 * which column. The last group runs each plain blend beside its SSE4.1 form on the same random
 * input and demands equal bytes. Expected values follow from integer arithmetic that divides by
 * 256 and drops the fraction.
 */
#include "CORVEX/UtilityKit/PixelSpans.h"

#include "CORVEX/UtilityKit/CxSystem.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Identity terms for n columns: alpha 1.0, offsets 0, scales 1.0.
struct Terms {
    // One alpha factor for each column, but kSpanTermsPerColumn colour values: an offset and a
    // scale each for red, green and blue, in that order.
    explicit Terms(int n) : alpha(size_t(n), kSpanAlphaOne), colour(size_t(n) * kSpanTermsPerColumn) {
        for (int i = 0; i < n; ++i)
            SetColour(i, 0, kSpanScaleOne, 0, kSpanScaleOne, 0, kSpanScaleOne);
    }
    void SetColour(int i, uint32 ro, uint32 rs, uint32 go, uint32 gs, uint32 bo, uint32 bs) {
        uint32* t = &colour[size_t(i) * kSpanTermsPerColumn];
        t[0] = ro, t[1] = rs, t[2] = go, t[3] = gs, t[4] = bo, t[5] = bs;
    }
    std::vector<uint32> alpha;
    std::vector<uint32> colour;
};

TEST(PixelSpans, StretchNearest) {
    const uint32 source[6] = {1, 2, 3, 4, 5, 6};
    struct Case {
        int32 step;
        int32 count;
        std::vector<uint32> expected;
    };
    // The step is the distance in the source for each output pixel: half a step uses every pixel
    // twice, a double step reads positions 0, 2 and 4. A count of zero or below writes nothing.
    const Case cases[] = {
        {kSpanStepOne / 2, 6, {1, 1, 2, 2, 3, 3}},
        {kSpanStepOne * 2, 3, {1, 3, 5}},
        {kSpanStepOne, 4, {1, 2, 3, 4}},
        {kSpanStepOne, 0, {}},
        {kSpanStepOne, -3, {}},
    };
    for (const auto& c : cases) {
        // The marker fills all eight places, so writing past count is noticed.
        std::vector<uint32> out(8, 0xDEADu);
        StretchSpanNearest(source, out.data(), c.count, c.step);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(i < c.expected.size() ? c.expected[i] : 0xDEADu, out[i])
                << "step " << c.step << " i " << i;
    }
}

TEST(PixelSpans, IdentityCopiesInBothModesWhenOpaque) {
    const uint32 source[5] = {0xFF102030u, 0x80FFFFFFu, 0x00000000u, 0x7F0A0B0Cu, 0xFFFFFFFFu};
    Terms terms(5);
    uint32 out[5] = {};
    TransformSpan(terms.alpha.data(), terms.colour.data(), source, out, 2, 3, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(source[i], out[i]) << i;

    // Over an opaque source, blending gives the source's colour channels: (s*255 + d*1) / 256.
    const uint32 opaque[2] = {0xFF000000u, 0xFFFFFFFFu};
    uint32 dest[2] = {0x00000000u, 0xFFFFFFFFu};
    TransformSpanOver(terms.alpha.data(), terms.colour.data(), opaque, dest, 2, 2, 2);
    // The alpha is 255 * 255 / 256 = 254, or 0xFE, as the destination adds nothing. Over a
    // destination of 255 the sum is 65280, which gives exactly 255.
    EXPECT_EQ(0xFE000000u, dest[0]);
    EXPECT_EQ(0xFFFFFFFFu, dest[1]);
}

TEST(PixelSpans, ChannelsSaturateAt255) {
    Terms terms(1);
    // +200 on red drives 0x80 over 255; -10 on a green of 5 wraps round and saturates too;
    // a scale of 2.0 on blue doubles 0x90 over 255.
    terms.SetColour(0, 200, kSpanScaleOne, uint32(-10), kSpanScaleOne, 0, 2 * kSpanScaleOne);
    const uint32 source[1] = {0xFF800590u};
    uint32 out[1] = {};
    TransformSpan(terms.alpha.data(), terms.colour.data(), source, out, 1, 1, 1);
    EXPECT_EQ(0xFFFFFFFFu, out[0]);

    // Green is 5 * 0.5 = 2 with the half dropped, blue is scaled to 0, and alpha is 255 * 0.5 =
    // 127, or 0x7F.
    terms.SetColour(0, 56, kSpanScaleOne, 0, kSpanScaleOne / 2, 0, 0);
    terms.alpha[0] = kSpanAlphaOne / 2;
    TransformSpan(terms.alpha.data(), terms.colour.data(), source, out, 1, 1, 1);
    EXPECT_EQ(0x7FB80200u, out[0]); // 0x80 + 56 = 0xB8 stays below the bound
}

TEST(PixelSpansOver, ZeroAlphaKeepsDestination) {
    Terms terms(3);
    const uint32 source[3] = {0x00FF0000u, 0x00123456u, 0x00FFFFFFu};
    uint32 dest[3] = {0x80010203u, 0xFFA0B0C0u, 0x00000000u};
    const uint32 before[3] = {dest[0], dest[1], dest[2]};
    // The bounds 1, 2 and 3 put one column in each slice, so left, middle and right code all have
    // to skip a transparent pixel, even one with colour in its other bytes.
    TransformSpanOver(terms.alpha.data(), terms.colour.data(), source, dest, 1, 2, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(before[i], dest[i]) << i;
}

TEST(PixelSpansOver, HalfAlphaMixesChannels) {
    Terms terms(1);
    terms.alpha[0] = kSpanAlphaOne;
    const uint32 source[1] = {0x80FF0000u}; // a = 128
    uint32 dest[1] = {0x000000FFu};
    TransformSpanOver(terms.alpha.data(), terms.colour.data(), source, dest, 0, 1, 1);
    // red 255*128/256 = 127, blue 255*128/256 = 127, alpha 255*128/256 = 127.
    EXPECT_EQ(0x7F7F007Fu, dest[0]);
}

// Each column's terms add a marker to blue, so the output says which term served which column.
Terms MarkedTerms(int n) {
    // Term 0 adds 10, term 1 adds 20 and so on. Eight terms reach 80, well below the bound where
    // markers would become indistinguishable.
    Terms terms(n);
    for (int i = 0; i < n; ++i)
        terms.SetColour(i, 0, kSpanScaleOne, 0, kSpanScaleOne, uint32(10 * (i + 1)), kSpanScaleOne);
    return terms;
}

TEST(PixelSpans, SlicesPickTheirTerms) {
    struct Case {
        int32 left, middle, end;
        std::vector<uint32> termOfColumn; // the term index each column must use
    };
    // Columns before L use their own term, columns from L up to M share term L, and column i from
    // M on uses term L + 1 + (i - M). With L 2 and M 5, column 6 takes term 4. An M below L acts
    // as if it were L.
    const Case cases[] = {
        {2, 5, 7, {0, 1, 2, 2, 2, 3, 4}},
        {0, 3, 4, {0, 0, 0, 1}},
        {2, 2, 4, {0, 1, 3, 4}}, // empty middle: the right columns still start at term L + 1
        {3, 1, 5, {0, 1, 2, 4, 5}},
        {2, 4, 4, {0, 1, 2, 2}},
        {0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        Terms terms = MarkedTerms(8);
        std::vector<uint32> source(8, 0xFF000000u);
        std::vector<uint32> out(8, 0x12345678u);
        TransformSpan(terms.alpha.data(), terms.colour.data(), source.data(), out.data(), c.left, c.middle,
                      c.end);
        // Checks all eight places: those from the end on must still hold the fill value.
        for (size_t i = 0; i < out.size(); ++i) {
            const uint32 expected =
                i < c.termOfColumn.size() ? 0xFF000000u | (10 * (c.termOfColumn[i] + 1)) : 0x12345678u;
            EXPECT_EQ(expected, out[i]) << "L " << c.left << " M " << c.middle << " column " << i;
        }
    }
}

TEST(PixelSpans, SourceAdvancesWithEveryColumn) {
    Terms terms(4);
    const uint32 source[4] = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
    uint32 out[4] = {};
    // Columns 1 and 2 share one term but must still read different source pixels, which the blue
    // values 1 to 4 tell apart.
    TransformSpan(terms.alpha.data(), terms.colour.data(), source, out, 1, 3, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(source[i], out[i]);
}

// The vector forms must give the plain forms' bytes for every input, at every length and alignment.
TEST(PixelSpansBlend, VectorAndPlainFormsGiveIdenticalBytes) {
    // Calling the SSE4.1 forms on a processor without them would crash the test program with an
    // illegal instruction.
    if (!CpuHasSse41())
        GTEST_SKIP() << "no SSE4.1 on this processor";
    // The fixed seed gives the same inputs on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (int round = 0; round < 400; ++round) {
        // Up to 22 pixels starting at offset 0 to 3. A 128-bit register holds four pixels, so this
        // covers every remainder and starts that are not on a 16-byte boundary. The four extra
        // elements make room for the offset, also when count is 0.
        const int32 count = int32(random() % 23);
        const int32 offset = int32(random() % 4);
        std::vector<uint32> source(size_t(count + 4)), start(size_t(count + 4));
        std::vector<uint8> coverage(size_t(count + 4));
        for (auto& v : source)
            v = random();
        for (auto& v : start)
            v = random();
        for (auto& v : coverage)
            v = uint8(random());
        // Edge weights and alphas matter most.
        const uint32 pick[] = {0, 1, 127, 128, 254, 255, uint32(random() & 255)};
        const uint32 weight = pick[random() % 7];
        const uint32 color = (pick[random() % 7] << 24) | (random() & 0xFFFFFF);
        // A random alpha is 255 only once in 256 pixels, so an opaque one is forced into every
        // fifth round.
        if (round % 5 == 0)
            source[size_t(offset)] |= 0xFF000000u;

        // Both forms start from copies of the same row, and the whole vectors are compared, so a
        // write before or after the span also counts as a difference. The ASSERT leaves only the
        // lambda; the remaining checks still run.
        auto check = [&](auto plain, auto vector, const char* name) {
            std::vector<uint32> a = start, b = start;
            plain(a.data() + offset);
            vector(b.data() + offset);
            ASSERT_EQ(a, b) << name << " count " << count << " weight " << weight;
        };
        const uint32* s = source.data() + offset;
        const uint8* m = coverage.data() + offset;
        check([&](uint32* d) { BlendSpanToColorPlain(d, count, color, weight); },
              [&](uint32* d) { BlendSpanToColorSse41(d, count, color, weight); }, "to colour");
        check([&](uint32* d) { MixSpanPlain(s, d, count, weight); },
              [&](uint32* d) { MixSpanSse41(s, d, count, weight); }, "mix");
        check([&](uint32* d) { BlendSpanOverPlain(s, d, count); },
              [&](uint32* d) { BlendSpanOverSse41(s, d, count); }, "over");
        check([&](uint32* d) { BlendSpanOverFadedPlain(s, d, count, weight); },
              [&](uint32* d) { BlendSpanOverFadedSse41(s, d, count, weight); }, "over faded");
        check([&](uint32* d) { CoverageSpanPlain(m, d, count, color); },
              [&](uint32* d) { CoverageSpanSse41(m, d, count, color); }, "coverage");
    }
}

TEST(PixelSpansBlend, FloorOfTheWeightedDifference) {
    uint32 d[2] = {0xFF000000, 0x20FFFFFF};
    // Going up, 255 * 128 / 256 = 127.5 becomes 127. Going down from 255, -127.5 is floored to
    // -128 and again gives 127; rounding towards zero would give 128. The top byte of the
    // destination is kept, whatever the colour's top byte says.
    BlendSpanToColorPlain(d, 2, 0x00FFFFFF, 128);
    EXPECT_EQ(d[0], 0xFF7F7F7Fu);
    BlendSpanToColorPlain(d + 1, 1, 0xFF000000, 128);
    EXPECT_EQ(d[1], 0x207F7F7Fu);
    uint32 s = 0xFFFFFFFF, t = 0;
    // Full white over zero gives 254 in each channel, alpha included, because the weight 255 is
    // divided by 256.
    BlendSpanOverPlain(&s, &t, 1);
    EXPECT_EQ(t, 0xFEFEFEFEu);
}

} // namespace
