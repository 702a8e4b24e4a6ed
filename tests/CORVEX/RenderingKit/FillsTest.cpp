/*
 * Runs the basic pixel operations on small canvases and compares the outcome with exact 32-bit
 * values. The expected numbers include the rounding: most weights are applied as a product shifted
 * right by 8, which drops the fraction. The drawing calls that take a rectangle return the part
 * they covered after clipping, and the tests check that result along with the pixels. Other cases
 * make sure that neighbours of the area stay as they were and that empty or invalid input changes
 * nothing.
 */
#include "CORVEX/RenderingKit/Fills.h"

#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

TEST(FillRectTest, ModeTable) {
    struct Case {
        int32 mode;
        uint32 color;
        uint32 before;
        uint32 after;
    };
    // For blending 40FF8000 over 20000080, red is 255 * 64 >> 8 = 3F, green 128 * 64 >> 8 = 20 and
    // blue 128 * 192 >> 8 = 60, while the target keeps its alpha of 20. An opaque colour is stored
    // whole, alpha included. Multiplying alpha FF by FF gives 255 * 255 >> 8 = FE. The unknown
    // mode 7 changes no pixel, yet the rectangle is still returned.
    const Case cases[] = {
        {kFillCopy, 0x12345678, 0xFFFFFFFF, 0x12345678},
        {kFillBlend, 0x80FFFFFF, 0xFF000000, 0xFF7F7F7F},
        {kFillBlend, 0x80000000, 0xFFFFFFFF, 0xFF7F7F7F},
        {kFillBlend, 0x00FFFFFF, 0x40102030, 0x40102030},
        {kFillBlend, 0xFFFF0000, 0x00000000, 0xFFFF0000},
        {kFillBlend, 0x40FF8000, 0x20000080, 0x203F2060},
        {kFillSetAlpha, 0x40FFFFFF, 0xFF123456, 0x40123456},
        {kFillMultiplyAlpha, 0xFF000000, 0xFF123456, 0xFE123456},
        {kFillMultiplyAlpha, 0x80000000, 0xC8123456, 0x64123456},
        {7, 0xFFFFFFFF, 0x11223344, 0x11223344},
    };
    for (const Case& c : cases) {
        // The canvas leaves a border of one pixel around the rectangle, so a write past any edge
        // shows up. Right and bottom are exclusive: columns 1 to 7 of row 1 are filled.
        TestCanvas canvas(9, 3, c.before);
        const CxRect drawn = FillRect(canvas.window, CxRect(1, 1, 8, 2), c.mode, c.color);
        EXPECT_EQ(drawn, CxRect(1, 1, 8, 2));
        for (int32 x = 1; x < 8; ++x)
            EXPECT_EQ(canvas.At(x, 1), c.after) << "mode " << c.mode << " colour " << std::hex << c.color;
        EXPECT_EQ(canvas.At(0, 1), c.before);
        EXPECT_EQ(canvas.At(8, 1), c.before);
        EXPECT_EQ(canvas.At(4, 0), c.before);
        EXPECT_EQ(canvas.At(4, 2), c.before);
    }
    TestCanvas canvas(4, 4, 1);
    EXPECT_FALSE(FillRect(canvas.window, CxRect(5, 5, 8, 8), kFillCopy, 0).IsValid());
    // A rectangle whose right edge lies left of its left edge is treated as empty.
    EXPECT_FALSE(FillRect(canvas.window, CxRect(2, 2, 1, 3), kFillCopy, 0).IsValid());
    EXPECT_EQ(canvas.Copy(), std::vector<uint32>(16, 1));
}

