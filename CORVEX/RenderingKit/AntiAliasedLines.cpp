#include "CORVEX/RenderingKit/AntiAliasedLines.h"

#include "CORVEX/RenderingKit/Fills.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

float FractionalPart(float v) {
    return v - std::floor(v);
}

int32 Alpha(float coverage) {
    return std::clamp(TruncateToInt32(coverage), 0, 255);
}

// Writes rectangles in the line's own axes: for a steep line (a, b) means column b, row a.
struct Writer {
    CxBufferWindow& window;
    CxColor color;
    int32 mode;
    bool steep;

    // Along-axis a, cross-axis from b to c inclusive, with alpha.
    void Band(float a, float b, float c, int32 alpha) const {
        const CxColor value = (color & 0x00FFFFFFu) | (uint32(alpha) << 24);
        const CxRect r = steep ? CxRect(b, a, c + 1, a + 1) : CxRect(a, b, a + 1, c + 1);
        FillRect(window, r, mode, value);
    }
    void Pixel(float a, float b, int32 alpha) const {
        const CxColor value = (color & 0x00FFFFFFu) | (uint32(alpha) << 24);
        if (steep)
            FillPixel(window, b, a, mode, value);
        else
            FillPixel(window, a, b, mode, value);
    }
};

bool RejectedByClip(const CxBufferWindow& window, float x0, float y0, float x1, float y1) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return true;
    const CxRect& clip = window.clip;
    return std::min(x0, x1) > clip.right || std::max(x0, x1) < clip.left || std::min(y0, y1) > clip.bottom ||
           std::max(y0, y1) < clip.top;
}

// The line in its own axes: steep lines exchanged, running left to right.
struct Axes {
    float x0, y0, x1, y1, gradient;
    bool steep;
};

Axes Orient(float x0, float y0, float x1, float y1) {
    float dx = x1 - x0;
    float dy = y1 - y0;
    const bool steep = std::fabs(dx) < std::fabs(dy);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
        std::swap(dx, dy);
    }
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return Axes{x0, y0, x1, y1, dx == 0 ? 0.0f : dy / dx, steep};
}

// The middle steps that can touch the visible part: a long line outside the clip costs nothing.
void VisibleSteps(const CxBufferWindow& window, bool steep, float first, float last, int64& from, int64& to) {
    const CxRect& clip = window.clip;
    const float lo = steep ? clip.top : clip.left;
    const float hi = steep ? clip.bottom : clip.right;
    from = int64(std::max(double(first), std::floor(double(lo)) - 1.0));
    to = int64(std::min(double(last), std::ceil(double(hi)) + 1.0));
}

} // namespace

void DrawLine(CxBufferWindow& window, float x0, float y0, float x1, float y1, CxColor color, int32 mode) {
    if (RejectedByClip(window, x0, y0, x1, y1))
        return;
    const Axes l = Orient(x0, y0, x1, y1);
    const Writer write{window, color, mode, l.steep};

    const float xend = std::floor(l.x0 + 0.5f);
    const float yend = l.y0 + l.gradient * (xend - l.x0);
    const float xgap = xend + 0.5f - l.x0;
    const float ypx = std::floor(yend);
    write.Pixel(xend, ypx, Alpha(((ypx + 1) - yend) * 255.0f * xgap));
    write.Pixel(xend, ypx + 1, Alpha(xgap * 255.0f * FractionalPart(yend)));
    float intery = yend;

    const float xend2 = std::floor(l.x1 + 0.5f);
    const float yend2 = l.y1 + l.gradient * (xend2 - l.x1);
    const float xgap2 = (l.x1 + 0.5f) - xend2;
    const float ypx2 = std::floor(yend2);
    write.Pixel(xend2, ypx2, Alpha(((ypx2 + 1) - yend2) * 255.0f * xgap2));
    write.Pixel(xend2, ypx2 + 1, Alpha(xgap2 * 255.0f * FractionalPart(yend2)));

    int64 from, to;
    VisibleSteps(window, l.steep, xend + 1, xend2 - 1, from, to);
    if (from > int64(xend) + 1)
        intery += l.gradient * float(from - (int64(xend) + 1));
    for (int64 x = from; x <= to; ++x) {
        intery += l.gradient;
        const float f = std::floor(intery);
        write.Pixel(float(x), f, Alpha((1 - intery + f) * 255.0f));
        write.Pixel(float(x), f + 1, Alpha(FractionalPart(intery) * 255.0f));
    }
}

