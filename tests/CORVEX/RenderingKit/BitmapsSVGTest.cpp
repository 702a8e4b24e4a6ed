/*
 * Checks the icon renderer from its template table through the cache to finished pixels, along
 * with the SVG parser, the rasterizer and the run-length pixel codec. RenderIcon looks a template
 * up by its four-character code and keeps the bitmap it makes, while RenderSVGTemplate gives the
 * caller a new bitmap to delete. The contact sheet test draws all templates onto one canvas and
 * saves it through a small PNG writer defined here.
 */
#include "CORVEX/RenderingKit/BitmapsSVG.h"

#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/SvgImage.h"
#include "FontTestSupport.h"
#include "PixelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Counts pixels with any alpha at all, so faint edge pixels count as well.
int32 CoveredPixels(const CxBufferWindow& icon) {
    int32 covered = 0;
    for (int32 y = 0; y < icon.Height(); ++y)
        for (int32 x = 0; x < icon.Width(); ++x)
            covered += (icon.PixelAt(CxPoint(float(x), float(y))) >> 24) != 0;
    return covered;
}

TEST(BitmapsSVGTest, TableAndCache) {
    TestFontEngine();
    EXPECT_EQ(CountIconTemplates(), 66);
    EXPECT_EQ(FindIconTemplate(FourCC("pian")), IconTemplateAt(18));
    EXPECT_EQ(IconTemplateAt(18)->kind, kIconKindSizeFirst);
    EXPECT_EQ(FindIconTemplate(FourCC("zzzz")), nullptr);

    // The size arguments are height, then width; a width of 0 makes the icon as wide as it is
    // high.
    CxBufferWindow* db = RenderIcon(FourCC("dbas"), 0xFF336699, 20, 0);
    ASSERT_NE(db, nullptr);
    const int64 rendered = RenderedIconCount();
    // The placeholder code leads to the same cached bitmap as 'dbas'. Equal pointers and an
    // unchanged count show that nothing was rendered again, while a slightly different colour
    // below gets a bitmap of its own.
    EXPECT_EQ(RenderIcon(kIconPlaceholder, 0xFF336699, 20, 0), db);
    EXPECT_EQ(RenderIcon(FourCC("dbas"), 0xFF336699, 20, 0), db);
    EXPECT_EQ(RenderedIconCount(), rendered);
    EXPECT_NE(RenderIcon(FourCC("dbas"), 0xFF336690, 20, 0), db);
    EXPECT_EQ(RenderIcon(FourCC("zzzz"), 0xFF336699, 20, 0), nullptr);

    // The rasterisation is reported once, when the icon is first made; drawing it again is silent.
    testing::internal::CaptureStdout();
    // No earlier call may use this size, or the line expected below would already have been
    // printed. The message gives width before height, the reverse of the arguments.
    RenderIcon(FourCC("dbas"), 0xFF336699, 23, 17);
    RenderIcon(FourCC("dbas"), 0xFF336699, 23, 17);
    RenderIcon(FourCC("dbas"), 0xFF336699, 20, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "rasterizing image 17 x 23\n");

    CxBufferWindow* line = RenderIcon(FourCC("play"), 0xFF000000, 0, 0);
    ASSERT_NE(line, nullptr);
    // A height of 0 stands for the font engine's line box height.
    EXPECT_EQ(line->Height(), int32(TestFontEngine()->LineBoxHeight(nullptr, nullptr)));
    EXPECT_EQ(line->Width(), line->Height());
    EXPECT_EQ(RenderIcon(FourCC("play"), 0xFF000000, 8, 12)->Width(), 12);

    // The colour's alpha never reaches the icon; blue is the lowest byte.
    CxBufferWindow* translucent = RenderIcon(FourCC("menu"), 0x80FF0000, 24, 0);
    CxBufferWindow* opaque = RenderIcon(FourCC("menu"), 0xFFFF0000, 24, 0);
    ASSERT_EQ(translucent->ByteSize(), opaque->ByteSize());
    EXPECT_EQ(std::memcmp(translucent->Pixels(), opaque->Pixels(), size_t(opaque->ByteSize())), 0);
    EXPECT_EQ(opaque->PixelAt(CxPoint(12, 6)) & 0xFFFFFF, 0xFF0000u);
}

