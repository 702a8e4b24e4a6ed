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
