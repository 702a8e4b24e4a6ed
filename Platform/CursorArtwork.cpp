#include "Platform/CursorArtwork.h"

#include <cmath>
#include <functional>

namespace {

constexpr uint32_t kOutline = 0xFF000000;
constexpr uint32_t kClear = 0x00000000;

// Fills the shape with the colours the function gives (0 = outside) and outlines it in black: a pixel of
// the shape with a 4-neighbour outside it is outline.
CursorArtwork Draw(int32_t hotX, int32_t hotY, const std::function<uint32_t(float x, float y)>& colour) {
    constexpr int32_t n = CursorArtwork::kSize;
    CursorArtwork art;
    art.hotX = hotX;
    art.hotY = hotY;
    std::vector<uint32_t> fill(n * n, kClear);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            fill[y * n + x] = colour(float(x) + 0.5f, float(y) + 0.5f);
    art.pixels.assign(n * n, kClear);
    auto inside = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < n && y < n && fill[y * n + x] != 0;
    };
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            if (!inside(x, y))
                continue;
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            art.pixels[y * n + x] = edge ? kOutline : fill[y * n + x];
        }
    }
    // The hot spot itself is always part of the picture.
    art.pixels[hotY * n + hotX] = kOutline;
    return art;
}

} // namespace

CursorArtwork CursorArtwork::Pencil() {
    // Along the diagonal from the tip (1, 30) up to the right: graphite, sharpened wood, the yellow body,
    // a metal band and the eraser.
    return Draw(1, 30, [](float x, float y) -> uint32_t {
        const float dx = x - 1.0f, dy = 30.0f - y;
        const float along = (dx + dy) / std::sqrt(2.0f);
        const float across = std::fabs(dx - dy) / std::sqrt(2.0f);
        constexpr float kLength = 40.0f, kHalfWidth = 3.6f, kCone = 9.0f;
        if (along < 0 || along > kLength)
            return 0;
        const float halfWidth = along < kCone ? 0.6f + along * (kHalfWidth - 0.6f) / kCone : kHalfWidth;
        if (across > halfWidth)
            return 0;
        if (along < 3.5f)
            return 0xFF383838;
        if (along < kCone)
            return 0xFFE9C58E;
        if (along < kLength - 8.0f)
            return across < 1.2f ? 0xFFFFD84A : 0xFFF0B800;
        if (along < kLength - 5.0f)
            return 0xFFB8B8C0;
        return 0xFFF09090;
    });
}

CursorArtwork CursorArtwork::OpenHand() {
    // A palm with four spread fingers above it and the thumb to the left.
    return Draw(15, 15, [](float x, float y) -> uint32_t {
        constexpr uint32_t kSkin = 0xFFFFFFFF;
        auto rounded = [&](float left, float top, float right, float bottom) {
            if (x < left || x > right || y > bottom)
                return false;
            const float radius = (right - left) / 2.0f;
            const float cx = left + radius;
            if (y < top + radius)
                return (x - cx) * (x - cx) + (y - top - radius) * (y - top - radius) <= radius * radius;
            return true;
        };
        // The palm.
        if (x >= 8.0f && x <= 25.0f && y >= 13.0f && y <= 27.0f) {
            const float cy = 27.0f - 5.0f;
            if (y > cy && (std::fabs(x - 16.5f) > 8.5f - (y - cy) * 0.6f))
                return 0;
            return kSkin;
        }
        // Four fingers.
        if (rounded(8.0f, 5.0f, 12.0f, 16.0f) || rounded(12.5f, 2.0f, 16.5f, 16.0f) ||
            rounded(17.0f, 3.0f, 21.0f, 16.0f) || rounded(21.5f, 6.0f, 25.0f, 16.0f))
            return kSkin;
        // The thumb, leaning out to the left.
        const float t = (27.0f - y) / 12.0f;
        if (t >= 0.0f && t <= 1.0f) {
            const float centre = 8.0f - t * 5.0f;
            if (std::fabs(x - centre) <= 2.2f && y >= 15.0f)
                return kSkin;
        }
        return 0;
    });
}
