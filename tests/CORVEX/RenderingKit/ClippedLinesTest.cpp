/*
 * Checks which pixels a clipped line touches and how its mode argument combines the colour with
 * what is there. The table test draws on a blank canvas, collects the nonzero pixels as a set and
 * compares that with the expected set, so a missing pixel and an extra one both fail. The blend
 * test works on two pixels with known contents.
 */
#include "CORVEX/RenderingKit/ClippedLines.h"

#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

using Pixels = std::set<std::pair<int32, int32>>;

// Counts a pixel as drawn when it is nonzero, so the canvas must start at zero and the line colour
// must not be 0.
Pixels Drawn(TestCanvas& canvas) {
    Pixels drawn;
    for (int32 y = 0; y < canvas.window.Height(); ++y)
        for (int32 x = 0; x < canvas.window.Width(); ++x)
            if (canvas.At(x, y) != 0)
                drawn.insert({x, y});
    return drawn;
}

// Both ends are included: Row(5, 10, 20) holds 11 pixels.
Pixels Row(int32 y, int32 from, int32 to) {
    Pixels p;
    for (int32 x = from; x <= to; ++x)
        p.insert({x, y});
    return p;
}

TEST(DrawClippedLineTest, PixelTable) {
    struct Case {
        CxRect clip;
        CxPoint a, b;
        Pixels expected;
    };
    const CxRect all(0, 0, 64, 64);
    // End points are drawn too, and swapping them gives the same pixels. Halves round up: from (0,
    // 0) to (4, 2), x = 1 gives y = 0.5 and lands on row 1, x = 3 gives 1.5 and lands on row 2.
    const Case cases[] = {
        {all, {10, 5}, {20, 5}, Row(5, 10, 20)},
        {all, {20, 5}, {10, 5}, Row(5, 10, 20)},
        {all, {0, 0}, {5, 5}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
        {{10, 10, 50, 50}, {-100, 20}, {200, 20}, Row(20, 9, 49)},
        {all, {7, 7}, {7, 7}, {{7, 7}}},
        {all, {3, 2}, {3, 6}, {{3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}}},
        {all, {0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {all, {-10, -10}, {-1, -1}, {}},
    };
    for (const Case& c : cases) {
        TestCanvas canvas(64, 64);
        DrawClippedLine(canvas.window, c.clip, c.a, c.b, 0, 0xFFFFFFFF);
        EXPECT_EQ(Drawn(canvas), c.expected) << c.a.x << "," << c.a.y << " " << c.b.x << "," << c.b.y;
    }
}

TEST(DrawClippedLineTest, BlendAlpha) {
    TestCanvas canvas(2, 1);
    canvas.At(0, 0) = 0xFF000000;
    canvas.At(1, 0) = 0x00000000;
    DrawClippedLine(canvas.window, CxRect(0, 0, 2, 1), CxPoint(0, 0), CxPoint(1, 0), 1, 0x80FFFFFF);
    EXPECT_EQ(canvas.At(0, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(canvas.At(1, 0) >> 24, 128u);
    DrawClippedLine(canvas.window, CxRect(0, 0, 2, 1), CxPoint(0, 0), CxPoint(1, 0), 2, 0xFFFFFFFF);
    EXPECT_EQ(canvas.At(0, 0), 0xFF7F7F7Fu);
}

} // namespace
