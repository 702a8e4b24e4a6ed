/*
 * Draws circles, rings, dots, conical sectors and sampled discs onto small canvases and checks
 * chosen pixels against exact or relative values. Each test fills a TestCanvas, passes its window
 * to one drawing call and reads the result back through At or Copy. Coordinates are continuous, so
 * pixel (x, y) is judged by its centre at (x + 0.5, y + 0.5). Distances to a rim have to be worked
 * out from there.
 */
#include "CORVEX/RenderingKit/Circles.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/Gradients.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

TEST(DrawCircleTest, RingClearsOutsideExceptInBlendMode) {
    for (int32 mode : {kFillCopy, kFillBlend, kFillSetAlpha}) {
        TestCanvas canvas(21, 21, 0xFF336699);
        // The centre 10.5 falls in the middle of pixel (10, 10), so the ring lies symmetrically on
        // the 21-pixel canvas.
        DrawCircle(canvas.window, true, 10.5f, 10.5f, 8, 2, 0xFFFFFFFF, mode, 0, 0, 0, 0, 0, false);
        // Corner of the bounding square: outside the ring.
        EXPECT_EQ(canvas.At(2, 2), mode == kFillBlend ? 0xFF336699u : 0u) << mode;
        // On the ring, left of the centre at distance 7.5.
        EXPECT_EQ(canvas.At(3, 10) >> 24, 255u) << mode;
        // Inside the hole: left alone without clearInside.
        EXPECT_EQ(canvas.At(10, 10), 0xFF336699u) << mode;
        // Far corner of the canvas lies outside the bounding square.
        EXPECT_EQ(canvas.At(0, 0), 0xFF336699u);
    }
    TestCanvas cleared(21, 21, 0xFF336699);
    DrawCircle(cleared.window, true, 10.5f, 10.5f, 8, 2, 0xFFFFFFFF, kFillBlend, 0, 0, 0, 0, 0, true);
    EXPECT_EQ(cleared.At(10, 10), 0u);
}

TEST(DrawCircleTest, DiscMaskKeepsColours) {
    TestCanvas canvas(20, 20, 0xFF112233);
    DrawCircle(canvas.window, true, 10, 10, 6, -1, 0xFF000000, kFillSetAlpha, 0, 0, 0, 0, 0, false);
    // Set-alpha mode writes the top byte and leaves the colour bytes, so the black passed in must
    // not appear. The centre of (3, 3) is 6.5 away on both axes, about 9.2 in all and beyond
    // radius 6, so its alpha drops to 0.
    EXPECT_EQ(canvas.At(10, 10), 0xFF112233u);
    EXPECT_EQ(canvas.At(3, 3), 0x00112233u);
    const uint32 edge = canvas.At(4, 10) >> 24; // distance 5.5 from the centre: on the rim
    EXPECT_GT(edge, 0u);
    EXPECT_LE(edge, 255u);
    EXPECT_EQ(canvas.At(4, 10) & 0xFFFFFF, 0x112233u);
}

TEST(DrawCircleTest, RingGradientByRows) {
    TestCanvas canvas(40, 40);
    DrawCircle(canvas.window, true, 20, 20, 15, 30, 0, kFillCopy, kCircleGradientY, 10, 0xFFFF0000, 30,
               0xFF0000FF, false);
    // The gradient runs from row 10 to row 30. Rows 8 and 32 lie past its ends but inside radius
    // 15, so they show the plain end colours.
    EXPECT_EQ(canvas.At(20, 8) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(canvas.At(20, 32) & 0xFFFFFF, 0x0000FFu);
}

TEST(FillConicalSectorTest, FullAndEmptySpans) {
    TestCanvas full(10, 10);
    FillConicalSector(full.window, true, 5, 5, float(2 * std::numbers::pi), 1.0f, 0xFF000000, 0xFF00FF00, 10,
                      0, 0, 0);
    for (uint32 p : full.Copy())
        EXPECT_NE(p, 0xFF00FF00u);
    TestCanvas none(10, 10);
    FillConicalSector(none.window, true, 5, 5, 0, 1.0f, 0xFF000000, 0xFF00FF00, 0, 0, 0, 0);
    for (uint32 p : none.Copy())
        EXPECT_EQ(p, 0xFF00FF00u);
}

TEST(FillDiscSampledTest, ContinuesTheGradientBesideIt) {
    TestCanvas canvas(20, 40);
    FillGradient(canvas.window, CxRect(0, 0, 20, 40), CxPoint(0, 0), ColorComponents::FromColor(0xFF000000),
                 CxPoint(0, 40), ColorComponents::FromColor(0xFFFFFFFF));
    FillDiscSampled(canvas.window, true, 10, 20, 6, 1);
    // The gradient is vertical, so column 0, outside the disc, holds the right colour for the
    // whole row.
    for (int32 row : {17, 20, 23})
        EXPECT_EQ(canvas.At(10, row), canvas.At(0, row)) << row;
}

TEST(DrawDotTest, BlendsAtFractionalPositions) {
    TestCanvas canvas(10, 10, 0xFF000000);
    DrawDot(canvas.window, 5, 5, 2, 0xFFFFFFFF, false);
    EXPECT_EQ(canvas.At(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(0, 0), 0xFF000000u);
    TestCanvas shaded(10, 10, 0xFF000000);
    // Dot and background are both grey, so the lowest byte is enough to compare brightness.
    DrawDot(shaded.window, 5.25f, 5.25f, 3, 0xFF808080, true);
    // The lit side is lighter than the shadow side.
    EXPECT_GT(shaded.At(4, 4) & 0xFF, shaded.At(7, 7) & 0xFF);
}

} // namespace
