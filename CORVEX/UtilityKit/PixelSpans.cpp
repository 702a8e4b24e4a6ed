#include "CORVEX/UtilityKit/PixelSpans.h"

#include <algorithm>

namespace {

struct Transformed {
    uint32 a, r, g, b;
};

inline uint32 Saturate(uint32 channel) {
    return channel >= 256 ? 255 : channel;
}

inline Transformed TransformPixel(uint32 s, uint32 alphaScale, const uint32* t) {
    Transformed out;
    out.a = ((s >> 24) * alphaScale) >> 15;
    // Unsigned on purpose: a negative offset wraps round to a large value and saturates like an overflow.
    out.r = Saturate(((((s >> 16) & 255) * t[1]) >> 16) + t[0]);
    out.g = Saturate(((((s >> 8) & 255) * t[3]) >> 16) + t[2]);
    out.b = Saturate((((s & 255) * t[5]) >> 16) + t[4]);
    return out;
}

struct WritePlain {
    void operator()(const Transformed& p, uint32& d) const {
        d = ((p.a & 255) << 24) | (p.r << 16) | (p.g << 8) | p.b;
    }
};

struct WriteOver {
    void operator()(const Transformed& p, uint32& d) const {
        // An alpha scale above 1.0 is outside the callers' contract; keep the weights in range anyway.
        const uint32 a = std::min<uint32>(p.a, 255);
        const uint32 ia = 256 - a;
        const uint32 redBlue = ((((p.r << 16) | p.b) * a + (d & 0x00FF00FFu) * ia) >> 8) & 0x00FF00FFu;
        const uint32 greenAlpha = ((p.g | 0x00FF0000u) * a + ((d >> 8) & 0x00FF00FFu) * ia) & 0xFF00FF00u;
        d = redBlue | greenAlpha;
    }
};

template <typename Write>
void TransformSlices(const uint32* alphaScales, const uint32* colourTerms, const uint32* source,
                     uint32* destination, int32 leftEnd, int32 middleEnd, int32 endRow, Write write) {
    // Clamp the slice ends to the row so that no slice reaches outside 0..endRow-1 or a negative term.
    const int32 end = std::max(endRow, 0);
    const int32 left = std::clamp(leftEnd, 0, end);
    const int32 middle = std::clamp(middleEnd, left, end);

    int32 column = 0;
    for (; column < left; ++column) {
        write(TransformPixel(source[column], alphaScales[column], colourTerms + column * kSpanTermsPerColumn),
              destination[column]);
    }
    if (column < middle) {
        const uint32 middleAlpha = alphaScales[left];
        const uint32* middleTerms = colourTerms + left * kSpanTermsPerColumn;
        for (; column < middle; ++column)
            write(TransformPixel(source[column], middleAlpha, middleTerms), destination[column]);
    }
    for (int32 term = left + 1; column < end; ++column, ++term) {
        write(TransformPixel(source[column], alphaScales[term], colourTerms + term * kSpanTermsPerColumn),
              destination[column]);
    }
}

} // namespace

void StretchSpanNearest(const uint32* source, uint32* destination, int32 count, int32 step) {
    // 64-bit position: a long row with a large step must not overflow the fixed-point sum.
    int64 position = 0;
    for (int32 i = 0; i < count; ++i) {
        destination[i] = source[position >> 18];
        position += step;
    }
}

void TransformSpan(const uint32* alphaScales, const uint32* colourTerms, const uint32* source,
                   uint32* destination, int32 leftEnd, int32 middleEnd, int32 endRow) {
    TransformSlices(alphaScales, colourTerms, source, destination, leftEnd, middleEnd, endRow, WritePlain{});
}

void TransformSpanOver(const uint32* alphaScales, const uint32* colourTerms, const uint32* source,
                       uint32* destination, int32 leftEnd, int32 middleEnd, int32 endRow) {
    TransformSlices(alphaScales, colourTerms, source, destination, leftEnd, middleEnd, endRow, WriteOver{});
}
