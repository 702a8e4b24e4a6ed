/*
 * Computes on four float edges: centres, integer sizes, moves, scaling, union and intersection.
 * The modifiers write the edges in place and end with *this, but they return by value, so in a
 * chain such as r.InsetBy(1, 1).OffsetBy(2, 2) the second call moves a temporary copy and r is
 * only inset. FitIn builds on CenterIn and ScaleAroundCenter. RoundOut, Include, the set operators
 * and the comparison test IsValid first; the other modifiers also work on an invalid rectangle.
 */
#include "CORVEX/UtilityKit/CxRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rounds down rather than toward zero, so -3 and 0 give -2, and a centre keeps its rounding
// direction on both sides of the origin.
float Middle(float a, float b) {
    return std::floor((a + b) * 0.5f);
}

} // namespace

CxRect::CxRect(CxPoint a, CxPoint b)
    : left(std::min(a.x, b.x)), top(std::min(a.y, b.y)), right(std::max(a.x, b.x)),
      bottom(std::max(a.y, b.y)) {}

void CxRect::Set(float newLeft, float newTop, float newRight, float newBottom) {
    left = newLeft;
    top = newTop;
    right = newRight;
    bottom = newBottom;
}

CxRect CxRect::SetToPoint(const CxPoint& point) {
    *this = CxRect(point);
    return *this;
}

CxPoint CxRect::TopCenter() const {
    return CxPoint(Middle(left, right), top);
}
CxPoint CxRect::BottomCenter() const {
    return CxPoint(Middle(left, right), bottom);
}
CxPoint CxRect::LeftCenter() const {
    return CxPoint(left, Middle(top, bottom));
}
CxPoint CxRect::RightCenter() const {
    return CxPoint(right, Middle(top, bottom));
}
CxPoint CxRect::Center() const {
    return CxPoint(Middle(left, right), Middle(top, bottom));
}

int32 CxRect::IntegerWidth() const {
    return TruncateToInt32(Width());
}
int32 CxRect::IntegerHeight() const {
    return TruncateToInt32(Height());
}
int32 CxRect::Area() const {
    // Each side is rounded up before the product: 2.5 by 3.2 counts as 3 * 4 = 12.
    return TruncateToInt32(std::ceil(Width()) * std::ceil(Height()));
}

bool CxRect::Contains(const CxPoint& point) const {
    return left <= point.x && point.x < right && top <= point.y && point.y < bottom;
}

CxRect CxRect::InsetBy(float dx, float dy) {
    // Nothing is clamped: an inset beyond half the width crosses the edges (0..10 by 6 gives 6..4)
    // and makes the rectangle invalid. Negative values enlarge it.
    left += dx;
    top += dy;
    right -= dx;
    bottom -= dy;
    return *this;
}

CxRect CxRect::ScaleAroundCenter(float factor) {
    // The unrounded middle is used here, so scaling does not shift the rectangle. It is taken
    // before any edge changes: 0..10 with factor 2 has middle 5 and becomes -5..15.
    const float cx = (left + right) * 0.5f;
    const float cy = (top + bottom) * 0.5f;
    left = cx + (left - cx) * factor;
    right = cx + (right - cx) * factor;
    top = cy + (top - cy) * factor;
    bottom = cy + (bottom - cy) * factor;
    return *this;
}

CxRect CxRect::OffsetTo(float x, float y) {
    // The far edges come first because they need the old left and top to keep the size.
    right = x + (right - left);
    bottom = y + (bottom - top);
    left = x;
    top = y;
    return *this;
}

CxRect CxRect::OffsetBy(float dx, float dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
    return *this;
}

CxRect CxRect::CenterIn(const CxRect& other) {
    // The size must be read before the edges are overwritten. A width of 10 in a width of 25 gives
    // floor(7.5) = 7, so the edges become 7 and 17.
    const float w = Width();
    const float h = Height();
    left = std::floor((other.Width() - w) * 0.5f);
    top = std::floor((other.Height() - h) * 0.5f);
    right = left + w;
    bottom = top + h;
    return *this;
}

CxRect CxRect::FitIn(const CxRect& other) {
    CenterIn(other);
    const float w = Width();
    const float h = Height();
    // A rectangle without area has no proportions to keep; scaling it would only produce NaN edges.
    if (!(w > 0.0f && h > 0.0f))
        return *this;
    const float targetW = other.Width();
    const float targetH = other.Height();
    // The tighter side decides. A 10 by 20 rectangle in 100 by 100 has ratio 0.5 against 1, so the
    // factor is 100 / 20 = 5 and the result is 50 by 100.
    const float factor = (w / h > targetW / targetH) ? targetW / w : targetH / h;
    return ScaleAroundCenter(factor);
}

CxRect CxRect::RoundOut() {
    // Rounding outward could make an invalid rectangle look valid: left 0.5 and right 0.2 would
    // become 0 and 1.
    if (IsValid()) {
        left = std::floor(left);
        top = std::floor(top);
        right = std::ceil(right);
        bottom = std::ceil(bottom);
    }
    return *this;
}

CxRect CxRect::Include(const CxPoint& point) const {
    // An invalid rectangle adds nothing, so a bounding box can be gathered from the default value
    // without pulling in the origin.
    if (!IsValid())
        return CxRect(point);
    return CxRect(std::min(left, point.x), std::min(top, point.y), std::max(right, point.x),
                  std::max(bottom, point.y));
}

CxRect CxRect::operator+(const CxPoint& delta) const {
    return CxRect(left + delta.x, top + delta.y, right + delta.x, bottom + delta.y);
}

CxRect CxRect::operator|(const CxRect& other) const {
    if (!IsValid() || !other.IsValid())
        return CxRect();
    return CxRect(std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
                  std::max(bottom, other.bottom));
}

CxRect CxRect::operator&(const CxRect& other) const {
    if (!IsValid() || !other.IsValid())
        return CxRect();
    const CxRect common(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                        std::min(bottom, other.bottom));
    // A rectangle of zero width or height also ends here, even when it lies inside the other.
    if (common.left >= common.right || common.top >= common.bottom)
        return CxRect();
    return common;
}

bool CxRect::operator!=(const CxRect& other) const {
    const bool valid = IsValid();
    if (valid != other.IsValid())
        return true;
    // Past this test both are valid and so hold no NaN edge, which keeps the comparison below free
    // of NaN and every rectangle equal to itself.
    if (!valid)
        return false;
    return left != other.left || top != other.top || right != other.right || bottom != other.bottom;
}
