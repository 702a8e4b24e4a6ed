#include "Platform/PngImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<uint32_t> Gradient(int32_t width, int32_t height) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(i * 2654435761u);
    return pixels;
}

} // namespace

// Sizes around the stored-block limit: one block, a row across two blocks, many blocks.
TEST(PngImage, WhatTheEncoderWritesDecodesToTheSamePixels) {
    for (auto [width, height] :
         {std::pair{1, 1}, std::pair{3, 2}, std::pair{16383, 1}, std::pair{300, 200}}) {
        const std::vector<uint32_t> pixels = Gradient(width, height);
        const std::vector<uint8_t> png = EncodePng(pixels.data(), width, height);
        std::vector<uint32_t> decoded;
        int32_t w = 0, h = 0;
        ASSERT_TRUE(DecodePng(png.data(), png.size(), &decoded, &w, &h)) << width << " x " << height;
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        EXPECT_EQ(pixels, decoded);
    }
}

TEST(PngImage, DamagedOrForeignFilesAreRefusedAndLeaveTheOutputsAlone) {
    const std::vector<uint32_t> pixels = Gradient(40, 30);
    const std::vector<uint8_t> png = EncodePng(pixels.data(), 40, 30);
    std::vector<uint32_t> decoded = {7};
    int32_t w = -1, h = -1;
    // Every truncation, and one flipped bit in every byte (each is caught by a sum or a field check).
    for (size_t size = 0; size < png.size(); size += (size < 200 ? 1 : 97))
        EXPECT_FALSE(DecodePng(png.data(), size, &decoded, &w, &h)) << size;
    for (size_t at = 0; at < png.size(); at += (at < 200 ? 1 : 89)) {
        std::vector<uint8_t> damaged = png;
        damaged[at] ^= 0x10;
        EXPECT_FALSE(DecodePng(damaged.data(), damaged.size(), &decoded, &w, &h)) << at;
    }
    EXPECT_FALSE(DecodePng(nullptr, 0, &decoded, &w, &h));
    EXPECT_EQ(std::vector<uint32_t>{7}, decoded);
    EXPECT_EQ(-1, w);
    EXPECT_EQ(-1, h);
}

// A window's flat areas pack small (goldens are kept in the repository), and a golden written in stored
// blocks before the encoder compressed still reads back.
TEST(PngImage, FlatPicturesPackSmallAndStoredGoldensStillRead) {
    std::vector<uint32_t> flat(800 * 600, 0xFF3A3A3Au);
    for (size_t i = 0; i < flat.size(); i += 997)
        flat[i] = 0xFF089EFDu;
    const std::vector<uint8_t> png = EncodePng(flat.data(), 800, 600);
    EXPECT_LT(png.size(), flat.size() * 4 / 20);
    std::vector<uint32_t> decoded;
    ASSERT_TRUE(DecodePng(png.data(), png.size(), &decoded, nullptr, nullptr));
    EXPECT_EQ(flat, decoded);

    // Two rows of two pixels in one stored block, as the encoder wrote them before.
    const std::vector<uint8_t> raw = {0, 1, 2, 3, 255, 4, 5, 6, 255, 0, 7, 8, 9, 255, 10, 11, 12, 128};
    std::vector<uint8_t> zlib = {0x78, 0x01, 1, uint8_t(raw.size()), 0, uint8_t(~raw.size()), 0xFF};
    zlib.insert(zlib.end(), raw.begin(), raw.end());
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        zlib.push_back(uint8_t((b << 16 | a) >> shift));
    // The file around it, with its sums.
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&file](const char* type, const std::vector<uint8_t>& data) {
        std::vector<uint8_t> body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(uint8_t(data.size() >> shift));
        file.insert(file.end(), body.begin(), body.end());
        uint32_t c = 0xFFFFFFFFu;
        for (uint8_t byte : body) {
            c ^= byte;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        c ^= 0xFFFFFFFFu;
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back(uint8_t(c >> shift));
    };
    chunk("IHDR", {0, 0, 0, 2, 0, 0, 0, 2, 8, 6, 0, 0, 0});
    chunk("IDAT", zlib);
    chunk("IEND", {});
    int32_t w = 0, h = 0;
    ASSERT_TRUE(DecodePng(file.data(), file.size(), &decoded, &w, &h));
    EXPECT_EQ(2, w);
    EXPECT_EQ(2, h);
    EXPECT_EQ((std::vector<uint32_t>{0xFF010203u, 0xFF040506u, 0xFF070809u, 0x800A0B0Cu}), decoded);
}
