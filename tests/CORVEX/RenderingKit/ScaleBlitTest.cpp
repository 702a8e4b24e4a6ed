/*
 * Checks ScaleBlit on 32-bit pixels through a helper that returns the drawn image. The tests
 * enlarge, reduce, and pass sizes or pointers that must leave the target untouched. The expected
 * values show that fractions are cut off, not rounded.
 */
#include "CORVEX/RenderingKit/ScaleBlit.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<uint32> Scale(const std::vector<uint32>& source, int32 sw, int32 sh, int32 dw, int32 dh) {
    // The fill value makes a pixel that was not drawn stand out from the result.
    std::vector<uint32> out(size_t(dw * dh), 0xDEADBEEF);
    ScaleBlit(source.data(), sw * 4, sw, sh, out.data(), dw * 4, dw, dh);
    return out;
}

TEST(ScaleBlitTest, BilinearEnlargement) {
    // Target columns sample source positions 0, 0.5, 1 and 1.5. Halfway gives 255 / 2 = 127
    // (0x7F), and 1.5 lies past the last pixel, which is repeated.
    EXPECT_EQ(Scale({0xFF000000, 0xFFFFFFFF}, 2, 1, 4, 1),
              (std::vector<uint32>{0xFF000000, 0xFF7F7F7F, 0xFFFFFFFF, 0xFFFFFFFF}));
    std::mt19937 random(3);
    std::vector<uint32> image(100 * 100);
    for (auto& v : image)
        v = random();
    EXPECT_EQ(Scale(image, 100, 100, 100, 100), image);
}

TEST(ScaleBlitTest, BoxReduction) {
    EXPECT_EQ(Scale(std::vector<uint32>(16, 0xFFFFFFFF), 4, 4, 2, 2), std::vector<uint32>(4, 0xFEFEFEFE));

    // Beyond 256 in area the box is 256 columns wide and one row high.
    std::vector<uint32> big(1000 * 1000, 0);
    for (int32 x = 0; x < 256; ++x)
        big[size_t(x)] = 0xFFFFFFFF;
    for (int32 x = 256; x < 512; ++x)
        big[size_t(500 * 1000 + x)] = 0xFFFFFFFF;
    // The second target column reads source columns 256 to 511, right after the first box, while
    // the second target row starts at source row 500.
    const std::vector<uint32> small = Scale(big, 1000, 1000, 2, 2);
    EXPECT_EQ(small[0], 0xFEFEFEFEu);
    EXPECT_EQ(small[1], 0u);
    EXPECT_EQ(small[2], 0u);
    EXPECT_EQ(small[3], 0xFEFEFEFEu);
}

TEST(ScaleBlitTest, DegenerateSizesDrawNothing) {
    std::vector<uint32> source(4, 0xFFFFFFFF);
    EXPECT_EQ(Scale(source, 2, 2, 0, 2).size(), 0u);
    std::vector<uint32> out(4, 7);
    ScaleBlit(source.data(), 8, 0, 2, out.data(), 8, 2, 2);
    ScaleBlit(nullptr, 8, 2, 2, out.data(), 8, 2, 2);
    EXPECT_EQ(out, std::vector<uint32>(4, 7));
    // Narrower but more than 256 times taller: a box shorter than a row, without a division by zero.
    const std::vector<uint32> tall = Scale(std::vector<uint32>(4, 0xFFFFFFFF), 4, 1, 2, 600);
    for (uint32 p : tall)
        EXPECT_NE(p, 0xDEADBEEFu);
}

} // namespace