// The top bar's keyboard help button shows 'pia2' at 16 pixels: it has to read as a keyboard there, keys
// apart and tall enough to see, not as a coloured strip.
TEST(BitmapsSVGTest, TheWideKeyboardShowsItsKeysAtSixteenPixels) {
    TestFontEngine();
    CxBufferWindow* icon = RenderIcon(FourCC("pia2"), 0xFF203040, 16, 0);
    ASSERT_NE(icon, nullptr);
    // The box starts inside out so that the first solid pixel sets all four sides. If none is
    // found, the height comes to -1 - 16 + 1 = -16 and the checks below fail.
    int32 top = 16, bottom = -1, left = 16, right = -1;
    for (int32 y = 0; y < 16; ++y)
        for (int32 x = 0; x < 16; ++x)
            if ((icon->PixelAt(CxPoint(float(x), float(y))) >> 24) > 0x80) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    const int32 height = bottom - top + 1, width = right - left + 1;
    EXPECT_GE(height, 8) << "a keyboard, not a strip";
    EXPECT_GT(width, height) << "still wide and low";
    // Below the black keys, a row crosses white keys with the frame's colour between them.
    int32 keys = 0;
    bool inKey = false;
    const int32 row = bottom - 2;
    for (int32 x = left; x <= right; ++x) {
        const uint32 p = icon->PixelAt(CxPoint(float(x), float(row)));
        // The icon colour has red 0x20 and green 0x30, far below 0xC0, so frame pixels cannot pass
        // for white.
        const bool white = (p >> 24) > 0x80 && ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0;
        // Counts a key only where white begins, so a key several pixels wide counts once.
        keys += white && !inKey ? 1 : 0;
        inKey = white;
    }
    EXPECT_GE(keys, 5) << "white keys told apart in row " << row;
}

