/*
 * Draws round shapes into a CxBufferWindow one pixel at a time, turning the distance or angle from
 * a centre into an alpha or a colour. Rings, discs and sampled discs first cut their bounding
 * square to the window, and on request to its clip, with CircleArea; ForEachCentre then walks that
 * area row by row and a lambda decides what the pixel gets. Sectors use the same walk without a
 * bounding square, while dots run their own loops. Round edges fade over one pixel, from radius -
 * 0.5 to radius + 0.5. Nothing is kept between calls.
 */
#include "CORVEX/RenderingKit/Circles.h"

#include "CORVEX/RenderingKit/Fills.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// The bounding area of pixel centres to visit; empty when the circle misses the window.
struct Area {
    float left, top, right, bottom;
    // The negated test makes a NaN edge count as empty too.
    bool IsEmpty() const { return !(left < right && top < bottom); }
};

// The extra pixel around the radius is just enough for the soft rim: in an uncut area the first
// centre that ForEachCentre leaves out on the right is more than radius + 0.5 away and would have
// no coverage.
Area CircleArea(const CxBufferWindow& window, bool clipToClip, float cx, float cy, float radius) {
    const CxRect b = window.Bounds();
    Area a{std::max(b.left, cx - 1 - radius), std::max(b.top, cy - 1 - radius),
           std::min(b.right, cx + 1 + radius), std::min(b.bottom, cy + 1 + radius)};
    if (clipToClip) {
        a.left = std::max(a.left, window.clip.left);
        a.top = std::max(a.top, window.clip.top);
        a.right = std::min(a.right, window.clip.right);
        a.bottom = std::min(a.bottom, window.clip.bottom);
    }
    return a;
}

// Calls visit(x, y) for every pixel centre of the area. The counts come from whole pixels of the area,
// which lies within the window, so the loops stay short whatever the arguments are.
template <typename Visit> void ForEachCentre(const Area& a, Visit visit) {
    if (a.IsEmpty())
        return;
    // A left edge of 3.2 and a right edge of 7.9 give x0 = 3.5 and 4 columns, the centres 3.5 to
    // 6.5.
    const float x0 = std::floor(a.left) + 0.5f;
    const float y0 = std::floor(a.top) + 0.5f;
    const int32 columns = TruncateToInt32(std::ceil(std::floor(a.right) + 0.5f - x0));
    const int32 rows = TruncateToInt32(std::ceil(std::floor(a.bottom) + 0.5f - y0));
    for (int32 j = 0; j < rows; ++j) {
        for (int32 i = 0; i < columns; ++i)
            visit(x0 + float(i), y0 + float(j));
    }
}

// Takes the centre of a pixel; half a pixel less is its left top corner.
void Pixel(CxBufferWindow& window, float x, float y, int32 mode, CxColor color) {
    FillPixel(window, x - 0.5f, y - 0.5f, mode, color);
}

// Replaces the colour's alpha. Without the clamp an alpha of 300 would lose its top bit in the
// shift and come out as 44.
CxColor WithAlpha(CxColor color, int32 alpha) {
    return (color & 0x00FFFFFFu) | (uint32(std::clamp(alpha, 0, 255)) << 24);
}

// Limits the result at the top only, so callers test the distance first or clamp a negative result
// themselves. An amount of 0.5 gives 127.
int32 Coverage(float amount) {
    return std::min(TruncateToInt32(amount * 255.0f), 255);
}

bool Finite(float a, float b, float c) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

} // namespace