TEST(DrawBitmapTest, BlendsCopiesAndSkipsClippedSourceColumns) {
    TestCanvas source(4, 1);
    source.At(0, 0) = 0xFFFFFFFF;
    source.At(1, 0) = 0x00FFFFFF;
    source.At(2, 0) = 0x80FF0000;
    source.At(3, 0) = 0x12345678;

    TestCanvas black(4, 1, 0xFF000000);
    DrawBitmap(black.window, source.window, CxRect(0, 0, 4, 1), kBitmapBlend);
    // Blending a bitmap has no shortcut for opaque pixels, so white over black ends at 255 * 255
    // >> 8 = FE, where FillRect would store FF.
    EXPECT_EQ(black.At(0, 0), 0xFFFEFEFEu);
    EXPECT_EQ(black.At(1, 0), 0xFF000000u);
    EXPECT_EQ(black.At(2, 0), 0xFF7F0000u);

    TestCanvas clear(1, 1, 0);
    DrawBitmap(clear.window, source.window, CxRect(0, 0, 1, 1), kBitmapBlend);
    // Here the target's alpha takes part as well: it moves from 0 towards 255 by the source's
    // weight and also ends at FE.
    EXPECT_EQ(clear.At(0, 0), 0xFEFEFEFEu);

    TestCanvas copy(4, 1, 0xFFFFFFFF);
    DrawBitmap(copy.window, source.window, CxRect(0, 0, 4, 1), 0);
    EXPECT_EQ(copy.Copy(), source.Copy());

    TestCanvas none(4, 1, 0x55555555);
    // The last argument is the opacity; at 0 nothing is drawn and the returned rectangle is
    // invalid.
    EXPECT_FALSE(DrawBitmap(none.window, source.window, CxRect(0, 0, 4, 1), 0, 0).IsValid());
    EXPECT_EQ(none.Copy(), std::vector<uint32>(4, 0x55555555));

    // The left 10 columns of the rectangle lie left of the target: the first 10 source columns are skipped.
    TestCanvas wide(20, 1);
    for (int32 i = 0; i < 20; ++i)
        wide.At(i, 0) = uint32(i);
    TestCanvas target(20, 1, 0xEEEEEEEE);
    // Clipping the target must shift the source by the same 10 columns, so target column 0
    // receives source column 10.
    EXPECT_EQ(DrawBitmap(target.window, wide.window, CxRect(-10, 0, 10, 1), 0), CxRect(0, 0, 10, 1));
    for (int32 i = 0; i < 10; ++i)
        EXPECT_EQ(target.At(i, 0), uint32(i + 10));
    EXPECT_EQ(target.At(10, 0), 0xEEEEEEEEu);

    // A strip image: the source's clip selects which part is drawn.
    wide.window.clip = CxRect(5, 0, 8, 1);
    TestCanvas part(3, 1);
    DrawBitmap(part.window, wide.window, CxRect(0, 0, 3, 1), 0);
    // The left edge of the source's clip lands on the left edge of the rectangle, so columns 5, 6
    // and 7 arrive at 0, 1 and 2.
    EXPECT_EQ(part.Copy(), (std::vector<uint32>{5, 6, 7}));
}

TEST(DrawBitmapTest, NeverReadsPastTheSource) {
    TestCanvas source(3, 2, 0xFF0000FF);
    TestCanvas target(10, 10, 0x01010101);
    const CxRect drawn = DrawBitmap(target.window, source.window, CxRect(2, 2, 9, 9), 0);
    // A rectangle of 7 by 7 shrinks to the source's 3 by 2; the image is neither stretched nor
    // repeated.
    EXPECT_EQ(drawn, CxRect(2, 2, 5, 4));
    int32 copied = 0;
    for (uint32 p : target.Copy())
        copied += p == 0xFF0000FF;
    EXPECT_EQ(copied, 6);
}

TEST(BlitPixelsTest, OpacityRowsAndIgnoredCalls) {
    struct Case {
        bool blend;
        int32 opacity;
        uint32 source;
        uint32 before;
        uint32 after;
    };
    // Without blending the source's alpha is ignored when opacity is below 255, and the target
    // keeps its own: 255 * 128 >> 8 = 7F. In the last row the weight is 128 * 50 / 32768, about
    // 0.195, which takes red to 49, or 31 in hex. In the fourth row alpha rises from 80 by 127 *
    // 128 >> 8 = 63 to BF.
    const Case cases[] = {
        {false, 255, 0x80FFFFFF, 0x00000000, 0x80FFFFFF},
        {false, 128, 0x00FFFFFF, 0x40000000, 0x407F7F7F},
        {true, 255, 0xFFFFFFFF, 0x00000000, 0xFEFEFEFE},
        {true, 255, 0x80FFFFFF, 0x80000000, 0xBF7F7F7F},
        // Sa * floor(g / 2) / 32768: 255 * 64 / 32768 of the way; destination alpha kept.
        {true, 128, 0xFFFFFFFF, 0x10000000, 0x107F7F7F},
        {true, 100, 0x80FF0000, 0xFF000000, 0xFF310000},
    };
    for (const Case& c : cases) {
        uint32 s[5] = {c.source, c.source, c.source, c.source, c.source};
        uint32 d[5] = {c.before, c.before, c.before, c.before, c.before};
        BlitPixels(c.blend, c.opacity, s, 20, 5, 1, d, 20, 5, 1);
        for (uint32 v : d)
            EXPECT_EQ(v, c.after) << c.blend << " " << c.opacity;
    }
    uint32 s = 0xFFFFFFFF, d = 7;
    BlitPixels(false, 0, &s, 4, 1, 1, &d, 4, 1, 1);
    BlitPixels(false, 255, nullptr, 4, 1, 1, &d, 4, 1, 1);
    BlitPixels(false, 255, &s, 4, 0, 1, &d, 4, 1, 1);
    // Opacity 0, a null source and a width of 0 each leave the target untouched.
    EXPECT_EQ(d, 7u);
}

