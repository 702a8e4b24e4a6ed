/*
 * Draws thin and thick lines on small canvases and compares single pixels or whole copies, reading
 * a line's coverage from the alpha byte.
 */
#include "CORVEX/RenderingKit/AntiAliasedLines.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

namespace {

uint32 Alpha(TestCanvas& c, int32 x, int32 y) {
    return c.At(x, y) >> 24;
}

TEST(DrawLineTest, HorizontalCoverage) {
    TestCanvas canvas(40, 30, 0x01010101);
    DrawLine(canvas.window, 10, 20, 30, 20, 0x00FFFFFF, kFillCopy);
    // The end pixels get half coverage, 127 of 255, and the pixels between them get all of it. The
    // colour's own alpha is 0, so the alpha written comes from coverage alone.
    EXPECT_EQ(Alpha(canvas, 10, 20), 127u);
    EXPECT_EQ(Alpha(canvas, 30, 20), 127u);
    for (int32 x = 11; x <= 29; ++x)
        EXPECT_EQ(canvas.At(x, 20), 0xFFFFFFFFu) << x;
    // Copy mode writes the zero-coverage row as transparent pixels.
    EXPECT_EQ(canvas.At(15, 21), 0x00FFFFFFu);
    EXPECT_EQ(canvas.At(9, 20), 0x01010101u);
    EXPECT_EQ(canvas.At(31, 20), 0x01010101u);
}

TEST(DrawLineTest, DirectionSteepnessAndClipping) {
    TestCanvas a(40, 40), b(40, 40);
    DrawLine(a.window, 3.3f, 4.7f, 30.2f, 17.1f, 0xFFFFFFFF, kFillCopy);
    DrawLine(b.window, 30.2f, 17.1f, 3.3f, 4.7f, 0xFFFFFFFF, kFillCopy);
    // Swapping the end points must give the same pixels, bit for bit.
    EXPECT_EQ(a.Copy(), b.Copy());

    TestCanvas steep(10, 30);
    DrawLine(steep.window, 5, 2, 5, 25, 0xFFFFFFFF, kFillBlend);
    EXPECT_EQ(Alpha(steep, 5, 10), 255u);
    EXPECT_EQ(Alpha(steep, 4, 10), 0u);

    TestCanvas clipped(20, 20, 0x12345678);
    clipped.window.clip = CxRect(0, 0, 10, 10);
    DrawLine(clipped.window, 12, 12, 18, 18, 0xFFFFFFFF, kFillCopy);
    EXPECT_EQ(clipped.Copy(), std::vector<uint32>(400, 0x12345678));
    // A very long line costs only its visible steps and stays within the clip.
    DrawLine(clipped.window, -1e9f, 5, 1e9f, 5, 0xFFFFFFFF, kFillBlend);
    EXPECT_EQ(Alpha(clipped, 5, 5), 255u);
    EXPECT_EQ(clipped.At(15, 5), 0x12345678u);
}

TEST(DrawThickLineTest, UnitStepAndBands) {
    TestCanvas canvas(10, 12);
    // Two pixels thick around y = 7.5, the line spans 6.5 to 8.5: half of row 6, all of row 7,
    // half of row 8. The alphas 127 + 255 + 128 add up to 510, two full rows.
    DrawThickLine(canvas.window, 5, 7.5f, 6, 7.5f, 0xFFFFFF, 2, kFillCopy);
    EXPECT_EQ(Alpha(canvas, 5, 6), 127u);
    EXPECT_EQ(Alpha(canvas, 5, 7), 255u);
    EXPECT_EQ(Alpha(canvas, 5, 8), 128u);
    EXPECT_EQ(canvas.At(5, 9), 0u);

    TestCanvas same(10, 10, 3);
    // A line without length draws nothing.
    DrawThickLine(same.window, 4, 4, 4, 4, 0xFFFFFF, 3, kFillCopy);
    EXPECT_EQ(same.Copy(), std::vector<uint32>(100, 3));

    TestCanvas thick(40, 20);
    DrawThickLine(thick.window, 2, 10, 30, 10, 0xFFFFFF, 9, kFillCopy);
    // Drawn as 5: rows 8 to 12 around the line (f - 2 .. f + 3 with f = 10, the outer rows by coverage).
    EXPECT_EQ(Alpha(thick, 15, 9), 255u);
    EXPECT_EQ(Alpha(thick, 15, 12), 255u);
    // At the full thickness of 9 the line would reach y = 14.5 and touch this row.
    EXPECT_EQ(Alpha(thick, 15, 14), 0u);
}

} // namespace
