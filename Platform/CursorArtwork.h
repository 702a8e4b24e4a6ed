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
