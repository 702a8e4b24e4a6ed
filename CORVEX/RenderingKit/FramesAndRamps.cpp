/*
 * Draws frames, hatching and linear ramps by clipping to the window and then writing pixels row by
 * row. Ramps and gradients step their values in 16.16 fixed point and, when the left side is
 * clipped, start from the value belonging to the first visible pixel, so clipping does not shift
 * the colours. FillAlphaRamp and FillAlphaRampSpan share RampSpan, which clips one row and passes
 * it to RampRow. BlendSpanMasked stands apart: it works on a bare row pointer and does no
 * clipping.
 */
#include "CORVEX/RenderingKit/FramesAndRamps.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/UtilityKit/PixelSpans.h"

#include <algorithm>
#include <cmath>

namespace {

// Colour over pixel by a: the colour channels mix, alpha becomes 255.
inline uint32 MixOpaque(uint32 pixel, CxColor color, uint32 a) {
    auto mix = [a](uint32 p, uint32 c) { return ((c & 255) * a + (p & 255) * (256 - a)) >> 8; };
    return 0xFF000000u | (mix(pixel >> 16, color >> 16) << 16) | (mix(pixel >> 8, color >> 8) << 8) |
           mix(pixel, color);
}

// One row of a ramp: count pixels from first, alpha acc >> 16 stepping by step.
void RampRow(uint32* first, int32 count, int64 acc, int64 step, int32 mode, CxColor color) {
    for (int32 i = 0; i < count; ++i, acc += step) {
        const uint32 a = uint32(acc >> 16) & 255;
        first[i] = mode == kFillBlend ? MixOpaque(first[i], color, a) : ((a << 24) | (color & 0x00FFFFFFu));
    }
}

// The ramp over the row (left, y, right, y + 1), placed so that it starts at start with alpha1.
void RampSpan(CxBufferWindow& window, float left, float right, float y, float start, int32 span, int32 mode,
              CxColor color, int32 alpha1, int32 alpha2) {
    // A zero span would divide by zero in the step below.
    if (span == 0 || window.BytesPerPixel() != 4)
        return;
    // For alpha 0 to 255 over 10 pixels the step is 1671168; pixel 5 gets 8355840 >> 16 = 127 and
    // the last pixel, 9, gets 229. The value alpha2 belongs to the right edge itself, one step
    // beyond the last pixel.
    const int64 step = ((int64(alpha2 & 255) << 16) - (int64(alpha1 & 255) << 16)) / span;
    uint8* first = nullptr;
    const CxRect clipped = window.ClipToRect(CxRect(left, y, right, y + 1), &first);
    if (!clipped.IsValid())
        return;
    // Moves the ramp on by the columns clipped off at the left.
    const int64 acc = int64(double(clipped.left - start) * double(step) + double(int64(alpha1 & 255) << 16));
    RampRow(reinterpret_cast<uint32*>(first), clipped.IntegerWidth(), acc, step, mode, color);
}

} // namespace

// The sides stop one pixel short of the top and bottom edges, since a corner covered twice would
// be blended or multiplied twice. A 4 by 4 frame writes 4 + 2 + 2 + 4 = 12 pixels.
void FrameRect(CxBufferWindow& window, CxRect rect, int32 mode, CxColor color) {
    const float l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
    FillRect(window, CxRect(l, t, r, t + 1), mode, color);
    FillRect(window, CxRect(l, t + 1, l + 1, b - 1), mode, color);
    FillRect(window, CxRect(r - 1, t + 1, r, b - 1), mode, color);
    FillRect(window, CxRect(l, b - 1, r, b), mode, color);
}

void FillHatch(CxBufferWindow& window, CxRect rect, int32 mode, CxColor color) {
    if ((mode != kFillCopy && mode != kFillBlend) || window.BytesPerPixel() != 4)
        return;
    uint8* first = nullptr;
    int32 rowSkip = 0;
    const CxRect clipped = window.ClipToRect(rect, &first, &rowSkip);
    if (!clipped.IsValid())
        return;
    // The pattern is anchored to the rectangle's own top-left pixel, whichever edges are clipped.
    const int64 phase =
        int64(clipped.left - std::floor(rect.left)) + int64(clipped.top - std::floor(rect.top));
    const int32 columns = clipped.IntegerWidth();
    const int32 rows = clipped.IntegerHeight();
    auto* row = reinterpret_cast<uint32*>(first);
    // The row skip is in pixels and covers the distance from the end of this clipped row to the
    // start of the next.
    for (int32 j = 0; j < rows; ++j, row += columns + rowSkip) {
        // The first column on a diagonal in this row, then every eighth.
        for (int32 i = int32((8 - ((phase + j) & 7)) & 7); i < columns; i += 8) {
            if (mode == kFillCopy || (color >> 24) == 255)
                row[i] = color;
            else if ((color >> 24) != 0)
                BlendSpanToColor(row + i, 1, color, color >> 24);
        }
    }
}