TEST(BlitPixelsTest, ContiguousAndRowByRowGiveTheSameBytes) {
    // The fixed seed makes a failure repeat with the same pixels.
    std::mt19937 random(11);
    const int32 w = 37, h = 9;
    std::vector<uint32> source(size_t(w * h));
    std::vector<uint32> start(size_t(w * h));
    for (auto& v : source)
        v = random();
    for (auto& v : start)
        v = random();
    for (bool blend : {false, true}) {
        for (int32 opacity : {255, 200, 1}) {
            // Both targets start from the same pixels, since a blended result depends on what was
            // there before.
            std::vector<uint32> contiguous = start;
            BlitPixels(blend, opacity, source.data(), w * 4, w, h, contiguous.data(), w * 4, w, h);
            // The destination pitch claims one more pixel per row than the width, so rows are walked one
            // by one; the data sits in a wider buffer.
            std::vector<uint32> wide(size_t((w + 1) * h));
            for (int32 y = 0; y < h; ++y)
                std::copy_n(&start[size_t(y * w)], w, &wide[size_t(y * (w + 1))]);
            BlitPixels(blend, opacity, source.data(), w * 4, w, h, wide.data(), (w + 1) * 4, w, h);
            // The spare column at the end of each wide row is left out of the comparison.
            for (int32 y = 0; y < h; ++y)
                for (int32 x = 0; x < w; ++x)
                    ASSERT_EQ(wide[size_t(y * (w + 1) + x)], contiguous[size_t(y * w + x)]);
        }
    }
}

TEST(DrawCoverageMaskTest, CoverageWeights) {
    std::vector<uint8> bytes = {0, 255, 128, 255, 64};
    CxBufferWindow mask(CxRect(0, 0, 5, 1), 1, bytes.data());
    TestCanvas target(5, 1, 0xFF000000);
    // Coverage is first scaled by the colour's alpha and then applied, rounding down twice: full
    // coverage gives 255 * 255 >> 8 = 254, then 255 * 254 >> 8 = FD. Coverage 128 gives 127, then
    // 7E.
    DrawCoverageMask(target.window, mask, CxRect(0, 0, 5, 1), 0xFFFFFFFF);
    EXPECT_EQ(target.At(0, 0), 0xFF000000u);
    EXPECT_EQ(target.At(1, 0), 0xFFFDFDFDu);
    EXPECT_EQ(target.At(2, 0), 0xFF7E7E7Eu);
    EXPECT_EQ(target.At(4, 0), 0xFF3E3E3Eu);

    // A translucent colour over transparent pixels leaves the coverage of the colour as alpha.
    TestCanvas clear(5, 1, 0);
    DrawCoverageMask(clear.window, mask, CxRect(0, 0, 5, 1), 0x80FF0000);
    // Alpha 80 at full coverage gives the weight 127, and 255 * 127 >> 8 = 7E goes into both red
    // and alpha.
    EXPECT_EQ(clear.At(1, 0), 0x7E7E0000u);

    // A mask smaller than the rectangle only covers its own pixels.
    TestCanvas big(8, 3, 0xFF000000);
    EXPECT_EQ(DrawCoverageMask(big.window, mask, CxRect(2, 1, 8, 3), 0xFFFFFFFF), CxRect(2, 1, 7, 2));
    EXPECT_EQ(big.At(3, 1), 0xFFFDFDFDu);
    EXPECT_EQ(big.At(3, 2), 0xFF000000u);
}

TEST(DesaturateRectTest, OpaqueGreyWithinBounds) {
    TestCanvas canvas(3, 1);
    canvas.At(0, 0) = 0xFFFF0000;
    canvas.At(1, 0) = 0xFF00FF00;
    canvas.At(2, 0) = 0x000000FF;
    // Green weighs most and blue least in the grey value. The result is made opaque, even for the
    // third pixel, whose alpha was 0.
    EXPECT_EQ(DesaturateRect(canvas.window, CxRect(0, 0, 3, 1)), CxRect(0, 0, 3, 1));
    EXPECT_EQ(canvas.At(0, 0), 0xFF4B4B4Bu);
    EXPECT_EQ(canvas.At(1, 0), 0xFF979797u);
    EXPECT_EQ(canvas.At(2, 0), 0xFF1B1B1Bu);

    // A clip larger than the buffer never reaches outside it.
    TestCanvas small(4, 4, 0xFFFFFFFF);
    small.window.clip = CxRect(-100, -100, 100, 100);
    // The clip alone is no bound here, so the area must also be cut to the buffer.
    EXPECT_EQ(DesaturateRect(small.window, CxRect(-50, -50, 50, 50)), CxRect(0, 0, 4, 4));
}

} // namespace