// Writes an uncompressed PNG (stored deflate blocks) of 0xAARRGGBB pixels.
void WritePng(const char* path, const std::vector<uint32>& pixels, int32 width, int32 height) {
    // The bitwise CRC-32 that PNG uses, taken from the given index to the end. The term 0u - (c &
    // 1) is all ones when the low bit is set and zero otherwise, so it applies the polynomial
    // without a branch.
    auto crc = [](const std::vector<uint8>& data, size_t from) {
        uint32 c = 0xFFFFFFFF;
        for (size_t i = from; i < data.size(); ++i) {
            c ^= data[i];
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    auto be32 = [](std::vector<uint8>& out, uint32 v) {
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(uint8(v >> s));
    };
    std::vector<uint8> raw;
    for (int32 y = 0; y < height; ++y) {
        // Each PNG row begins with a filter byte; 0 means the row is stored unfiltered.
        raw.push_back(0);
        for (int32 x = 0; x < width; ++x) {
            const uint32 p = pixels[size_t(y * width + x)];
            // PNG wants red, green, blue, alpha, so 0x11223344 is written as 22 33 44 11.
            raw.insert(raw.end(), {uint8(p >> 16), uint8(p >> 8), uint8(p), uint8(p >> 24)});
        }
    }
    std::vector<uint8> z = {0x78, 0x01};
    uint32 a = 1, b = 0;
    // Adler-32 over the uncompressed bytes, row filter bytes included. The order matters: b adds
    // the a that has just been updated, so a single byte 1 gives a = 2 and b = 2.
    for (uint8 v : raw)
        a = (a + v) % 65521, b = (b + a) % 65521;
    // A stored block has a 16-bit length, so longer data is split. 70000 bytes become a block of
    // 65535 with flag 0 and one of 4465 with flag 1, which marks the last.
    for (size_t i = 0; i < raw.size(); i += 65535) {
        const uint16 n = uint16(std::min<size_t>(65535, raw.size() - i));
        z.push_back(i + n >= raw.size() ? 1 : 0);
        // The length and its complement go low byte first, unlike the big-endian numbers elsewhere
        // in the file.
        z.insert(z.end(), {uint8(n), uint8(n >> 8), uint8(~n), uint8(uint16(~n) >> 8)});
        z.insert(z.end(), raw.begin() + long(i), raw.begin() + long(i + n));
    }
    be32(z, (b << 16) | a);
    std::vector<uint8> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* type, const std::vector<uint8>& data) {
        be32(png, uint32(data.size()));
        // The checksum covers the type and the data but not the length, so the start is noted
        // after the length is written.
        const size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        be32(png, crc(png, start));
    };
    std::vector<uint8> header;
    be32(header, uint32(width));
    be32(header, uint32(height));
    // Eight bits per channel, colour type 6 (RGB with alpha), then the standard compression and
    // filter methods and no interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", z);
    chunk("IEND", {});
    FILE* file = std::fopen(path, "wb");
    // A fatal assertion returns only from this function, so the calling test goes on after it; it
    // also requires the function to return void.
    ASSERT_NE(file, nullptr);
    std::fwrite(png.data(), 1, png.size(), file);
    std::fclose(file);
}

// Every icon at 16, 24 and 32 pixels, on one sheet for review: build/test/screenshots/icon-contact-sheet.png,
// beside the other pictures a run makes.
TEST(BitmapsSVGTest, EveryIconRendersAndGoesOnTheContactSheet) {
    TestFontEngine();
    const int32 sizes[3] = {16, 24, 32};
    const int32 cell = 40;
    const int32 columns = 11;
    // Rounds up to whole rows: 66 icons in 11 columns give 6. Each of these takes three cells in
    // height, one per size, so the sheet is 440 by 720 pixels.
    const int32 rows = (CountIconTemplates() + columns - 1) / columns;
    TestCanvas sheet(columns * cell, rows * cell * 3, 0xFFFFFFFF);
    for (int32 i = 0; i < CountIconTemplates(); ++i) {
        const IconTemplate* t = IconTemplateAt(i);
        for (int32 s = 0; s < 3; ++s) {
            CxBufferWindow* icon = RenderSVGTemplate(t->text, t->kind, sizes[s], 0 + sizes[s], 0xFF203040);
            ASSERT_NE(icon, nullptr) << "icon " << i;
            EXPECT_EQ(icon->Width(), sizes[s]);
            // Asks for more covered pixels than one full row of the icon holds, at least 17 at
            // size 16, so a single thin line would fail.
            EXPECT_GT(CoveredPixels(*icon), sizes[s]) << "icon " << i << " at " << sizes[s];
            const float x = float((i % columns) * cell + 4);
            // Icon 13 at size 32 (s = 2) lands in column 2 and cell row 1 * 3 + 2 = 5, so at x =
            // 84, y = 204. The offset of 4 centres the largest size in its cell.
            const float y = float(((i / columns) * 3 + s) * cell + 4);
            DrawBitmap(sheet.window, *icon, CxRect(x, y, x + float(sizes[s]), y + float(sizes[s])),
                       kBitmapBlend);
            delete icon;
        }
    }
    // The result is ignored because the directory may already exist; if it cannot be made, opening
    // the file in WritePng fails and reports it.
    mkdir(VELLATONE_SCREENSHOTS, 0755);
    const std::string path = std::string(VELLATONE_SCREENSHOTS) + "/icon-contact-sheet.png";
    WritePng(path.c_str(), sheet.Copy(), sheet.window.Width(), sheet.window.Height());
}

TEST(SvgImageTest, SubsetAndRefusals) {
    const char* doc =
        "<?xml version=\"1.0\"?><!-- c --><svg width=\"10\" height=\"10\" viewBox=\"0 0 20 20\" "
        "fill=\"#112233\"><g fill=\"#445566\"><rect x=\"0\" y=\"0\" width=\"20\" height=\"20\" "
        "rx=\"2\"/></g><circle cx=\"10\" cy=\"10\" r=\"4\" fill=\"none\"/>"
        "<path d=\"M0 0h4v4h-4z m10 10 l4 0 0 4 -4 0Z\"/></svg>";
    auto image = SvgParse(doc, std::strlen(doc), "px", 96);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 10.0f);
    // The circle has fill "none" and yields no shape. The rectangle takes its fill from the group,
    // and the path, outside the group, takes it from the svg element.
    ASSERT_EQ(image->shapes.size(), 2u);
    EXPECT_EQ(image->shapes[0].first, 0x44);
    EXPECT_EQ(image->shapes[1].first, 0x11);
    // The relative "m10 10" starts from the point where the first contour closed, (0, 0), so the
    // second square begins at (10, 10).
    EXPECT_EQ(image->shapes[1].contours.size(), 2u);
    std::vector<uint8> pixels(10 * 10 * 4);
    SvgRasterize(*image, 0, 0, 1, pixels.data(), 10, 10, 40);
    // The viewBox of 20 units maps to 10 pixels, so the path's squares cover pixels 0 to 2 and 5
    // to 7. Pixel (3, 3) lies between them and shows the rectangle; (5, 5) shows the path drawn
    // over it.
    EXPECT_EQ(pixels[(3 * 10 + 3) * 4 + 3], 255);
    EXPECT_EQ(pixels[(3 * 10 + 3) * 4 + 0], 0x44);
    EXPECT_EQ(pixels[(5 * 10 + 5) * 4 + 0], 0x11);

    // Inputs that must give null: empty or cut off, a zero or huge size, an arc command, a text
    // element, a path command without its numbers, and groups left open.
    const char* bad[] = {
        "",
        "<svg>",
        "<svg width=\"10\" height=\"10\">",
        "<svg width=\"0\" height=\"10\"></svg>",
        "<svg width=\"10\" height=\"10\"><path d=\"M0 0 A 1 1 0 0 0 5 5\"/></svg>",
        "<svg width=\"10\" height=\"10\"><text>x</text></svg>",
        "<svg width=\"10\" height=\"10\"><rect x=\"1\"",
        "<svg width=\"10\" height=\"10\"><path d=\"M0 0 L\"/></svg>",
        "<svg width=\"99999\" height=\"10\"></svg>",
        "<svg width=\"10\" height=\"10\"><g><g></svg>extra",
    };
    for (const char* text : bad)
        EXPECT_EQ(SvgParse(text, std::strlen(text), "px", 96), nullptr) << text;
    std::string deep = "<svg width=\"10\" height=\"10\">";
    for (int32 i = 0; i < 40; ++i)
        deep += "<g>";
    EXPECT_EQ(SvgParse(deep.c_str(), deep.size(), "px", 96), nullptr);
}

