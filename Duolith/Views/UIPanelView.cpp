/*
 * Paints a background over the view's frame as a flat fill, a fill with a line below it, or a
 * gradient, then puts the optional grip and window edges on top. A press on it can start a drag of
 * the whole window. The style, second colour and the two flags are plain fields read at each draw
 * or press, so whoever changes them, or calls SetColor, must also invalidate the view to see the
 * result.
 */
#include "Duolith/Views/UIPanelView.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/Gradients.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Windows/WindowFrameDrag.h"

#include <algorithm>

namespace {

constexpr CxColor kLightEdge = 0xA0FFFFFF;
constexpr CxColor kDarkEdge = 0xA0000000;
constexpr float kCornerSize = 16;

// An alpha of 0 marks a role reference, so a literal colour needs a nonzero alpha to be taken as
// it stands.
uint32 ResolvePanelColor(uint32 color) {
    if (ColorAlpha(color) != 0)
        return color;
    return ColorManager::Instance() != nullptr ? ColorManager::Resolve(color) : UIPanelView::kFallbackColor;
}

} // namespace

UIPanelView::UIPanelView(const CxRect& frame, const char* name, uint32 color, uint32 fillMode)
    : UIView(frame, name, kFlagDrawsItself, 1, 6000, 1, 6000, 0, 0), mColor(color), mFillMode(fillMode) {}

UIPanelView::UIPanelView(uint32 color, uint32 fillMode)
    : UIPanelView(CxRect(0, 0, 100, 100), "", color, fillMode) {}

UIPanelView* UIPanelView::SetColor(uint32 color) {
    mColor = color;
    return this;
}

void UIPanelView::Draw(CxBufferWindow& target, CxRect) {
    const CxRect b = mFrame;
    const int32 mode = static_cast<int32>(mFillMode);
    uint32 k = mColor;
    // Nothing to blend means nothing at all is drawn: the return also skips the grip and the
    // window edges. The test is repeated below because a role may resolve to a transparent colour.
    if (k == 0 && mode == kFillBlend)
        return;
    k = ResolvePanelColor(k);
    if (ColorAlpha(k) == 0 && mode == kFillBlend)
        return;
    if (style == kStyleFlat) {
        FillRect(target, b, mode, k);
    } else if (style == kStyleBottomLine) {
        // The fill stops one pixel short, so the line is the only thing written to the bottom row.
        FillRect(target, CxRect(b.left, b.top, b.right, b.bottom - 1), mode, k);
        CxColor line = secondColor;
        if (line == kDerivedLineColor) {
            uint8 h = 0, s = 0, v = 0, red = 0, green = 0, blue = 0;
            RgbToHsv(ColorRed(k), ColorGreen(k), ColorBlue(k), h, s, v);
            // The line keeps the hue of the fill but has a set saturation and full brightness, so
            // it stands out on a dark fill as well.
            HsvToRgb(h, 150, 255, red, green, blue);
            line = MakeColor(ColorAlpha(k), red, std::min<uint8>(green, 230), blue);
        }
        FillRect(target, CxRect(b.left, b.bottom - 1, b.right, b.bottom), kFillCopy, line);
    } else {
        const ColorComponents from = ColorComponents::FromColor(k);
        const ColorComponents to = ColorComponents::FromColor(ResolvePanelColor(secondColor));
        // The gradient runs from the top left corner to this point, which makes it vertical or
        // horizontal. The fill mode has no effect on it.
        const CxPoint end = style == kStyleVerticalGradient ? b.LeftBottom() : b.RightTop();
        FillGradient(target, b, b.LeftTop(), from, end, to);
    }
    if (grip)
        DrawGrip(target);
    if (windowFrame) {
        FillRect(target, CxRect(b.left, b.top, b.right, b.top + 1), kFillBlend, kLightEdge);
        FillRect(target, CxRect(b.left, b.top, b.left + 1, b.bottom), kFillBlend, kLightEdge);
        FillRect(target, CxRect(b.left, b.bottom - 1, b.right, b.bottom), kFillBlend, kDarkEdge);
        FillRect(target, CxRect(b.right - 1, b.top, b.right, b.bottom), kFillBlend, kDarkEdge);
        // A panel whose limits allow just one size shows no grip.
        if (!(minWidth == maxWidth && minHeight == maxHeight))
            DrawGrip(target);
    }
}

// Draws a triangle of 15 dots in rows of 5, 4, 3, 2 and 1 from the bottom up, two pixels apart.
// The first dot starts 3 pixels in from the right and bottom edges, and light and dark dots
// alternate.
void UIPanelView::DrawGrip(CxBufferWindow& target) {
    for (int32 i = 0; i < 5; ++i) {
        const float y = mFrame.bottom - 3 - 2 * i;
        for (int32 j = 0; j <= 4 - i; ++j) {
            const float x = mFrame.right - 3 - 2 * j;
            FillRect(target, CxRect(x, y, x + 1, y + 1), kFillBlend,
                     (i + j) % 2 == 0 ? kLightEdge : kDarkEdge);
        }
    }
}

void UIPanelView::MouseDown(CxPoint point, uint32, int32, uint32) {
    const CxRect b = mFrame;
    if (grip && CxRect(b.right - kCornerSize, b.bottom - kCornerSize, b.right, b.bottom).Contains(point))
        DragWindowFrame(Window(), point, true);
    // The last argument is true only in the 16-pixel corner: in a frame of 300 by 200 at the
    // origin, (290, 190) gives true and (290, 100) gives false.
    if (windowFrame)
        DragWindowFrame(Window(), point, point.y > b.bottom - kCornerSize && point.x > b.right - kCornerSize);
}