// The sign of ringWidth picks one of two separate paths. The disc path returns early and ignores
// the gradient and clearInside. In the ring path the coverage replaces the alpha of the colour in
// every mode, so a half transparent colour still gives an opaque ring.
void DrawCircle(CxBufferWindow& window, bool clipToClip, float cx, float cy, float radius, float ringWidth,
                CxColor color, int32 mode, int32 gradientKind, float gradientStart, CxColor startColor,
                float gradientEnd, CxColor endColor, bool clearInside) {
    if (!Finite(cx, cy, radius) || !std::isfinite(ringWidth))
        return;
    const Area area = CircleArea(window, clipToClip, cx, cy, radius);
    const float r = radius;
    const float w = ringWidth;

    if (w < 0) {
        // For a disc the colour's own alpha counts in blend mode alone; the other modes overwrite
        // it with the coverage.
        const uint32 a = color >> 24;
        ForEachCentre(area, [&](float x, float y) {
            const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            const bool outside = d > r + 0.5f;
            // With r = 10, a centre at distance 10.2 gets Coverage(0.3) = 76. Beyond the rim the
            // amount is negative, hence the lower limit of 0.
            const int32 c = std::max(Coverage((r + 0.5f) - d), 0);
            const bool full = d <= r - 0.5f;
            if (mode == kFillCopy) {
                Pixel(window, x, y, kFillCopy, outside ? 0 : WithAlpha(color, full ? 255 : c));
            } else if (mode == kFillBlend) {
                // Pixels inside the rim take the alpha as it is, since (255 * a) >> 8 would come
                // out one too low for any alpha but 0.
                if (!outside)
                    Pixel(window, x, y, kFillBlend,
                          WithAlpha(color, full ? int32(a) : int32((uint32(c) * a) >> 8)));
            } else {
                // Here pixels outside are written with alpha 0 instead of being skipped, so that
                // the mode acts on the whole square.
                Pixel(window, x, y, mode, WithAlpha(color, outside ? 0 : (full ? 255 : c)));
            }
        });
        return;
    }

    const int32 startRgb[3] = {ColorRed(startColor), ColorGreen(startColor), ColorBlue(startColor)};
    const int32 endRgb[3] = {ColorRed(endColor), ColorGreen(endColor), ColorBlue(endColor)};
    float slope[3];
    for (int i = 0; i < 3; ++i)
        slope[i] = float(endRgb[i] - startRgb[i]) / (gradientEnd - gradientStart);
    // A kind outside the four known ones draws the plain colour, and the slopes go unused.
    const bool gradient = gradientKind >= kCircleGradientY && gradientKind <= kCircleGradientXMinusY;

    ForEachCentre(area, [&](float x, float y) {
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        // The tests split the distance into bands. For r = 10 and w = 3: above 10.5 outside, 9.5
        // to 10.5 outer rim, 7.5 to 9.5 full, 6.5 to 7.5 inner rim, below 6.5 the hole.
        if (d > r + 0.5f) {
            if (mode != kFillBlend)
                Pixel(window, x, y, kFillCopy, 0);
            return;
        }
        if (d < r - 0.5f - w) {
            if (clearInside)
                Pixel(window, x, y, kFillCopy, 0);
            return;
        }
        int32 alpha;
        bool innerEdge = false;
        // The outer rim is tested first and wins where the two rims overlap; a ring narrower than
        // one pixel has no full band.
        if (d > r - 0.5f) {
            alpha = 255 - Coverage(d - (r - 0.5f));
        } else if (d >= r + 0.5f - w) {
            alpha = 255;
        } else {
            // With the same ring, d = 7 gives 255 - Coverage(0.5) = 128.
            alpha = 255 - Coverage((r + 0.5f - w) - d);
            innerEdge = true;
        }
        CxColor c = color;
        if (gradient) {
            const float s = gradientKind == kCircleGradientY        ? y
                            : gradientKind == kCircleGradientX      ? x
                            : gradientKind == kCircleGradientXPlusY ? x + y
                                                                    : x - y;
            if (s < gradientStart) {
                c = startColor;
            } else if (s > gradientEnd) {
                c = endColor;
            } else {
                // From red 0 at 100 to red 200 at 200 the slope is 2, so s = 125 gives red 50.
                int32 ch[3];
                for (int i = 0; i < 3; ++i)
                    ch[i] = std::clamp(TruncateToInt32((s - gradientStart) * slope[i] + float(startRgb[i])),
                                       0, 255);
                c = MakeColor(0, uint8(ch[0]), uint8(ch[1]), uint8(ch[2]));
            }
        }
        // The inner rim of a copied ring mixes with what lies inside it.
        const int32 pixelMode = (mode == kFillCopy && innerEdge && !clearInside) ? kFillBlend : mode;
        Pixel(window, x, y, pixelMode, WithAlpha(c, alpha));
    });
}

