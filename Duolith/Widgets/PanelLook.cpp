/*
 * Paints a panel in layers: the fill over the whole rectangle, then the corner cuts, then the
 * border along edges and arcs. The order matters, since the fill covers the corners and would
 * paint over a border drawn earlier. Corners supplies the squares and centres used by both the
 * cutting and the border pass, and Circle confines each arc to its square.
 */
#include "Duolith/Widgets/PanelLook.h"

#include "CORVEX/RenderingKit/Circles.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/Gradients.h"
#include "Duolith/Colors/ColorManager.h"

namespace {

constexpr CxColor kBevelMiddle = 0xA0808080;

// The r x r squares of the four corners and the centres of their circles, top-left, top-right,
// bottom-left, bottom-right.
struct Corner {
    CxRect square;
    CxPoint centre;
};

// For a rectangle (0, 0, 100, 50) and r = 6 the top-right square is (94, 0, 100, 6) with its
// centre at (94, 6), the square's inner corner.
void Corners(const CxRect& q, float r, Corner out[4]) {
    out[0] = {CxRect(q.left, q.top, q.left + r, q.top + r), CxPoint(q.left + r, q.top + r)};
    out[1] = {CxRect(q.right - r, q.top, q.right, q.top + r), CxPoint(q.right - r, q.top + r)};
    out[2] = {CxRect(q.left, q.bottom - r, q.left + r, q.bottom), CxPoint(q.left + r, q.bottom - r)};
    out[3] = {CxRect(q.right - r, q.bottom - r, q.right, q.bottom), CxPoint(q.right - r, q.bottom - r)};
}

// The circle is a whole one; the clip lets only the quarter inside the corner square reach the
// target. The previous clip is restored even when nothing was drawn.
void Circle(CxBufferWindow& t, const Corner& c, float r, float width, CxColor color, int32 mode) {
    const CxRect saved = t.clip;
    t.clip = saved & c.square;
    if (t.clip.IsValid())
        DrawCircle(t, true, c.centre.x, c.centre.y, r, width, color, mode, kCircleGradientNone, 0, 0, 0, 0,
                   false);
    t.clip = saved;
}

} // namespace

// Alpha 0 marks a role reference, so a literal colour must have a nonzero alpha byte; the role
// itself may still resolve to a transparent colour.
CxColor PanelLook::ResolvePanelColor(uint32 color) {
    return ColorAlpha(color) == 0 ? ColorManager::Resolve(color) : color;
}

bool PanelLook::PaintPanel(CxBufferWindow& t, const CxRect& q, float w, float bevelWidth) const {
    const CxColor c1 = ResolvePanelColor(color1);
    // Only the first colour decides this, even for a gradient. In other fill modes a transparent
    // colour is still written to the target.
    if (ColorAlpha(c1) == 0 && fillMode == kFillBlend)
        return false;
    const CxColor c2 = ResolvePanelColor(color2);
    if (fillKind == kFillVertical)
        FillGradient(t, q, q.LeftTop(), ColorComponents::FromColor(c1), q.LeftBottom(),
                     ColorComponents::FromColor(c2));
    else if (fillKind == kFillHorizontal)
        FillGradient(t, q, q.LeftTop(), ColorComponents::FromColor(c1), q.RightTop(),
                     ColorComponents::FromColor(c2));
    else
        FillRect(t, q, fillMode, c1);

    const float r = float(cornerRadius);
    Corner corners[4];
    Corners(q, r, corners);
    // A radius of 0 leaves the corners square and skips both corner passes.
    if (r > 0) {
        for (const Corner& c : corners)
            Circle(t, c, r, -1.0f, 0, kFillSetAlpha);
    }
    if (borderStyle == kBorderSolid || borderStyle == kBorderBevel) {
        const bool bevel = borderStyle == kBorderBevel;
        const float b = bevel ? bevelWidth : w;
        const CxColor top = bevel ? kBevelLight : borderColor;
        const CxColor bottom = bevel ? kBevelDark : borderColor;
        // The strips stop short of the corner squares, which the arcs fill. With (0, 0, 100, 50),
        // r = 6 and b = 2 the top strip is (6, 0, 94, 2) and the left one (0, 6, 2, 44).
        FillRect(t, CxRect(q.left + r, q.top, q.right - r, q.top + b), kFillBlend, top);
        FillRect(t, CxRect(q.left + r, q.bottom - b, q.right - r, q.bottom), kFillBlend, bottom);
        FillRect(t, CxRect(q.left, q.top + r, q.left + b, q.bottom - r), kFillBlend, top);
        FillRect(t, CxRect(q.right - b, q.top + r, q.right, q.bottom - r), kFillBlend, bottom);
        if (r > 0) {
            // The bevel passes from light at the top-left corner to dark at the bottom-right one.
            const CxColor middle = bevel ? kBevelMiddle : top;
            // Same order as Corners: top-left, top-right, bottom-left, bottom-right. For a solid
            // border all four are the border colour.
            const CxColor colors[4] = {top, middle, middle, bottom};
            for (int32 i = 0; i < 4; ++i)
                Circle(t, corners[i], r, b, colors[i], kFillBlend);
        }
    }
    return true;
}
