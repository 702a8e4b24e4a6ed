/*
 * Paints control faces into small 32-bit buffers and reads single pixels back, which pins down
 * where edge, corner and body meet and how a gradient runs. The last test calls the alpha blending
 * and the HSV conversion directly, without a buffer.
 */
#include "Duolith/Views/FacePainter.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"

#include <gtest/gtest.h>

namespace {

CxBufferWindow Cleared(int32 width, int32 height) {
    CxBufferWindow target(CxRect(0, 0, width, height), 4);
    target.clip = target.Bounds();
    FillRect(target, target.Bounds(), kFillCopy, 0xFF000000);
    return target;
}

TEST(FacePainter, SquareFaceWithAThickEdgeStartsItsBodyInside) {
    CxBufferWindow target = Cleared(20, 20);
    // With an edge of 3 on 20 pixels, columns 0 to 2 and 17 to 19 are edge and 3 to 16 are body.
    DrawControlFace(target, CxRect(0, 0, 20, 20), 3, 0xFF808080, 0, 0xFF2050A0, 0, kShadeFlat, false, true);
    EXPECT_EQ(target.PixelAt(CxPoint(2, 10)), 0xFF808080u);
    EXPECT_EQ(target.PixelAt(CxPoint(3, 10)), 0xFF2050A0u);
    EXPECT_EQ(target.PixelAt(CxPoint(16, 16)), 0xFF2050A0u);
    EXPECT_EQ(target.PixelAt(CxPoint(17, 16)), 0xFF808080u);
}

TEST(FacePainter, RadiusOneCornersAreFaintPixelsAndGradientsRunTopToBottom) {
    CxBufferWindow target(CxRect(0, 0, 10, 10), 4);
    target.clip = target.Bounds();
    // Starts from transparent pixels, not the opaque black of Cleared, so that the corner's own
    // alpha can be read back.
    FillRect(target, target.Bounds(), kFillCopy, 0);
    DrawControlFace(target, CxRect(0, 0, 10, 10), 0, 0, 1, 0xFF204080, 0, kShadeFlat, false, true);
    EXPECT_EQ(target.PixelAt(CxPoint(0, 0)), 0x50204080u) << "alpha 80 for an opaque face";
    EXPECT_EQ(target.PixelAt(CxPoint(9, 9)), 0x50204080u);
    EXPECT_EQ(target.PixelAt(CxPoint(5, 5)), 0xFF204080u);

    // Kind 3 (and unknown kinds) shade from the face lightened by 91/256 to the face scaled by 165/256.
    CxBufferWindow shaded = Cleared(8, 40);
    DrawControlFace(shaded, CxRect(0, 0, 8, 40), 0, 0, 0, 0xFF808080, 0, 9, false, true);
    const uint32 top = shaded.PixelAt(CxPoint(4, 0));
    const uint32 bottom = shaded.PixelAt(CxPoint(4, 39));
    // (21120 + 23205) >> 8 gives 173 for the first row.
    EXPECT_EQ(ColorRed(top), (128u * 165 + 255u * 91) >> 8);
    EXPECT_LT(ColorRed(bottom), 128u);
    EXPECT_GE(ColorRed(bottom), (128u * 165) >> 8);
}

TEST(FacePainter, ColourArithmetic) {
    // An alpha argument of -1 keeps the base's alpha; 128 replaces it.
    EXPECT_EQ(ColorAlpha(BlendColorAlpha(0x40112233, 0x80FFFFFF, -1)), 0x40u);
    EXPECT_EQ(ColorAlpha(BlendColorAlpha(0x40112233, 0x80FFFFFF, 128)), 128u);
    EXPECT_EQ(ColorRed(BlendColorAlpha(0xFF000000, 0x80FFFFFF, -1)), (255u * 128) >> 8);
    EXPECT_EQ(ColorToHsv(0x80FF0000), 0x8000FFFFu);
}

} // namespace
