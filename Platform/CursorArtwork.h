#pragma once
// The program's own cursor pictures, drawn in code: a pencil with its tip at the hot spot (1, 30) in the
// lower left, and an open hand with the hot spot (15, 15) in its palm. 32 x 32 pixels of 0xAARRGGBB,
// rows top down, opaque or fully transparent (so premultiplied and straight alpha agree).

#include <cstdint>
#include <vector>

struct CursorArtwork {
    static constexpr int32_t kSize = 32;

    int32_t hotX = 0;
    int32_t hotY = 0;
    std::vector<uint32_t> pixels; // kSize * kSize

    static CursorArtwork Pencil();
    static CursorArtwork OpenHand();
};

// A cursor picture of any size, 0xAARRGGBB with straight alpha, rows top down.
struct CursorImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t hotX = 0;
    int32_t hotY = 0;
    std::vector<uint32_t> pixels; // width * height

    // The arrow pointer, 17 x 23, its tip the hot spot (0, 0).
    static CursorImage Arrow();
    // What a drag shows under the pointer: the dragged picture (rows of `pitch` pixels) with its corners
    // rounded off, about three quarters of its alpha, and the arrow on top with its tip at the hot spot.
    // Empty for an empty picture.
    static CursorImage ForDrag(const uint32_t* argb, int32_t width, int32_t height, int32_t pitch,
                               int32_t hotX, int32_t hotY);
};
