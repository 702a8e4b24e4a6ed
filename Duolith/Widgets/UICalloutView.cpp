/*
 * Paints a panel whose body is inset on one side and fills the freed strip with a triangle made of
 * one-pixel lines. PointerTip turns the stored fraction into a position and MovePointer inverts
 * the same formula, so the two must change together. The body, the cleared strip and the triangle
 * are derived from side, fraction and length at draw time, so a change shows at the next paint. A
 * press posts the click code to the view's target.
 */
#include "Duolith/Widgets/UICalloutView.h"

#include "CORVEX/RenderingKit/Fills.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>

UICalloutView::UICalloutView(uint32 color, int32 mode)
    : UIView(CxRect(0, 0, 100, 100), nullptr, kFlagDrawsItself, 1, 6000, 1, 6000, 0, 0) {
    color1 = color;
    fillMode = mode;
}

UICalloutView::UICalloutView(uint32 c1, uint32 c2, bool vertical, int32 mode)
    : UIView(CxRect(0, 0, 100, 100), nullptr, kFlagDrawsItself, 1, 6000, 1, 6000, 0, 0) {
    color1 = c1;
    color2 = c2;
    fillKind = vertical ? kFillVertical : kFillHorizontal;
    fillMode = mode;
}

// Stores the fraction as given; MovePointer is what clamps it, so the caller passes 0 to 1. It
// does not repaint.
void UICalloutView::SetPointer(int32 side, float fraction, float length) {
    mSide = side;
    mFraction = fraction;
    mLength = length;
}

CxPoint UICalloutView::PointerTip() const {
    const float w = mFrame.Width(), h = mFrame.Height();
    const float r = float(cornerRadius), m = mLength;
    const float side = (mSide == kSideLeft || mSide == kSideRight) ? h : w;
    // The tip keeps r + m from both ends, room for the rounded corner plus half the triangle's
    // base. With side 200, radius 10, length 20 and fraction 0.5, d = 30 + floor(140 * 0.5) = 100.
    const float d = r + m + std::floor((side - 2 * r - 2 * m) * mFraction);
    switch (mSide) {
    case kSideLeft:
        return CxPoint(0, d);
    case kSideTop:
        return CxPoint(d, 0);
    case kSideRight:
        return CxPoint(w, d);
    default:
        return CxPoint(d, h);
    }
}

void UICalloutView::MovePointer(float delta, bool alongX) {
    const float r = float(cornerRadius), m = mLength;
    const CxPoint tip = PointerTip();
    // Inverts PointerTip: tip 100 moved by 14 gives t = 84, and 84 of 140 is the fraction 0.6.
    const float t = (alongX ? tip.x : tip.y) + delta - (r + m);
    const float length = (alongX ? mFrame.Width() : mFrame.Height()) - 2 * r - 2 * m;
    // A side with no room left puts the fraction at 0 instead of dividing by zero or a negative
    // length.
    mFraction = std::clamp(length > 0 ? t / length : 0.0f, 0.0f, 1.0f);
}

void UICalloutView::MovePointerX(float dx) {
    // A horizontal delta is dropped for a pointer on the left or right, so the owner can pass both
    // deltas without asking for the side.
    if (mSide == kSideTop || mSide == kSideBottom)
        MovePointer(dx, true);
}

void UICalloutView::MovePointerY(float dy) {
    if (mSide == kSideLeft || mSide == kSideRight)
        MovePointer(dy, false);
}

CxRect UICalloutView::Body() const {
    CxRect body = mFrame;
    switch (mSide) {
    case kSideLeft:
        body.left += mLength;
        break;
    case kSideTop:
        body.top += mLength;
        break;
    case kSideRight:
        body.right -= mLength;
        break;
    default:
        body.bottom -= mLength;
        break;
    }
    return body;
}

void UICalloutView::Draw(CxBufferWindow& target, CxRect) {
    const CxRect body = Body();
    if (!PaintPanel(target, body, float(borderWidth), 1.0f))
        return;
    const CxRect f = mFrame;
    const float m = mLength;
    if (m > 0) {
        const CxRect strips[4] = {
            CxRect(f.left, f.top, f.left + m, f.bottom), CxRect(f.left, f.top, f.right, f.top + m),
            CxRect(f.right - m, f.top, f.right, f.bottom), CxRect(f.left, f.bottom - m, f.right, f.bottom)};
        // The strips are ordered like the side constants 0 to 3. Copying colour 0 clears what lies
        // beside the triangle.
        FillRect(target, strips[mSide & 3], kFillCopy, 0);
    }
    const CxColor c1 = ResolvePanelColor(color1);
    const CxPoint relative = PointerTip();
    const CxPoint tip(relative.x + f.left, relative.y + f.top);
    const int32 b = borderWidth;
    const int32 M = int32(m);
    // The edges run at 45 degrees, so a cut along one axis must be wider than the border to look
    // as thick: 2 gives 3.
    const int32 e = b + b / 2;
    // Starting at -b lets the base overpaint the body's border, so pointer and body join. With m =
    // 20 and b = 1, the lines shrink from 42 pixels to 2 at the tip.
    for (int32 i = -b; i <= M - 1; ++i) {
        const float k = float(M - i);
        const float fi = float(i);
        CxRect line;
        switch (mSide) {
        case kSideLeft:
            line = CxRect(body.left - 1 - fi, tip.y - k, body.left - fi, tip.y + k);
            break;
        case kSideTop:
            line = CxRect(tip.x - k, body.top - 1 - fi, tip.x + k, body.top - fi);
            break;
        case kSideRight:
            line = CxRect(body.right + fi, tip.y - k, body.right + fi + 1, tip.y + k);
            break;
        default:
            line = CxRect(tip.x - k, body.bottom + fi, tip.x + k, body.bottom + fi + 1);
            break;
        }
        FillRect(target, line, kFillCopy, c1);
        if (borderStyle == kBorderSolid) {
            // The two slanted edges: the first and last e pixels of the line.
            const bool across = mSide == kSideTop || mSide == kSideBottom;
            const float start = across ? line.left : line.top, end = across ? line.right : line.bottom;
            // Near the tip a line can be shorter than e; the limits keep both edge pieces inside
            // it.
            const float a = std::min(end, start + float(e)), z = std::max(start, end - float(e));
            const CxRect first =
                across ? CxRect(start, line.top, a, line.bottom) : CxRect(line.left, start, line.right, a);
            const CxRect last =
                across ? CxRect(z, line.top, end, line.bottom) : CxRect(line.left, z, line.right, end);
            FillRect(target, first, kFillBlend, borderColor);
            FillRect(target, last, kFillBlend, borderColor);
        }
    }
}

void UICalloutView::MouseDown(CxPoint, uint32, int32, uint32) {
    if (clickCode != 0 && Window() != nullptr) {
        // To the view's target handler through the window's queue.
        Window()->PostWhatTo(clickCode, Target());
    }
}
