/*
 * Draws a hard one-pixel line into a 32-bit window in three stages. DrawClippedLine builds an
 * inclusive box from the clip rectangles and the window, ClipSegment moves the end points into it,
 * and the result is turned into fixed point and walked pixel by pixel. Plotter writes the pixels
 * and holds the last bounds check. The walk expects end points already inside the box, since its
 * number of steps follows from their distance.
 */
#include "CORVEX/RenderingKit/ClippedLines.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A quarter of the 1/1024 pixel step used for the walk. Shorter extents count as flat, which keeps
// ClipSegment from dividing by a value near zero.
constexpr float kTolerance = 1.0f / 4096.0f;

bool Inside(const CxRect& b, CxPoint p) {
    return p.x >= b.left && p.x <= b.right && p.y >= b.top && p.y <= b.bottom;
}

// Moves the ends of the segment into the inclusive box b; false when it misses the box.
bool ClipSegment(const CxRect& b, CxPoint& p1, CxPoint& p2) {
    CxPoint d = p2 - p1;
    const bool flatX = std::fabs(d.x) <= kTolerance;
    const bool flatY = std::fabs(d.y) <= kTolerance;
    if (flatX && flatY) {
        p2 = p1;
        return Inside(b, p1);
    }
    // For an upright segment it is enough to reject one lying wholly beyond a side and to clamp
    // the rest. Copying p1.x makes dx exactly 0 for the walk later.
    if (flatX) {
        if (p1.x < b.left || p1.x > b.right || (p1.y < b.top && p2.y < b.top) ||
            (p1.y > b.bottom && p2.y > b.bottom))
            return false;
        p1.y = std::clamp(p1.y, b.top, b.bottom);
        p2.y = std::clamp(p2.y, b.top, b.bottom);
        p2.x = p1.x;
        return true;
    }
    if (flatY) {
        if (p1.y < b.top || p1.y > b.bottom || (p1.x < b.left && p2.x < b.left) ||
            (p1.x > b.right && p2.x > b.right))
            return false;
        p1.x = std::clamp(p1.x, b.left, b.right);
        p2.x = std::clamp(p2.x, b.left, b.right);
        p2.y = p1.y;
        return true;
    }
    const bool in1 = Inside(b, p1);
    const bool in2 = Inside(b, p2);
    if (in1 && in2)
        return true;

    // Edge parameters: left, right, top, bottom.
    auto parameters = [&b](CxPoint p, CxPoint dd, float t[4]) {
        // Neither extent is flat here, so the divisions are sound. Each parameter tells how far
        // along the segment an edge line is met: 0 at p, 1 at p + dd.
        const float ix = 1.0f / dd.x;
        const float iy = 1.0f / dd.y;
        t[0] = (b.left - p.x) * ix;
        t[1] = (b.right - p.x) * ix;
        t[2] = (b.top - p.y) * iy;
        t[3] = (b.bottom - p.y) * iy;
    };
    float t[4];
    parameters(p1, d, t);
    // Starting inside, the line leaves at the smallest positive parameter. In a box from 0 to 10,
    // (5,5) to (25,15) gives 0.25 at the right edge and p2 = (10,7.5).
    if (in1) {
        float s = 1.0f;
        for (float v : t) {
            if (v > 0.0f)
                s = std::min(s, v);
        }
        p2 = p1 + CxPoint(d.x * s, d.y * s);
        return true;
    }
    if (!in2) {
        // The last point where the segment touches the box.
        float u = -1.0f;
        // A hit on an edge line counts only if it lies within the box along the other axis. For
        // (-5,3) to (15,7) the hits are 0.25 and 0.75, so p2 becomes (10,6).
        for (int i = 0; i < 4; ++i) {
            const float v = t[i];
            if (v < 0.0f || v > 1.0f || v <= u)
                continue;
            const CxPoint q = p1 + CxPoint(d.x * v, d.y * v);
            const bool within = i < 2 ? (q.y >= b.top && q.y <= b.bottom) : (q.x >= b.left && q.x <= b.right);
            if (within)
                u = v;
        }
        if (u < 0.0f)
            return false;
        p2 = p1 + CxPoint(d.x * u, d.y * u);
        d = p2 - p1;
        if (std::fabs(d.x) <= kTolerance || std::fabs(d.y) <= kTolerance) {
            // The segment only grazes the box: one point.
            p1 = p2;
            return true;
        }
        // The parameters were measured along the old segment and must follow the moved p2.
        parameters(p1, d, t);
    }
    float v = 0.0f;
    // With p2 inside, the largest parameter below 1 is the entry point; in that example 1/3, which
    // moves p1 to (0,4).
    for (float e : t) {
        if (e < 1.0f)
            v = std::max(v, e);
    }
    p1 = p1 + CxPoint(d.x * v, d.y * v);
    return true;
}

// Borrows the pixel block for one line; width serves both as the limit and as the row stride.
struct Plotter {
    uint32* pixels;
    int32 width;
    int32 height;
    int32 mode;
    CxColor color;

