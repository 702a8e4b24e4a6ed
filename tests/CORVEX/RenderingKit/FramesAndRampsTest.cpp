/*
 * Draws frames, hatches, ramps and single-row spans on small canvases and compares each pixel with
 * a value worked out by hand or by formula. A recurring rule is that clipping only hides pixels: a
 * pattern or ramp keeps its position, so the clipped drawing agrees with the full one wherever
 * both are visible.
 */
#include "CORVEX/RenderingKit/FramesAndRamps.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameRectTest, OutlineAndFlatRectangles) {
    TestCanvas canvas(6, 5);
    FrameRect(canvas.window, CxRect(1, 1, 5, 4), kFillCopy, 1);
    const uint32 expected[5][6] = {
        {0, 0, 0, 0, 0, 0}, {0, 1, 1, 1, 1, 0}, {0, 1, 0, 0, 1, 0}, {0, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0}};
    for (int32 y = 0; y < 5; ++y)
        for (int32 x = 0; x < 6; ++x)
            EXPECT_EQ(canvas.At(x, y), expected[y][x]) << x << "," << y;
    // Blending each corner once: a translucent frame two pixels high has equal top and bottom rows.
    TestCanvas flat(4, 2, 0xFF000000);
    // The top and bottom rows fill the frame completely. A side drawn over them again would blend
    // its pixels twice and make them brighter than 7F.
    FrameRect(flat.window, CxRect(0, 0, 4, 2), kFillBlend, 0x80FFFFFF);
    for (int32 x = 0; x < 4; ++x) {
        EXPECT_EQ(flat.At(x, 0), 0xFF7F7F7Fu);
        EXPECT_EQ(flat.At(x, 1), 0xFF7F7F7Fu);
    }
}

TEST(FillHatchTest, EveryEighthDiagonalStaysInPlaceWhenClipped) {
    TestCanvas canvas(8, 8);
    FillHatch(canvas.window, CxRect(0, 0, 8, 8), kFillCopy, 1);
    int32 set = 0;
    for (int32 y = 0; y < 8; ++y)
        for (int32 x = 0; x < 8; ++x) {
            // In an 8 by 8 square this sets the corner (0, 0) and the seven pixels where x + y is
            // 8, which gives the count of 8 below.
            EXPECT_EQ(canvas.At(x, y), (x + y) % 8 == 0 ? 1u : 0u);
            set += canvas.At(x, y) != 0;
        }
    EXPECT_EQ(set, 8);

    TestCanvas whole(20, 20), part(20, 20);
    FillHatch(whole.window, CxRect(-3, -5, 20, 20), kFillCopy, 1);
    // The pattern must not start afresh at the clip's corner, or the two canvases would differ
    // inside it.
    part.window.clip = CxRect(4, 6, 15, 13);
    FillHatch(part.window, CxRect(-3, -5, 20, 20), kFillCopy, 1);
    for (int32 y = 6; y < 13; ++y)
        for (int32 x = 4; x < 15; ++x)
            EXPECT_EQ(part.At(x, y), whole.At(x, y));
}

TEST(FillAlphaRampTest, ShadowFadesByOnePerPixel) {
    TestCanvas canvas(48, 1, 0x00FFFFFF);
    EXPECT_EQ(FillAlphaRamp(canvas.window, CxRect(0, 0, 48, 1), kFillBlend, 0xFF000000, 48, 0),
              CxRect(0, 0, 48, 1));
    for (int32 x = 0; x < 48; ++x) {
        // The weight falls from 48 to 1. At x = 0 white becomes 255 * 208 >> 8 = 207, at x = 47 it
        // is 254; alpha ends at FF although the canvas began with 0.
        const uint32 a = 48 - uint32(x);
        const uint32 expected = (255 * (256 - a)) >> 8;
        EXPECT_EQ(canvas.At(x, 0), 0xFF000000u | expected * 0x010101u) << x;
    }
    TestCanvas uniform(10, 2);
    // Only the low byte of an end value counts, so 0x1A0 and 0xA0 make a constant ramp.
    FillAlphaRamp(uniform.window, CxRect(0, 0, 10, 2), kFillCopy, 0x123456, 0x1A0, 0xA0);
    for (uint32 p : uniform.Copy())
        EXPECT_EQ(p, 0xA0123456u);
}

TEST(FillSpansTest, ClippedStartKeepsTheRampInPlace) {
    TestCanvas full(100, 1), clipped(100, 1);
    FillGradientSpan(full.window, 0, 100, 0, 0xFF000000, 0xFFFFFFFF);
    clipped.window.clip = CxRect(40, 0, 100, 1);
    FillGradientSpan(clipped.window, 0, 100, 0, 0xFF000000, 0xFFFFFFFF);
    EXPECT_EQ(clipped.At(40, 0), full.At(40, 0));
    EXPECT_EQ(clipped.At(39, 0), 0u);
    EXPECT_EQ(full.At(0, 0), 0xFF000000u);

    TestCanvas ramp(10, 1);
    FillAlphaRampSpan(ramp.window, 0, 10, 0, 0xFFFFFF, 0, 200, kFillCopy);
    EXPECT_EQ(ramp.At(0, 0), 0x00FFFFFFu);
    // Halfway through a ramp from 0 to 200 the alpha is 100; in copy mode it goes straight into
    // the top byte.
    EXPECT_EQ(ramp.At(5, 0) >> 24, 100u);
}

TEST(BlendSpanMaskedTest, MaskSelectsTheBits) {
    uint32 row[4] = {0x11223344, 0x11223344, 0x11223344, 0x11223344};
    // The end column is inclusive and its fraction is dropped, so 1 to 2.5 covers pixels 1 and 2.
    // The mask lets only the alpha byte change.
    BlendSpanMasked(row, 1, 2.5f, 0, 0x80FFFFFF, 0xFF000000);
    EXPECT_EQ(row[0], 0x11223344u);
    EXPECT_EQ(row[1], 0x80223344u);
    EXPECT_EQ(row[2], 0x80223344u);
    EXPECT_EQ(row[3], 0x11223344u);
    // A colour with alpha 0 writes nothing, even with a full mask.
    BlendSpanMasked(row, 0, 3, 0, 0x00FFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(row[0], 0x11223344u);
    uint32 pixel = 0xFF000000;
    BlendSpanMasked(&pixel, 0, 0, kFillBlend, 0x80FFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(pixel, 0xFF7F7F7Fu);
}

} // namespace
