/*
 * Fills canvases with gradients between two points and checks single pixels against the position
 * they have on the line between them. Positions outside the two points take the nearer end colour.
 * The first colour decides whether the result is blended or stored, and the horizontal and
 * vertical variants use only one coordinate of each point.
 */
#include "CORVEX/RenderingKit/Gradients.h"

#include "PixelTestSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr ColorComponents kBlack = ColorComponents::FromColor(0xFF000000);
constexpr ColorComponents kWhite = ColorComponents::FromColor(0xFFFFFFFF);

// Returns the lowest byte, which is enough where all three colour channels are equal.
uint8 Grey(TestCanvas& c, int32 x, int32 y) {
    return uint8(c.At(x, y));
}

TEST(FillGradientTest, VerticalStepsNeverReachTheEndColourInsideTheRamp) {
    TestCanvas canvas(10, 256);
    EXPECT_EQ(
        FillGradient(canvas.window, CxRect(0, 0, 10, 256), CxPoint(0, 0), kBlack, CxPoint(0, 256), kWhite),
        CxRect(0, 0, 10, 256));
    EXPECT_EQ(canvas.At(0, 0), 0xFF000000u);
    // Row y gets 255 * y / 256 rounded down: 127 in row 128 and 254 in row 255. White would only
    // come at row 256.
    EXPECT_EQ(Grey(canvas, 5, 255), 254);
    EXPECT_EQ(Grey(canvas, 9, 128), 127);

    // The other way round: white in row 0, 254 in row 1, black in row 255.
    FillGradient(canvas.window, CxRect(0, 0, 10, 256), CxPoint(0, 256), kBlack, CxPoint(0, 0), kWhite);
    EXPECT_EQ(Grey(canvas, 0, 0), 255);
    EXPECT_EQ(Grey(canvas, 0, 1), 254);
    EXPECT_EQ(Grey(canvas, 0, 255), 0);
}

TEST(FillGradientTest, EqualPointsAndAreasBeyondTheEnds) {
    TestCanvas canvas(10, 100);
    FillGradient(canvas.window, CxRect(0, 0, 10, 100), CxPoint(0, 40), kBlack, CxPoint(0, 40), kWhite);
    for (int32 y = 0; y < 100; ++y)
        EXPECT_EQ(canvas.At(3, y), y <= 40 ? 0xFF000000u : 0xFFFFFFFFu) << y;

    // A horizontal gradient over a rectangle right of the second point is the end colour throughout.
    TestCanvas right(30, 2);
    FillGradient(right.window, CxRect(20, 0, 30, 2), CxPoint(0, 1), kBlack, CxPoint(10, 1), kWhite);
    EXPECT_EQ(right.At(20, 0), 0xFFFFFFFFu);
    EXPECT_EQ(right.At(29, 1), 0xFFFFFFFFu);
    EXPECT_EQ(right.At(19, 0), 0u);
}

TEST(FillGradientTest, TranslucentFirstColourBlendsOpaqueOneCopies) {
    TestCanvas canvas(4, 4, 0x40000000);
    FillGradient(canvas.window, CxRect(0, 0, 4, 4), CxPoint(0, 0), ColorComponents::FromColor(0x80FFFFFF),
                 CxPoint(0, 4), ColorComponents::FromColor(0x80FFFFFF));
    // Half-transparent white moves black to 7F, and the target keeps its alpha of 40.
    for (uint32 p : canvas.Copy())
        EXPECT_EQ(p, 0x407F7F7Fu);
    FillGradient(canvas.window, CxRect(0, 0, 4, 4), CxPoint(0, 0), kWhite, CxPoint(0, 4),
                 ColorComponents::FromColor(0x80FFFFFF));
    EXPECT_EQ(canvas.At(0, 0) >> 24, 255u);
    // The opaque first colour makes the fill store its alpha: halfway from 255 to 128 is 191, not
    // a blend with the target.
    EXPECT_EQ(canvas.At(0, 2) >> 24, 191u);
}

TEST(FillGradientTest, AngledProjectsPixelCentres) {
    TestCanvas canvas(10, 10);
    FillGradient(canvas.window, CxRect(0, 0, 10, 10), CxPoint(0, 0), ColorComponents::FromColor(0xFFFF0000),
                 CxPoint(10, 10), ColorComponents::FromColor(0xFF0000FF));
    // The centre (0.5, 0.5) lies 5 percent along the diagonal, so red is 255 * 0.95 = 242 and blue
    // 255 * 0.05 = 12, both rounded down.
    EXPECT_EQ(canvas.At(0, 0), MakeColor(255, 242, 0, 12));
    EXPECT_EQ(canvas.At(9, 9), MakeColor(255, 12, 0, 242));
}

TEST(FillGradientTest, HorizontalByTheCallersAxis) {
    TestCanvas a(100, 10), b(100, 10);
    const ColorComponents grey = ColorComponents::FromColor(0xFFAAAAAA);
    FillGradientHorizontal(a.window, CxRect(0, 0, 100, 10), CxPoint(0, 0), grey, CxPoint(100, 7), kWhite);
    // Swapped ends with other y values must give the same pixels.
    FillGradientHorizontal(b.window, CxRect(0, 0, 100, 10), CxPoint(100, 3), kWhite, CxPoint(0, 0), grey);
    EXPECT_EQ(a.Copy(), b.Copy());
    EXPECT_EQ(a.At(0, 9), 0xFFAAAAAAu);
    for (int32 x = 1; x < 100; ++x) {
        EXPECT_GE(Grey(a, x, 5), Grey(a, x - 1, 5));
        EXPECT_LT(Grey(a, x, 5), 255);
    }
    FillGradientVertical(a.window, CxRect(0, 0, 100, 10), CxPoint(0, 0), kBlack, CxPoint(50, 10), kWhite);
    // The points' x values, 0 and 50, have no influence.
    EXPECT_EQ(a.At(0, 5), a.At(99, 5));
}

} // namespace
