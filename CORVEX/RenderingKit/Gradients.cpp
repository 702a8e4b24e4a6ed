/*
 * Fills a rectangle with a two-colour linear gradient. FillGradient chooses the method from the
 * two points: when they share an x or y coordinate, AxisGradient draws one-pixel strips through
 * FillRect, coloured by a Ramp that advances one step per strip; otherwise AngledGradient computes
 * every pixel from its projection onto the line between the points. Areas beyond either point take
 * that point's colour. The horizontal and vertical entry points force an axis and ignore the
 * points' other coordinate.
 */
#include "CORVEX/RenderingKit/Gradients.h"

#include "CORVEX/RenderingKit/Fills.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Channel values in 16.16 fixed point; 64 bits so that long skips cannot overflow.
struct Ramp {
    int64 value[4];
    int64 step[4];

    // The distance n must not be 0. After i steps the value is start + i * step, so n steps lead
    // from start to end, less what the division truncates.
    Ramp(ColorComponents start, ColorComponents end, int32 n) {
        const int32 s[4] = {start.alpha, start.red, start.green, start.blue};
        const int32 e[4] = {end.alpha, end.red, end.green, end.blue};
        for (int i = 0; i < 4; ++i) {
            value[i] = int64(s[i]) * 65536;
            step[i] = int64(e[i] - s[i]) * 65536 / n;
        }
    }
    // Jumps any number of steps at once, which lets a clipped gradient start in the middle without
    // looping over hidden strips.
    void Advance(int64 steps) {
        for (int i = 0; i < 4; ++i)
            value[i] += step[i] * steps;
    }
    CxColor Color() const {
        auto channel = [this](int i) { return uint8((value[i] >> 16) & 255); };
        return MakeColor(channel(0), channel(1), channel(2), channel(3));
    }
};

// The axis-aligned gradient along y; the horizontal one runs the same steps with the axes exchanged,
// which Strip expresses by building the rectangles.
template <bool Horizontal>
CxRect AxisGradient(CxBufferWindow& target, CxRect rect, CxPoint p1, ColorComponents c1, CxPoint p2,
                    ColorComponents c2) {
    auto along = [](CxPoint p) { return Horizontal ? p.x : p.y; };
    float a1 = along(p1);
    float a2 = along(p2);
    // Coinciding points become a gradient one pixel long: one strip in the start colour, then the
    // end colour.
    if (a1 == a2)
        a2 = a1 + 1.0f;
    float first = a1, last = a2;
    ColorComponents startColor = c1, endColor = c2;
    // The loop below only walks upward, so a reversed gradient swaps its ends together with their
    // colours.
    if (a2 < a1) {
        std::swap(first, last);
        std::swap(startColor, endColor);
    }
    int32 n = TruncateToInt32(last - first);
    // Reached when the points are less than a pixel apart; it keeps the division in Ramp valid.
    if (n == 0)
        n = 10;
    Ramp ramp(startColor, endColor, n);

    const CxRect clipped = target.ClipToRect(rect, nullptr);
    if (!clipped.IsValid())
        return clipped;
    // The caller's first colour decides this, even after the swap above. In copy mode the strip
    // colours are stored with whatever alpha the ramp gives them.
    const int32 mode = c1.alpha < 255 ? kFillBlend : kFillCopy;
    const float lo = Horizontal ? clipped.left : clipped.top;
    const float hi = Horizontal ? clipped.right : clipped.bottom;
    // Strips never leave the clipped rectangle, even where an end point lies outside it.
    auto strip = [&](float from, float to, CxColor color) {
        from = std::max(from, lo);
        to = std::min(to, hi);
        if (!(from < to))
            return;
        const CxRect r = Horizontal ? CxRect(from, clipped.top, to, clipped.bottom)
                                    : CxRect(clipped.left, from, clipped.right, to);
        FillRect(target, r, mode, color);
    };

    float position;
    // Either the gradient begins inside the area and the part before it is filled solid, or it
    // begins earlier and the ramp skips the hidden steps: with first 0 and lo 40 it advances by
    // 40.
    if (first > lo) {
        strip(lo, first, startColor.ToColor());
        position = first;
    } else {
        ramp.Advance(TruncateToInt32(lo - first));
        position = lo;
    }
    while (position < last && position < hi) {
        strip(position, position + 1.0f, ramp.Color());
        position += 1.0f;
        ramp.Advance(1);
    }
    // If the whole gradient lies before the area, the loop never runs and strip clamps this fill
    // to start at lo, so everything gets the end colour.
    if (position >= last && hi > last)
        strip(last, hi, endColor.ToColor());
    return clipped;
}