// Samples at whole steps from cx - 1 - radius rather than at pixel centres, so the fractions of cx
// and cy do not change the dot's shape; flooring then picks the pixel.
void DrawDot(CxBufferWindow& window, float cx, float cy, float radius, CxColor color, bool shaded) {
    if (!Finite(cx, cy, radius) || radius < 0)
        return;
    // A dot is small; a radius far beyond the window is drawn over the window only.
    const CxRect b = window.Bounds();
    const float startY = cy - 1 - radius;
    const float startX = cx - 1 - radius;
    // Jumps over rows above the window with about a row to spare: with the top at 0 and startY =
    // -100.5 the loop begins at row 99, where y = -1.5.
    const int32 skipRows = std::max(0, TruncateToInt32(std::floor(b.top - 1 - startY)));
    const int32 skipColumns = std::max(0, TruncateToInt32(std::floor(b.left - 1 - startX)));
    const int32 rows =
        std::min(TruncateToInt32(std::ceil(2 + 2 * radius)), TruncateToInt32(b.bottom - startY) + 1);
    const int32 columns =
        std::min(TruncateToInt32(std::ceil(2 + 2 * radius)), TruncateToInt32(b.right - startX) + 1);
    // The highlight sits up and to the left of the centre by 0.3 of the radius.
    const float hx = cx - 0.3f * radius;
    const float hy = cy - 0.3f * radius;
    for (int32 j = skipRows; j < rows; ++j) {
        const float y = startY + float(j);
        if (!(y < cy + 1 + radius))
            break;
        for (int32 i = skipColumns; i < columns; ++i) {
            const float x = startX + float(i);
            if (!(x < cx + 1 + radius))
                break;
            const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
            if (d > radius + 0.5f)
                continue;
            const int32 alpha = d <= radius - 0.5f ? 255 : 255 - Coverage(d + 0.5f - radius);
            CxColor c = color;
            if (shaded) {
                const float d2 = std::sqrt((x - hx) * (x - hx) + (y - hy) * (y - hy));
                uint32 ch[3] = {ColorRed(color), ColorGreen(color), ColorBlue(color)};
                // Farther than one radius from the highlight the colour darkens: 2 pixels beyond
                // it f is 196, and a channel of 200 becomes 153.
                if (d2 > radius) {
                    const uint32 f = 256 - (uint32(TruncateToInt32((d2 - radius) * 30.0f)) & 255);
                    for (uint32& v : ch)
                        v = (v * f) >> 8;
                } else {
                    // Nearer the highlight the colour moves towards white. At the highlight itself
                    // t ends as 2, the weight is 250 and a channel of 100 becomes 251; at one
                    // radius the weight is 0, so both branches meet at the plain colour.
                    float t = (d2 / radius) * 3.0f + 0.5f;
                    if (t != 0.0f)
                        t = 1.0f / t;
                    const float v = std::max(0.0f, std::min(1.0f, t - 0.3f));
                    const uint32 wgt = uint32(TruncateToInt32(v * 250.0f)) & 255;
                    for (uint32& value : ch)
                        value = (value * (256 - wgt) + 255 * wgt) >> 8;
                }
                c = MakeColor(0, uint8(std::min<uint32>(ch[0], 255)), uint8(std::min<uint32>(ch[1], 255)),
                              uint8(std::min<uint32>(ch[2], 255)));
            }
            FillPixel(window, std::floor(x), std::floor(y), kFillBlend, WithAlpha(c, alpha));
        }
    }
}

