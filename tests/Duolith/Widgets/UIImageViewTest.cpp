#include "Duolith/Widgets/UIImageView.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(UIImageView, CopiesTheBitmapAndKeepsTheFrameSize) {
    std::vector<uint32> pixels(4 * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32(i);
    UIImageView whole(CxRect(0, 0, 32, 48), "icon", pixels.data(), 4, 3, 1, CxPoint(0, 16), CxRect(), -1, -1,
                      0, 0);
    pixels[0] = 99; // the view keeps its own copy
    EXPECT_EQ(4, whole.BitmapWidth());
    EXPECT_EQ(3, whole.BitmapHeight());
    EXPECT_EQ(0u, whole.Pixels()[0]);
    EXPECT_FLOAT_EQ(16, whole.Origin().y);
    whole.UpdatePreferredSize();
    EXPECT_FLOAT_EQ(32, whole.preferredWidth);
    EXPECT_FLOAT_EQ(48, whole.minHeight);
    EXPECT_FLOAT_EQ(48, whole.maxHeight);

    // A source rectangle shows part of the bitmap, held inside it.
    UIImageView cropped(CxRect(0, 0, 2, 2), nullptr, pixels.data(), 4, 3, 1, CxPoint(0, 0),
                        CxRect(2, 1, 9, 9), -1, -1, 0, 0);
    EXPECT_EQ(2, cropped.BitmapWidth());
    EXPECT_EQ(2, cropped.BitmapHeight());
    EXPECT_EQ((std::vector<uint32>{6, 7, 10, 11}), cropped.Pixels());

    UIImageView none(CxRect(0, 0, 2, 2), nullptr, nullptr, 4, 3, 1, CxPoint(0, 0), CxRect(), -1, -1, 0, 0);
    EXPECT_TRUE(none.Pixels().empty());
    UIImageView huge(CxRect(0, 0, 2, 2), nullptr, pixels.data(), 100000, 1, 1, CxPoint(0, 0), CxRect(), -1,
                     -1, 0, 0);
    EXPECT_TRUE(huge.Pixels().empty());
}

} // namespace