    void Plot(int32 column, int32 row) const {
        // The float clipping can round a hair past the box; never touch a pixel outside the block.
        if (column < 0 || row < 0 || column >= width || row >= height)
            return;
        uint32& d = pixels[size_t(row) * size_t(width) + size_t(column)];
        if (mode == 0) {
            d = color;
            return;
        }
        const uint32 a = color >> 24;
        const uint32 na = 256 - a;
        // With alpha 128, a channel of 100 under 200 becomes 150.
        auto mix = [a, na](uint32 dc, uint32 cc) { return ((dc & 255) * na + (cc & 255) * a) >> 8; };
        const uint32 da = d >> 24;
        // An opaque pixel stays opaque. Otherwise the old alpha is scaled by what the colour
        // leaves uncovered: 128 under 128 gives 64 + 128 = 192.
        const uint32 alpha = da == 255 ? 255 : ((da * 257 * na + 255) >> 16) + a;
        d = (std::min<uint32>(alpha, 255) << 24) | (mix(d >> 16, color >> 16) << 16) |
            (mix(d >> 8, color >> 8) << 8) | mix(d, color);
    }
};

int32 Fixed(float v) {
    return TruncateToInt32(v * 1024.0f);
}

} // namespace

void DrawClippedLine(CxBufferWindow& target, CxRect clipRect, CxPoint p1, CxPoint p2, int32 mode,
                     CxColor color) {
    if ((mode != 0 && mode != 1) || target.BytesPerPixel() != 4 || !target.Pixels())
        return;
    if (!std::isfinite(p1.x) || !std::isfinite(p1.y) || !std::isfinite(p2.x) || !std::isfinite(p2.y))
        return;
    CxRect grownClip = target.clip;
    CxRect b = clipRect.InsetBy(-0.5f, -0.5f) & target.Bounds() & grownClip.InsetBy(-0.5f, -0.5f);
    if (!b.IsValid())
        return;
    // The box now holds the last column and row that may be drawn: a right edge of 100 becomes 99.
    // That can leave nothing, so validity is tested again.
    b.right -= 1.0f;
    b.bottom -= 1.0f;
    if (!b.IsValid() || !ClipSegment(b, p1, p2))
        return;

    int32 x1 = Fixed(p1.x), y1 = Fixed(p1.y), x2 = Fixed(p2.x), y2 = Fixed(p2.y);
    // Walking from left to right leaves dy as the only signed extent and halves the cases below.
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int32 dx = x2 - x1;
    const int32 dy = y2 - y1;
    const Plotter plot{reinterpret_cast<uint32*>(target.Pixels()), target.Width(), target.Height(), mode,
                       color};
    // The shift rounds down to a whole pixel: x = 12.75 with the origin at 10 gives 2816 >> 10 =
    // 2.
    int32 column = (x1 - Fixed(target.Origin().x)) >> 10;
    int32 row = (y1 - Fixed(target.Origin().y)) >> 10;
    const int32 rowStep = dy < 0 ? -1 : 1;
    const int32 major = std::max(dx, std::abs(dy));
    // Steps are rounded up, so 2.5 pixels take 3. The first pixel is plotted before the loops,
    // which move first and plot afterwards.
    const int32 n = (major + 1023) / 1024;

    plot.Plot(column, row);
    // Level, upright and exactly diagonal lines need no error term, and the branches below rely on
    // their being gone.
    if (dx == 0 || dy == 0 || dx == std::abs(dy)) {
        const int32 stepX = dx == 0 ? 0 : 1;
        const int32 stepY = dy == 0 ? 0 : rowStep;
        for (int32 i = 0; i < n; ++i)
            plot.Plot(column += stepX, row += stepY);
        return;
    }
    if (dy > 0 && dy <= dx) {
        // The sign of e tells whether the minor axis moves too. For dx = 4096 and dy = 1024, e
        // runs -2048, 0, -6144, -4096, so the row changes once, at the second step.
        int32 e = 2 * dy - dx;
        for (int32 i = 0; i < n; ++i) {
            if (e < 0) {
                e += 2 * dy;
            } else {
                ++row;
                e += 2 * dy - 2 * dx;
            }
            plot.Plot(++column, row);
        }
    } else if (dy > dx) {
        // Steep and downward: the row moves at every step, and here a negative e moves the column.
        int32 e = dy - 2 * dx;
        for (int32 i = 0; i < n; ++i) {
            if (e < 0) {
                ++column;
                e += 2 * dy - 2 * dx;
            } else {
                e += -2 * dx;
            }
            plot.Plot(column, ++row);
        }
    } else if (dy < 0 && -dy < dx) {
        int32 e = dx + 2 * dy;
        for (int32 i = 0; i < n; ++i) {
            if (e < 0) {
                --row;
                e += 2 * dx + 2 * dy;
            } else {
                e += 2 * dy;
            }
            plot.Plot(++column, row);
        }
    } else {
        // What remains is steep and upward, with dy negative and larger in size than dx.
        int32 e = dy + 2 * dx;
        for (int32 i = 0; i < n; ++i) {
            if (e < 0) {
                e += 2 * dx;
            } else {
                ++column;
                e += 2 * dx + 2 * dy;
            }
            plot.Plot(column, --row);
        }
    }
}