// A shape whose points lie far beyond the raster (at a large scale, a triangle reaching 1e10 above and
// below) still covers the rows it crosses; one wholly above it covers none.
TEST(SvgImageTest, ShapesFarBeyondTheRasterAreHeldToIt) {
    const char* doc = "<svg width=\"10\" height=\"10\"><path d=\"M-1e6 -1e6 L1e6 0 L-1e6 1e6 Z\"/>"
                      "<path d=\"M0 -1e6 L9 -1e6 L9 -9e5 Z\" fill=\"#ff0000\"/></svg>";
    auto image = SvgParse(doc, std::strlen(doc), "px", 96);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->shapes.size(), 2u);
    std::vector<uint8> pixels(10 * 10 * 4);
    // The scale turns 1e6 into 1e10, which does not fit an int32, so coordinates have to be
    // limited before they become row or column numbers.
    SvgRasterize(*image, 0, 0, 1e4f, pixels.data(), 10, 10, 40);
    for (int32 row : {0, 5, 9})
        EXPECT_EQ(pixels[(size_t(row) * 10 + 4) * 4 + 3], 255) << row;
    // The large triangle has no fill and so is black, SVG's default; any red here would come from
    // the second shape.
    EXPECT_EQ(pixels[(5 * 10 + 4) * 4 + 0], 0) << "the shape above the raster draws nothing";
}

std::vector<uint8> Decode(const std::vector<uint8>& bytes) {
    CxBuffer out;
    // The offset of the output buffer is the number of bytes written; they are copied out before
    // the buffer goes away.
    DecodePixelRLE(bytes.data(), int32(bytes.size()), out);
    return std::vector<uint8>(out.buffer, out.buffer + out.offset);
}

std::vector<uint8> Encode(const std::vector<uint8>& bytes) {
    CxBuffer out;
    EncodePixelRLE(bytes.data(), int32(bytes.size()), out);
    return std::vector<uint8>(out.buffer, out.buffer + out.offset);
}

TEST(PixelRLETest, PacketsRoundTripsAndTruncation) {
    // The low bits of the first byte hold a count. A literal packet copies count + 1 bytes, so
    // 0x02 copies 3. 0x40 with count 0 repeats one byte 3 times, and 0x81 with count 1 repeats a
    // group of four 3 times.
    EXPECT_EQ(Decode({0x02, 0x41, 0x42, 0x43}), (std::vector<uint8>{0x41, 0x42, 0x43}));
    EXPECT_EQ(Decode({0x40, 0x07}), (std::vector<uint8>{7, 7, 7}));
    EXPECT_EQ(Decode({0x81, 1, 2, 3, 4}), (std::vector<uint8>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
    // Cut-off packets stop at the end of the input.
    EXPECT_EQ(Decode({0x05, 1, 2}), (std::vector<uint8>{1, 2}));
    // A repeated group is dropped whole when its four bytes are incomplete, whereas a literal
    // keeps the bytes that are there.
    EXPECT_EQ(Decode({0x81, 1, 2}), std::vector<uint8>{});
    EXPECT_EQ(Decode({0x40}), std::vector<uint8>{});

    const std::vector<uint8> four = {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4};
    // Four equal groups become a repeat of three, 12 bytes, and a literal packet for the last 4.
    EXPECT_EQ(Encode(four), (std::vector<uint8>{0x81, 1, 2, 3, 4, 0x03, 1, 2, 3, 4}));
    std::vector<uint8> long521;
    for (int32 i = 0; i < 130; ++i)
        long521.insert(long521.end(), {9, 8, 7, 6});
    // Makes 130 * 4 + 1 = 521 bytes, so a tail is left that does not fill a group of four.
    long521.push_back(5);
    EXPECT_EQ(Decode(Encode(long521)), long521);
    std::vector<uint8> mixed;
    // Bytes that keep changing, then 200 equal ones, so the encoder has to switch from literals to
    // runs.
    for (int32 i = 0; i < 300; ++i)
        mixed.push_back(uint8(i % 7 == 0 ? 1 : (i * 31) & 255));
    mixed.insert(mixed.end(), 200, 0x55);
    EXPECT_EQ(Decode(Encode(mixed)), mixed);
    // Sixteen equal bytes fit a byte run as well as repeated groups; only the round trip is
    // checked, not which one is chosen.
    EXPECT_EQ(Decode(Encode(std::vector<uint8>(16, 3))), std::vector<uint8>(16, 3));
}

} // namespace
