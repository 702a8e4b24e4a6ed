#pragma once
// A point in the coordinate space of views: x grows rightwards, y downwards. A plain value, copied freely;
// a typed message stores it as 8 bytes, x then y.

#include <cmath>

class CxPoint {
public:
    constexpr CxPoint() = default;
    constexpr CxPoint(float x, float y) : x(x), y(y) {}
    constexpr CxPoint(const CxPoint&) = default;
    constexpr CxPoint& operator=(const CxPoint&) = default;

    constexpr bool operator==(const CxPoint& other) const { return x == other.x && y == other.y; }
    // A NaN coordinate never equals anything, so such a point always differs.
    constexpr bool operator!=(const CxPoint& other) const { return !(*this == other); }

    constexpr CxPoint operator+(const CxPoint& other) const { return CxPoint(x + other.x, y + other.y); }
    constexpr CxPoint operator-(const CxPoint& other) const { return CxPoint(x - other.x, y - other.y); }
    // Scaled, then rounded down to whole pixels.
    CxPoint operator*(float factor) const { return CxPoint(std::floor(x * factor), std::floor(y * factor)); }
    // Rounds both coordinates down in place.
    CxPoint Floor() {
        x = std::floor(x);
        y = std::floor(y);
        return *this;
    }

    float x = 0.0f;
    float y = 0.0f;
};

// Stored as 8 bytes in messages and byte buffers.
static_assert(sizeof(CxPoint) == 8);

// The default position and origin of the user interface.
inline constexpr CxPoint kZeroPoint(0.0f, 0.0f);