CxRect FillAlphaRamp(CxBufferWindow& window, CxRect rect, int32 mode, CxColor color, uint16 alpha1,
                     uint16 alpha2) {
    const CxRect clipped = window.ClipToRect(rect, nullptr);
    // The ramp's ends are rounded to whole pixels so that every row uses the same span and start.
    const float left = std::floor(rect.left + 0.5f);
    const float right = std::floor(rect.right + 0.5f);
    if (!clipped.IsValid())
        return clipped;
    const int32 span = TruncateToInt32(right) - TruncateToInt32(left);
    const int32 rows = clipped.IntegerHeight();
    // Each row goes through RampSpan, which clips again; the rows counted here come from the
    // clipped rectangle and start at its top.
    for (int32 y = 0; y < rows; ++y)
        RampSpan(window, left, right, clipped.top + float(y), left, span, mode, color, alpha1, alpha2);
    return clipped;
}

void FillAlphaRampSpan(CxBufferWindow& window, float x1, float x2, float y, CxColor color, int32 alpha1,
                       int32 alpha2, int32 mode) {
    RampSpan(window, x1, x2, y, x1, TruncateToInt32(x2) - TruncateToInt32(x1), mode, color, alpha1, alpha2);
}

void FillGradientSpan(CxBufferWindow& window, float x1, float x2, float y, CxColor color1, CxColor color2) {
    const int32 span = TruncateToInt32(x2) - TruncateToInt32(x1);
    if (span == 0 || window.BytesPerPixel() != 4)
        return;
    uint8* first = nullptr;
    const CxRect clipped = window.ClipToRect(CxRect(x1, y, x2, y + 1), &first);
    if (!clipped.IsValid())
        return;
    int64 acc[3], step[3];
    const int32 shifts[3] = {16, 8, 0};
    for (int c = 0; c < 3; ++c) {
        const int64 from = int64((color1 >> shifts[c]) & 255) << 16;
        const int64 to = int64((color2 >> shifts[c]) & 255) << 16;
        // Division truncates toward zero, so a channel may stop slightly short of color2 but does
        // not run past it.
        step[c] = (to - from) / span;
        acc[c] = int64(double(from) + double(step[c]) * double(clipped.left - x1));
    }
    auto* pixel = reinterpret_cast<uint32*>(first);
    const int32 count = clipped.IntegerWidth();
    for (int32 i = 0; i < count; ++i) {
        uint32 value = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            value |= uint32((acc[c] >> 16) & 255) << shifts[c];
            acc[c] += step[c];
        }
        pixel[i] = value;
    }
}

// Unlike the other spans, this one includes the pixel at the far end: x1 = 2 and x2 = 5 give n = 3
// and write the four pixels 2 to 5.
void BlendSpanMasked(uint32* row, float x1, float x2, int32 mode, CxColor color, uint32 mask) {
    if (!row || !std::isfinite(x1) || !std::isfinite(x2))
        return;
    const int32 n = TruncateToInt32(std::floor(x2 - x1));
    if (n < 0)
        return;
    const uint32 a = color >> 24;
    if (mode != kFillBlend && a == 0)
        return;
    uint32* pixel = row + TruncateToInt32(x1);
    for (int32 i = 0; i <= n; ++i) {
        const uint32 d = pixel[i];
        uint32 q = color;
        if (mode == kFillBlend) {
            auto mix = [a](uint32 dc, uint32 cc) { return ((dc & 255) * (256 - a) + (cc & 255) * a) >> 8; };
            const uint32 da = d >> 24;
            const uint32 alpha =
                da == 255 ? 255 : std::min<uint32>(((((256 - a) * 257) * da + 255) >> 16) + a, 255);
            q = (alpha << 24) | (mix(d >> 16, color >> 16) << 16) | (mix(d >> 8, color >> 8) << 8) |
                mix(d, color);
        }
        // Only the bits set in mask are replaced, so a mask of 0x00FFFFFF changes the colour and
        // keeps the old alpha.
        pixel[i] = (d & ~mask) | (q & mask);
    }
}