void DrawThickLine(CxBufferWindow& window, float x0, float y0, float x1, float y1, CxColor color,
                   int32 thickness, int32 mode) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return;
    if (x1 - x0 == 1.0f && std::fabs(y1 - y0) <= 1.0f && thickness <= 4) {
        const float ym = (y0 + y1) * 0.5f;
        const float f = std::floor(ym);
        const int32 a = Alpha((1 - ym + f) * 255.0f);
        const int32 b = 255 - a;
        // Rows first, last and the opaque band between, per thickness.
        float aRow = f, bRow = f + 1, bandFrom = 0, bandTo = -1;
        if (thickness == 2) {
            aRow = f - 1, bandFrom = f, bandTo = f, bRow = f + 1;
        } else if (thickness == 3) {
            aRow = f - 1, bandFrom = f, bandTo = f + 1, bRow = f + 2;
        } else if (thickness == 4) {
            aRow = f - 3, bandFrom = f - 2, bandTo = f, bRow = f + 1;
        }
        auto row = [&](float r0, float r1, int32 alpha) {
            FillRect(window, CxRect(x0, r0, x1, r1 + 1), mode, (color & 0x00FFFFFFu) | (uint32(alpha) << 24));
        };
        row(aRow, aRow, a);
        if (bandTo >= bandFrom)
            row(bandFrom, bandTo, 255);
        row(bRow, bRow, b);
        return;
    }
    if (RejectedByClip(window, x0, y0, x1, y1) || (x1 - x0 == 0 && y1 - y0 == 0))
        return;
    const int32 t = std::clamp(thickness, 1, 5);
    const Axes l = Orient(x0, y0, x1, y1);
    const Writer write{window, color, mode, l.steep};

    auto end = [&](float xe, float ye, float gap) {
        const float ypx = std::floor(ye);
        const int32 a1 = Alpha(((ypx + 1) - ye) * 255.0f * gap);
        const int32 last = Alpha(FractionalPart(ye) * 255.0f);
        switch (t) {
        case 1:
            write.Pixel(xe, ypx, a1);
            write.Pixel(xe, ypx + 1, Alpha(gap * 255.0f * FractionalPart(ye)));
            break;
        case 2:
            write.Pixel(xe, ypx - 1, a1);
            write.Band(xe, ypx, ypx, 255);
            write.Pixel(xe, ypx + 1, last);
            break;
        case 3:
            write.Pixel(xe, ypx - 1, a1);
            write.Band(xe, ypx, ypx + 1, 255);
            write.Pixel(xe, ypx + 2, last);
            break;
        default:
            write.Pixel(xe, ypx - 2, a1);
            write.Band(xe, ypx - 1, ypx + 1, 255);
            write.Pixel(xe, ypx + 2, last);
            break;
        }
    };
    const float xend = std::floor(l.x0 + 0.5f);
    const float yend = l.y0 + l.gradient * (xend - l.x0);
    end(xend, yend, xend + 0.5f - l.x0);
    const float xend2 = std::floor(l.x1 + 0.5f);
    const float yend2 = l.y1 + l.gradient * (xend2 - l.x1);
    end(xend2, yend2, (l.x1 + 0.5f) - xend2);

    float intery = yend + l.gradient;
    int64 from, to;
    VisibleSteps(window, l.steep, xend + 1, xend2 - 1, from, to);
    if (from > int64(xend) + 1)
        intery += l.gradient * float(from - (int64(xend) + 1));
    for (int64 x = from; x <= to; ++x) {
        const float f = std::floor(intery);
        const int32 ra = Alpha(((f + 1) - intery) * 255.0f);
        const int32 fa = Alpha(FractionalPart(intery) * 255.0f);
        intery += l.gradient;
        const float a = float(x);
        switch (t) {
        case 1:
            write.Pixel(a, f, ra);
            write.Pixel(a, f + 1, fa);
            break;
        case 2:
            write.Pixel(a, f - 1, ra);
            write.Band(a, f, f, 255);
            write.Pixel(a, f + 1, fa);
            break;
        case 3:
            write.Pixel(a, f - 1, ra);
            write.Band(a, f, f + 1, 255);
            write.Pixel(a, f + 2, fa);
            break;
        case 4:
            write.Pixel(a, f - 2, ra);
            write.Band(a, f - 1, f + 1, 255);
            write.Pixel(a, f + 2, fa);
            break;
        default:
            write.Pixel(a, f - 2, ra);
            write.Band(a, f - 1, f + 2, 255);
            write.Pixel(a, f + 3, fa);
            break;
        }
    }
}