// The points must differ, as the squared length is a divisor; FillGradient calls this only when
// both coordinates differ.
CxRect AngledGradient(CxBufferWindow& target, CxRect rect, CxPoint p1, ColorComponents c1, CxPoint p2,
                      ColorComponents c2) {
    const CxPoint d = p2 - p1;
    const float lengthSquared = d.x * d.x + d.y * d.y;
    uint8* first = nullptr;
    int32 rowSkip = 0;
    const CxRect clipped = target.ClipToRect(rect, &first, &rowSkip);
    if (!clipped.IsValid() || target.BytesPerPixel() != 4)
        return clipped;
    const int32 columns = clipped.IntegerWidth();
    const int32 rows = clipped.IntegerHeight();
    const float stepT = d.x / lengthSquared;
    const int32 a = c1.alpha;
    const int32 start[3] = {c1.red, c1.green, c1.blue};
    const int32 end[3] = {c2.red, c2.green, c2.blue};
    auto* pixel = reinterpret_cast<uint32*>(first);
    for (int32 y = 0; y < rows; ++y, pixel += rowSkip) {
        const float cy = clipped.top + float(y) + 0.5f;
        // Projects the pixel centre onto the line, giving 0 at p1 and 1 at p2. From (0, 0) to (10,
        // 10) the centre (5.5, 4.5) gives (55 + 45) / 200 = 0.5. Recomputing it for each row keeps
        // the rounding error of the repeated stepT additions from building up down the rectangle.
        float t = ((clipped.left + 0.5f - p1.x) * d.x + (cy - p1.y) * d.y) / lengthSquared;
        for (int32 x = 0; x < columns; ++x, ++pixel, t += stepT) {
            int32 channel[3];
            // Written as a negation so that a t that is not a number also takes the start colour.
            if (!(t > 0.0f)) {
                for (int i = 0; i < 3; ++i)
                    channel[i] = start[i];
            } else if (t >= 1.0f) {
                for (int i = 0; i < 3; ++i)
                    channel[i] = end[i];
            } else {
                const int64 f = int64(t * 65536.0f);
                for (int i = 0; i < 3; ++i)
                    channel[i] = start[i] + int32(((end[i] - start[i]) * f) >> 16);
            }
            // Only the first colour's alpha is used, and it applies to the whole area. With a =
            // 128, 200 over 100 gives (25600 + 12800) >> 8 = 150; the stored pixel is opaque
            // either way.
            if (a != 255) {
                const uint32 dst = *pixel;
                const int32 old[3] = {int32((dst >> 16) & 255), int32((dst >> 8) & 255), int32(dst & 255)};
                for (int i = 0; i < 3; ++i)
                    channel[i] = (channel[i] * a + old[i] * (256 - a)) >> 8;
            }
            *pixel = MakeColor(255, uint8(channel[0]), uint8(channel[1]), uint8(channel[2]));
        }
    }
    return clipped;
}

} // namespace

CxRect FillGradient(CxBufferWindow& target, CxRect rect, CxPoint p1, ColorComponents c1, CxPoint p2,
                    ColorComponents c2) {
    // Points that coincide match this first test and are drawn as a vertical gradient.
    if (p1.x == p2.x)
        return AxisGradient<false>(target, rect, p1, c1, p2, c2);
    if (p1.y == p2.y)
        return AxisGradient<true>(target, rect, p1, c1, p2, c2);
    return AngledGradient(target, rect, p1, c1, p2, c2);
}

CxRect FillGradientHorizontal(CxBufferWindow& target, CxRect rect, CxPoint p1, ColorComponents c1, CxPoint p2,
                              ColorComponents c2) {
    return AxisGradient<true>(target, rect, p1, c1, p2, c2);
}

CxRect FillGradientVertical(CxBufferWindow& target, CxRect rect, CxPoint p1, ColorComponents c1, CxPoint p2,
                            ColorComponents c2) {
    return AxisGradient<false>(target, rect, p1, c1, p2, c2);
}
