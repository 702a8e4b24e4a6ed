#pragma once
// The rectangle every view, window, clip region and layout is measured in. Edges are floats; a rectangle
// is valid when right >= left and bottom >= top (a NaN edge makes it invalid). A point is inside when
// left <= x < right and top <= y < bottom, so a rectangle of width 0 holds no point.
//
// The default and "no result" value is (0, 0, -1, -1). The modifiers (InsetBy, OffsetBy, ...) change the
// rectangle and return its new value; the const operations leave it as it was.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxTypes.h"

class CxRect {
public:
    constexpr CxRect() = default;
    constexpr CxRect(const CxRect&) = default;
    constexpr CxRect(float left, float top, float right, float bottom)
        : left(left), top(top), right(right), bottom(bottom) {}
    // The degenerate rectangle at the point.
    constexpr explicit CxRect(const CxPoint& point)
        : left(point.x), top(point.y), right(point.x), bottom(point.y) {}
    // The rectangle spanned by two opposite corners, ordered so that left <= right and top <= bottom.
    CxRect(CxPoint a, CxPoint b);

    CxRect& operator=(const CxRect&) = default;

    // Stores the edges as given, without reordering them.
    void Set(float newLeft, float newTop, float newRight, float newBottom);
    CxRect SetToPoint(const CxPoint& point);

    CxPoint LeftTop() const { return CxPoint(left, top); }
    CxPoint RightTop() const { return CxPoint(right, top); }
    CxPoint LeftBottom() const { return CxPoint(left, bottom); }
    CxPoint RightBottom() const { return CxPoint(right, bottom); }
    // The centred forms round the middle coordinate down to a whole number.
    CxPoint TopCenter() const;
    CxPoint BottomCenter() const;
    CxPoint LeftCenter() const;
    CxPoint RightCenter() const;
    CxPoint Center() const;

    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
    CxPoint Size() const { return CxPoint(Width(), Height()); }
    // Truncated toward zero; saturated at the int32 range, 0 for NaN.
    int32 IntegerWidth() const;
    int32 IntegerHeight() const;
    // ceil(width) * ceil(height), truncated toward zero.
    int32 Area() const;

    bool IsValid() const { return right >= left && bottom >= top; }
    bool Contains(const CxPoint& point) const;

    // Modifiers: change this rectangle and return its new value.
    CxRect InsetBy(float dx, float dy);
    CxRect InsetBy(const CxPoint& delta) { return InsetBy(delta.x, delta.y); }
    CxRect ScaleAroundCenter(float factor);
    CxRect OffsetTo(float x, float y);
    CxRect OffsetTo(const CxPoint& point) { return OffsetTo(point.x, point.y); }
    CxRect OffsetBy(float dx, float dy);
    CxRect OffsetBy(const CxPoint& delta) { return OffsetBy(delta.x, delta.y); }
    // Centres this rectangle in the other's size measured from (0, 0); the other's position is not added.
    CxRect CenterIn(const CxRect& other);
    // CenterIn, then scales about the new centre to the largest size that fits with the proportions kept.
    CxRect FitIn(const CxRect& other);
    // Left and top down, right and bottom up to whole numbers; an invalid rectangle stays as it is.
    CxRect RoundOut();

    // New values; this rectangle stays as it was.
    CxRect Include(const CxPoint& point) const;
    CxRect operator+(const CxPoint& delta) const;
    // Union and intersection give (0, 0, -1, -1) when either side is invalid or, for the intersection, when
    // they do not overlap (touching edges do not overlap).
    CxRect operator|(const CxRect& other) const;
    CxRect operator&(const CxRect& other) const;
    // Two invalid rectangles are equal whatever their edges.
    bool operator!=(const CxRect& other) const;
    bool operator==(const CxRect& other) const { return !(*this != other); }

    float left = 0.0f;
    float top = 0.0f;
    float right = -1.0f;
    float bottom = -1.0f;
};

// Stored as 16 bytes, left, top, right, bottom, in messages and byte buffers.
static_assert(sizeof(CxRect) == 16);
