#include "CORVEX/UtilityKit/BlendColor.h"

#include <gtest/gtest.h>

TEST(BlendColor, MixesByTheSecondColoursAlphaAndKeepsTheFirstAlpha) {
    const struct {
        CxColor a;
        CxColor b;
        CxColor expected;
    } cases[] = {
        {0xFF102030, 0x00FFFFFF, 0xFF102030}, // weight 0 leaves a as it is
        {0x80000000, 0xFFFFFFFF, 0x80FEFEFE}, // weight 255 of 256 never quite reaches b
        {0xFFFF0000, 0x80FFE800, 0xFFFF7400}, // half way from red to yellow
        {0x00FFFFFF, 0x40000000, 0x00BFBFBF}, // a's alpha survives even when it is 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.a << " + " << c.b);
        EXPECT_EQ(BlendColor(c.a, c.b), c.expected);
    }
}
