#pragma once
// A point in the coordinate space of views: x grows rightwards, y downwards. A plain value, copied freely;
// a typed message stores it as 8 bytes, x then y.

class CxPoint {
public:
    constexpr CxPoint() = default;
    constexpr CxPoint(float x, float y) : x(x), y(y) {}
    constexpr CxPoint(const CxPoint&) = default;
    constexpr CxPoint& operator=(const CxPoint&) = default;

    constexpr bool operator==(const CxPoint& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const CxPoint& other) const { return !(*this == other); }

    float x = 0.0f;
    float y = 0.0f;
};

// Stored as 8 bytes in messages and byte buffers.
static_assert(sizeof(CxPoint) == 8);