void FillDiscSampled(CxBufferWindow& window, bool clipToClip, float cx, float cy, float radius, float side) {
    if (!Finite(cx, cy, radius) || std::isnan(side))
        return;
    const Area area = CircleArea(window, clipToClip, cx, cy, radius);
    // A value no row centre has, so that the first pixel visited takes a sample.
    float sampledRow = -1e30f;
    CxColor sampled = 0;
    ForEachCentre(area, [&](float x, float y) {
        // Relies on the row by row order of ForEachCentre: the sample is read once, before the
        // row's first pixel is blended. PixelAt ignores the clip and gives 0, black here, for a
        // point outside the window.
        if (y != sampledRow) {
            sampledRow = y;
            sampled = window.PixelAt(CxPoint(side < 0 ? cx - 1 : cx, y - 0.5f));
        }
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        if (d > radius + 0.5f)
            return;
        const int32 alpha = d <= radius - 0.5f ? 255 : Coverage((radius + 0.5f) - d);
        Pixel(window, x, y, kFillBlend, WithAlpha(sampled, alpha));
    });
}

// There is no radius: the sector reaches to the edges of the area, and pixels outside it are
// overwritten rather than left alone.
void FillConicalSector(CxBufferWindow& window, bool clipToClip, float cx, float cy, float span,
                       float endAngle, CxColor color, CxColor outsideColor, float slopeRed, float slopeGreen,
                       float slopeBlue, float slopeAlpha) {
    if (!Finite(cx, cy, span) || !std::isfinite(endAngle))
        return;
    const CxRect b = window.Bounds();
    Area area{b.left, b.top, b.right, b.bottom};
    if (clipToClip) {
        area.left = std::max(area.left, window.clip.left);
        area.top = std::max(area.top, window.clip.top);
        area.right = std::min(area.right, window.clip.right);
        area.bottom = std::min(area.bottom, window.clip.bottom);
    }
    const float start = endAngle - span;
    const float base[4] = {float(ColorAlpha(color)), float(ColorRed(color)), float(ColorGreen(color)),
                           float(ColorBlue(color))};
    const float slopes[4] = {slopeAlpha, slopeRed, slopeGreen, slopeBlue};
    ForEachCentre(area, [&](float x, float y) {
        // Brings the angle from the range of atan2 to 0 up to a full turn; a pixel straight above
        // the centre goes from -1.571 to 4.712.
        float a = std::atan2(y - cy, x - cx);
        if (a < 0)
            a += float(kTwoPi);
        if (a > float(kTwoPi))
            a -= float(kTwoPi);
        // The second test catches sectors that cross the positive x axis. With endAngle 0.5 and
        // span 1 the start is -0.5, and a = 6.0 matches because 5.783 <= 6.0 < 6.783.
        const bool inside = (start <= a && a < endAngle) ||
                            (double(start) + kTwoPi <= double(a) && double(a) < double(endAngle) + kTwoPi);
        if (!inside) {
            Pixel(window, x, y, kFillCopy, outsideColor);
            return;
        }
        // The angle back from the end, wrapped like a: for that sector 0.5 - 6.0 = -5.5 becomes
        // 0.783.
        float d = endAngle - a;
        if (d < 0)
            d += float(kTwoPi);
        if (d > float(kTwoPi))
            d -= float(kTwoPi);
        uint8 ch[4];
        // Clamping before the conversion lets a steep slope saturate instead of wrapping round in
        // uint8.
        for (int i = 0; i < 4; ++i)
            ch[i] = uint8(TruncateToInt32(std::clamp(base[i] + slopes[i] * d, 0.0f, 255.0f)));
        Pixel(window, x, y, kFillCopy, MakeColor(ch[0], ch[1], ch[2], ch[3]));
    });
}
