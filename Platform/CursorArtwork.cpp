#include "Platform/CursorArtwork.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

CursorImage CursorImage::Arrow() {
    CursorImage arrow;
    arrow.width = 17;
    arrow.height = 23;
    arrow.pixels.assign(size_t(arrow.width * arrow.height), kClear);
    // The outline of the pointer, tip at the origin: down the left edge, in to the tail, down the tail and
    // back up to the right wing.
    static constexpr float kShape[][2] = {{0, 0},      {0, 17.5f},    {4.5f, 13.5f}, {8, 21.5f},
                                          {11, 20.5f}, {7.5f, 12.5f}, {13.5f, 12.5f}};
    constexpr int32_t corners = int32_t(sizeof(kShape) / sizeof(kShape[0]));
    auto inside = [&](int32_t px, int32_t py) {
        if (px < 0 || py < 0 || px >= arrow.width || py >= arrow.height)
            return false;
        const float x = float(px) + 0.5f, y = float(py) + 0.5f;
        bool in = false;
        for (int32_t i = 0, j = corners - 1; i < corners; j = i++) {
            const float xi = kShape[i][0], yi = kShape[i][1], xj = kShape[j][0], yj = kShape[j][1];
            if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    };
    for (int32_t y = 0; y < arrow.height; ++y) {
        for (int32_t x = 0; x < arrow.width; ++x) {
            if (!inside(x, y))
                continue;
            const bool edge =
                !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) || !inside(x, y + 1);
            arrow.pixels[size_t(y * arrow.width + x)] = edge ? kOutline : 0xFFFFFFFF;
        }
    }
    arrow.pixels[0] = kOutline;
    return arrow;
}

CursorImage CursorImage::ForDrag(const uint32_t* argb, int32_t width, int32_t height, int32_t pitch,
                                 int32_t hotX, int32_t hotY) {
    CursorImage drag;
    if (argb == nullptr || width <= 0 || height <= 0 || pitch < width)
        return drag;
    drag.width = width;
    drag.height = height;
    drag.hotX = std::clamp(hotX, 0, width - 1);
    drag.hotY = std::clamp(hotY, 0, height - 1);
    drag.pixels.resize(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        std::copy(argb + size_t(y) * size_t(pitch), argb + size_t(y) * size_t(pitch) + size_t(width),
                  drag.pixels.begin() + ptrdiff_t(y) * width);
    auto alphaTimes = [](uint32_t pixel, float share) {
        const auto alpha = uint32_t(std::lround(float(pixel >> 24) * std::clamp(share, 0.0f, 1.0f)));
        return (pixel & 0x00FFFFFFu) | (alpha << 24);
    };
    // Each corner's 3 x 3 square keeps what lies inside a circle of radius 3 centred 3 pixels in.
    constexpr float kRadius = 3.0f;
    const float centres[4][2] = {{kRadius, kRadius},
                                 {float(width) - kRadius, kRadius},
                                 {kRadius, float(height) - kRadius},
                                 {float(width) - kRadius, float(height) - kRadius}};
    for (const auto& centre : centres) {
        const int32_t left = centre[0] < float(width) / 2 ? 0 : width - 3;
        const int32_t top = centre[1] < float(height) / 2 ? 0 : height - 3;
        for (int32_t y = std::max(top, 0); y < std::min(top + 3, height); ++y) {
            for (int32_t x = std::max(left, 0); x < std::min(left + 3, width); ++x) {
                const float dx = float(x) + 0.5f - centre[0], dy = float(y) + 0.5f - centre[1];
                const float cover = kRadius + 0.5f - std::sqrt(dx * dx + dy * dy);
                uint32_t& pixel = drag.pixels[size_t(y * width + x)];
                pixel = alphaTimes(pixel, cover);
            }
        }
    }
    // About three quarters of the alpha: the top byte of half plus a quarter of the whole word.
    for (uint32_t& pixel : drag.pixels)
        pixel = (pixel & 0x00FFFFFFu) | (((pixel >> 1) + (pixel >> 2)) & 0xFF000000u);
    // The arrow over it, straight alpha blended over straight alpha.
    const CursorImage arrow = Arrow();
    for (int32_t y = 0; y < arrow.height; ++y) {
        for (int32_t x = 0; x < arrow.width; ++x) {
            const int32_t tx = drag.hotX + x, ty = drag.hotY + y;
            if (tx >= width || ty >= height)
                continue;
            const uint32_t top = arrow.pixels[size_t(y * arrow.width + x)];
            const float ta = float(top >> 24) / 255.0f;
            if (ta <= 0.0f)
                continue;
            uint32_t& under = drag.pixels[size_t(ty * width + tx)];
            const float ua = float(under >> 24) / 255.0f;
            const float out = ta + ua * (1.0f - ta);
            uint32_t result = uint32_t(std::lround(out * 255.0f)) << 24;
            for (int32_t shift = 0; shift < 24; shift += 8) {
                const float tc = float((top >> shift) & 0xFF), uc = float((under >> shift) & 0xFF);
                const float c = out > 0.0f ? (tc * ta + uc * ua * (1.0f - ta)) / out : 0.0f;
                result |= uint32_t(std::clamp(std::lround(c), 0L, 255L)) << shift;
            }
            under = result;
        }
    }
    return drag;
}
