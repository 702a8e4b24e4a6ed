/*
 * Covers the point type and the window that maps a frame in float coordinates onto a block of
 * pixels. Clipping turns a float area into whole pixels inside both frame and clip, and also
 * yields the first byte to write and the pixels to skip at each row's end. The other tests follow
 * pixel ownership: a copied window shares its source's pixels, a clone gets its own, and a window
 * made for a built-in image points into that image.
 */
#include "CORVEX/RenderingKit/CxBufferWindow.h"

#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

TEST(CxPointTest, ArithmeticScalesDownAndNaNDiffers) {
    const CxPoint a(1.5f, -2.25f);
    const CxPoint b(0.5f, 0.25f);
    EXPECT_EQ(a + b, CxPoint(2.0f, -2.0f));
    EXPECT_EQ(a - b, CxPoint(1.0f, -2.5f));
    // Scaling rounds down to whole numbers: 4.5 becomes 4 and -6.75 becomes -7. Addition and
    // subtraction keep their fractions.
    EXPECT_EQ(a * 3.0f, CxPoint(4.0f, -7.0f));
    CxPoint c = a;
    // Floor changes the point itself as well as returning the result, which the next check relies
    // on.
    EXPECT_EQ(c.Floor(), CxPoint(1.0f, -3.0f));
    EXPECT_EQ(c, CxPoint(1.0f, -3.0f));
    const CxPoint nan(std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_TRUE(nan != nan);
    EXPECT_EQ(kZeroPoint, CxPoint());
}

TEST(CxBufferWindowTest, ClipToRectTable) {
    struct Case {
        CxRect frame;
        CxRect clip;
        CxRect area;
        CxRect expected;
        int32 firstOffset; // pixels from the block's start; -1 when nothing is written
        int32 rowSkip;
    };
    const CxRect none;
    // Areas grow outward to whole pixels: 10.2 to 30.1 becomes 10 to 31, which is 21 wide, so 100
    // - 21 = 79 pixels are skipped per row. Offsets count from the frame's corner, not from zero:
    // with the frame at (10, 20), an area at (50, 30) starts at 10 * 100 + 40. Empty areas, empty
    // clips and NaN edges all give the empty rectangle.
    const Case cases[] = {
        {{0, 0, 100, 100}, {0, 0, 100, 100}, {0.5f, 0.5f, 0.7f, 0.7f}, {0, 0, 1, 1}, 0, 99},
        {{0, 0, 100, 100}, {0, 0, 100, 100}, {-10, -10, 5, 5}, {0, 0, 5, 5}, 0, 95},
        {{0, 0, 100, 100},
         {0, 0, 100, 100},
         {10.2f, 20.7f, 30.1f, 40.5f},
         {10, 20, 31, 41},
         20 * 100 + 10,
         79},
        {{0, 0, 100, 100}, {0, 0, 100, 100}, {5, 5, 5, 10}, none, -1, 0},
        {{0, 0, 100, 100}, {10, 10, 10, 50}, {0, 0, 100, 100}, none, -1, 0},
        {{0, 0, 100, 100}, {20, 20, 40, 40}, {0, 0, 30, 100}, {20, 20, 30, 40}, 20 * 100 + 20, 90},
        {{0, 0, 100, 100}, {0, 0, 100, 100}, {100, 0, 120, 10}, none, -1, 0},
        {{0, 0, 100, 100}, {0, 0, 100, 100}, {90, 95, 200, 200}, {90, 95, 100, 100}, 95 * 100 + 90, 90},
        {{10, 20, 110, 70}, {10, 20, 110, 70}, {10, 20, 11, 21}, {10, 20, 11, 21}, 0, 99},
        {{10, 20, 110, 70}, {10, 20, 110, 70}, {0, 0, 15, 25}, {10, 20, 15, 25}, 0, 95},
        {{10, 20, 110, 70}, {10, 20, 110, 70}, {50, 30, 60, 31}, {50, 30, 60, 31}, 10 * 100 + 40, 90},
        {{0, 0, 100, 100}, {0, 0, 100, 100}, {std::nanf(""), 0, 10, 10}, none, -1, 0},
        {{0.5f, 0.5f, 10.5f, 10.5f}, {-100, -100, 100, 100}, {-100, -100, 100, 100}, {0, 0, 10, 10}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8> pixels(size_t(c.frame.IntegerWidth() * c.frame.IntegerHeight() * 4));
        CxBufferWindow window(c.frame, 4, pixels.data());
        window.clip = c.clip;
        uint8* first = nullptr;
        // A value no case expects, so that the check below can tell whether an empty result left
        // the argument alone.
        int32 skip = -7;
        const CxRect result = window.ClipToRect(c.area, &first, &skip);
        EXPECT_EQ(result, c.expected) << c.area.left << "," << c.area.top;
        EXPECT_EQ(result.left, c.expected.left);
        EXPECT_EQ(result.bottom, c.expected.bottom);
        if (c.firstOffset < 0) {
            EXPECT_EQ(first, nullptr);
            EXPECT_EQ(skip, -7);
        } else {
            EXPECT_EQ(first, pixels.data() + c.firstOffset * 4);
            EXPECT_EQ(skip, c.rowSkip);
        }
        CxRect out;
        // The overload that returns through a reference must agree with the one above, also when
        // no pixel pointer is wanted.
        window.ClipToRect(c.area, out, nullptr);
        EXPECT_EQ(out, result);
    }
}

TEST(CxBufferWindowTest, FramesPixelsAndClones) {
    TestCanvas canvas(100, 50, 0x11223344, 10, 20);
    CxBufferWindow& w = canvas.window;
    EXPECT_EQ(w.Origin(), CxPoint(10, 20));
    EXPECT_EQ(w.Width(), 100);
    EXPECT_EQ(w.Height(), 50);
    EXPECT_EQ(w.ByteSize(), 100 * 50 * 4);
    EXPECT_EQ(w.Bounds(), CxRect(10, 20, 110, 70));
    EXPECT_EQ(w.ClipRect(), CxRect(10, 20, 110, 70));
    // At counts from the canvas corner while PixelAt takes window coordinates, so (0, 0) here is
    // (10, 20) there. Right and bottom edges are exclusive: 109.9 still reads the last column, 110
    // reads 0, and 9.9 falls in column 9, outside the frame.
    canvas.At(0, 0) = 0xAABBCCDD;
    canvas.At(99, 49) = 0x01020304;
    EXPECT_EQ(w.PixelAt(CxPoint(10, 20)), 0xAABBCCDDu);
    EXPECT_EQ(w.PixelAt(CxPoint(109.9f, 69.9f)), 0x01020304u);
    EXPECT_EQ(w.PixelAt(CxPoint(110, 20)), 0u);
    EXPECT_EQ(w.PixelAt(CxPoint(9.9f, 20)), 0u);

    CxBufferWindow view(w);
    EXPECT_FALSE(view.OwnsPixels());
    EXPECT_EQ(view.Pixels(), w.Pixels());

    std::unique_ptr<CxBufferWindow> copy(w.Clone());
    EXPECT_TRUE(copy->OwnsPixels());
    EXPECT_NE(copy->Pixels(), w.Pixels());
    EXPECT_EQ(copy->PixelAt(CxPoint(10, 20)), 0xAABBCCDDu);
    copy->HalveAlpha();
    // Alpha 0xAA is 170 and halves to 85, which is 0x55. The colour bytes stay, and so does the
    // window the clone was taken from.
    EXPECT_EQ(copy->PixelAt(CxPoint(10, 20)), 0x55BBCCDDu);
    EXPECT_EQ(w.PixelAt(CxPoint(10, 20)), 0xAABBCCDDu);
    copy->TintHighlight();
    // The tint replaces the colour bytes and keeps the halved alpha 0x55.
    EXPECT_EQ(copy->PixelAt(CxPoint(10, 20)), 0x551E96FFu);

    // A window without a frame or pixels must still accept a clip request and answer with an
    // invalid rectangle.
    CxBufferWindow empty;
    EXPECT_FALSE(empty.ClipToRect(CxRect(0, 0, 10, 10), nullptr).IsValid());
}

TEST(CxBufferWindowTest, HalveAlphaEdges) {
    TestCanvas canvas(2, 1);
    // Halving rounds down, so alpha 1 becomes 0 and 255 becomes 127, with no borrow or carry into
    // the colour bytes.
    canvas.At(0, 0) = 0x01FFFFFF;
    canvas.At(1, 0) = 0xFF000000;
    canvas.window.HalveAlpha();
    EXPECT_EQ(canvas.At(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(canvas.At(1, 0), 0x7F000000u);
}

// Builds an image in memory: a header of kBuiltinImageHeaderSize bytes, then four bytes per pixel.
// Width and height are stored low byte first, so a width of 300 would be 44 followed by 1.
std::vector<uint8> MakeImage(int32 width, int32 height, uint32 fill) {
    std::vector<uint8> image(size_t(kBuiltinImageHeaderSize + width * height * 4), 0);
    image[2] = 2;
    image[12] = uint8(width), image[13] = uint8(width >> 8);
    image[14] = uint8(height), image[15] = uint8(height >> 8);
    image[16] = 32;
    image[17] = 8;
    for (int32 i = 0; i < width * height; ++i)
        std::memcpy(&image[size_t(kBuiltinImageHeaderSize + i * 4)], &fill, 4);
    return image;
}

TEST(CxBufferWindowTest, BuiltinImagesShareOneWrapper) {
    const std::vector<uint8> first = MakeImage(14, 16, 0xFF00FF00);
    const std::vector<uint8> second = MakeImage(32, 32, 0x80FF0000);
    // The wrapper is looked up by the image's address: asking again with the same pointer returns
    // the same object, and another image gets another one.
    CxBufferWindow* a = CxBufferWindow::ForImage(first.data());
    EXPECT_EQ(CxBufferWindow::ForImage(first.data()), a);
    CxBufferWindow* b = CxBufferWindow::ForImage(second.data());
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Width(), 14);
    EXPECT_EQ(a->Height(), 16);
    EXPECT_EQ(a->ClipRect(), CxRect(0, 0, 14, 16));
    EXPECT_EQ(a->Pixels(), first.data() + kBuiltinImageHeaderSize);
    EXPECT_FALSE(a->OwnsPixels());

    // Shared wrappers must not be altered for one user, so changes go to a clone. Alpha 0x80
    // becomes 0x40 there and stays 0x80 in the image.
    std::unique_ptr<CxBufferWindow> copy(b->Clone());
    copy->HalveAlpha();
    EXPECT_EQ(copy->PixelAt(CxPoint(0, 0)), 0x40FF0000u);
    EXPECT_EQ(b->PixelAt(CxPoint(0, 0)), 0x80FF0000u);

    CxBufferWindow fresh;
    fresh.SetFromImage(second.data());
    EXPECT_EQ(fresh.Origin(), kZeroPoint);
    EXPECT_EQ(fresh.Width(), 32);
}

} // namespace
