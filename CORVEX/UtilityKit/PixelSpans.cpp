#include "CORVEX/UtilityKit/PixelSpans.h"

#include "CORVEX/UtilityKit/CxSystem.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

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

// ---- Blending spans ----

namespace {

inline uint32 Lerp8(uint32 d, uint32 s, int32 weight) {
    const int32 dd = int32(d & 255);
    return uint32(dd + (((int32(s & 255) - dd) * weight) >> 8));
}

// Blue, green and red of d moved toward s by weight, with the given alpha.
inline uint32 LerpColour(uint32 d, uint32 s, int32 weight, uint32 alpha) {
    return (alpha << 24) | (Lerp8(d >> 16, s >> 16, weight) << 16) | (Lerp8(d >> 8, s >> 8, weight) << 8) |
           Lerp8(d, s, weight);
}

// All four channels of d moved toward s by weight.
inline uint32 LerpAll(uint32 d, uint32 s, int32 weight) {
    return LerpColour(d, s, weight, Lerp8(d >> 24, s >> 24, weight));
}

// The vector step: 16-bit lanes, floor(diff * w / 256) as the high half of (2 * diff) * (w * 128), or
// floor(diff * w / 32768) as the high half of (2 * diff) * w.
__attribute__((target("sse4.1"))) inline __m128i LerpLanes(__m128i d16, __m128i s16, __m128i scaledWeight) {
    const __m128i diff = _mm_sub_epi16(s16, d16);
    return _mm_add_epi16(d16, _mm_mulhi_epi16(_mm_add_epi16(diff, diff), scaledWeight));
}

__attribute__((target("sse4.1"))) inline __m128i LerpFour(__m128i d, __m128i sLow, __m128i sHigh,
                                                          __m128i wLow, __m128i wHigh) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = LerpLanes(_mm_unpacklo_epi8(d, zero), sLow, wLow);
    const __m128i high = LerpLanes(_mm_unpackhi_epi8(d, zero), sHigh, wHigh);
    return _mm_packus_epi16(low, high);
}

// Copies each pixel's alpha lane (3 and 7) over its four lanes.
__attribute__((target("sse4.1"))) inline __m128i BroadcastAlphaLanes(__m128i v16) {
    const __m128i shuffle = _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
    return _mm_shuffle_epi8(v16, shuffle);
}

} // namespace

void BlendSpanToColorPlain(uint32* destination, int32 count, uint32 color, uint32 weight) {
    for (int32 i = 0; i < count; ++i)
        destination[i] = LerpColour(destination[i], color, int32(weight), destination[i] >> 24);
}

__attribute__((target("sse4.1"))) void BlendSpanToColorSse41(uint32* destination, int32 count, uint32 color,
                                                             uint32 weight) {
    const int16 w = int16(weight * 128);
    const __m128i weights = _mm_set_epi16(0, w, w, w, 0, w, w, w);
    const __m128i source = _mm_cvtepu8_epi16(_mm_set1_epi32(int32(color)));
    int32 i = 0;
    for (; i + 4 <= count; i += 4) {
        __m128i* p = reinterpret_cast<__m128i*>(destination + i);
        _mm_storeu_si128(p, LerpFour(_mm_loadu_si128(p), source, source, weights, weights));
    }
    BlendSpanToColorPlain(destination + i, count - i, color, weight);
}

void BlendSpanToColor(uint32* destination, int32 count, uint32 color, uint32 weight) {
    if (CpuHasSse41())
        BlendSpanToColorSse41(destination, count, color, weight);
    else
        BlendSpanToColorPlain(destination, count, color, weight);
}

void MixSpanPlain(const uint32* source, uint32* destination, int32 count, uint32 weight) {
    for (int32 i = 0; i < count; ++i)
        destination[i] = LerpColour(destination[i], source[i], int32(weight), destination[i] >> 24);
}

__attribute__((target("sse4.1"))) void MixSpanSse41(const uint32* source, uint32* destination, int32 count,
                                                    uint32 weight) {
    const int16 w = int16(weight * 128);
    const __m128i weights = _mm_set_epi16(0, w, w, w, 0, w, w, w);
    const __m128i zero = _mm_setzero_si128();
    int32 i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        __m128i* p = reinterpret_cast<__m128i*>(destination + i);
        _mm_storeu_si128(p, LerpFour(_mm_loadu_si128(p), _mm_unpacklo_epi8(s, zero),
                                     _mm_unpackhi_epi8(s, zero), weights, weights));
    }
    MixSpanPlain(source + i, destination + i, count - i, weight);
}

void MixSpan(const uint32* source, uint32* destination, int32 count, uint32 weight) {
    if (CpuHasSse41())
        MixSpanSse41(source, destination, count, weight);
    else
        MixSpanPlain(source, destination, count, weight);
}

void BlendSpanOverPlain(const uint32* source, uint32* destination, int32 count) {
    for (int32 i = 0; i < count; ++i) {
        const uint32 s = source[i];
        const uint32 d = destination[i];
        const int32 sa = int32(s >> 24);
        destination[i] = LerpColour(d, s, sa, Lerp8(d >> 24, 255, sa));
    }
}

__attribute__((target("sse4.1"))) void BlendSpanOverSse41(const uint32* source, uint32* destination,
                                                          int32 count) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(int32(0xFF000000u));
    int32 i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i wLow = _mm_slli_epi16(BroadcastAlphaLanes(_mm_unpacklo_epi8(s, zero)), 7);
        const __m128i wHigh = _mm_slli_epi16(BroadcastAlphaLanes(_mm_unpackhi_epi8(s, zero)), 7);
        // The alpha lane moves toward 255 with the same weight as the colour.
        const __m128i target = _mm_or_si128(s, opaque);
        __m128i* p = reinterpret_cast<__m128i*>(destination + i);
        _mm_storeu_si128(p, LerpFour(_mm_loadu_si128(p), _mm_unpacklo_epi8(target, zero),
                                     _mm_unpackhi_epi8(target, zero), wLow, wHigh));
    }
    BlendSpanOverPlain(source + i, destination + i, count - i);
}

void BlendSpanOver(const uint32* source, uint32* destination, int32 count) {
    if (CpuHasSse41())
        BlendSpanOverSse41(source, destination, count);
    else
        BlendSpanOverPlain(source, destination, count);
}

void BlendSpanOverFadedPlain(const uint32* source, uint32* destination, int32 count, uint32 opacity) {
    const int32 half = int32(opacity >> 1);
    for (int32 i = 0; i < count; ++i) {
        const uint32 s = source[i];
        const uint32 d = destination[i];
        const int32 w = int32(s >> 24) * half;
        auto lerp = [w](uint32 dc, uint32 sc) {
            const int32 dd = int32(dc & 255);
            return uint32(dd + (((int32(sc & 255) - dd) * w) >> 15));
        };
        destination[i] =
            (d & 0xFF000000u) | (lerp(d >> 16, s >> 16) << 16) | (lerp(d >> 8, s >> 8) << 8) | lerp(d, s);
    }
}

__attribute__((target("sse4.1"))) void BlendSpanOverFadedSse41(const uint32* source, uint32* destination,
                                                               int32 count, uint32 opacity) {
    const int16 h = int16(opacity >> 1);
    const __m128i halves = _mm_set_epi16(0, h, h, h, 0, h, h, h);
    const __m128i zero = _mm_setzero_si128();
    int32 i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i sLow = _mm_unpacklo_epi8(s, zero);
        const __m128i sHigh = _mm_unpackhi_epi8(s, zero);
        // Sa * floor(opacity / 2) stays below 32768, so the high half of (2 * diff) * w is the /32768 step.
        const __m128i wLow = _mm_mullo_epi16(BroadcastAlphaLanes(sLow), halves);
        const __m128i wHigh = _mm_mullo_epi16(BroadcastAlphaLanes(sHigh), halves);
        __m128i* p = reinterpret_cast<__m128i*>(destination + i);
        _mm_storeu_si128(p, LerpFour(_mm_loadu_si128(p), sLow, sHigh, wLow, wHigh));
    }
    BlendSpanOverFadedPlain(source + i, destination + i, count - i, opacity);
}

void BlendSpanOverFaded(const uint32* source, uint32* destination, int32 count, uint32 opacity) {
    if (CpuHasSse41())
        BlendSpanOverFadedSse41(source, destination, count, opacity);
    else
        BlendSpanOverFadedPlain(source, destination, count, opacity);
}

void CoverageSpanPlain(const uint8* coverage, uint32* destination, int32 count, uint32 color) {
    const uint32 alpha = color >> 24;
    const uint32 target = color | 0xFF000000u;
    for (int32 i = 0; i < count; ++i) {
        const int32 e = int32((coverage[i] * alpha) >> 8);
        destination[i] = LerpAll(destination[i], target, e);
    }
}

__attribute__((target("sse4.1"))) void CoverageSpanSse41(const uint8* coverage, uint32* destination,
                                                         int32 count, uint32 color) {
    const __m128i alpha = _mm_set1_epi16(int16(color >> 24));
    const __m128i target = _mm_cvtepu8_epi16(_mm_set1_epi32(int32(color | 0xFF000000u)));
    const __m128i spreadLow = _mm_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 2, 3, 2, 3, 2, 3, 2, 3);
    const __m128i spreadHigh = _mm_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 6, 7, 6, 7, 6, 7, 6, 7);
    int32 i = 0;
    for (; i + 4 <= count; i += 4) {
        int32 four;
        std::memcpy(&four, coverage + i, 4);
        const __m128i m16 = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(four));
        const __m128i w16 = _mm_slli_epi16(_mm_srli_epi16(_mm_mullo_epi16(m16, alpha), 8), 7);
        __m128i* p = reinterpret_cast<__m128i*>(destination + i);
        _mm_storeu_si128(p, LerpFour(_mm_loadu_si128(p), target, target, _mm_shuffle_epi8(w16, spreadLow),
                                     _mm_shuffle_epi8(w16, spreadHigh)));
    }
    CoverageSpanPlain(coverage + i, destination + i, count - i, color);
}

void CoverageSpan(const uint8* coverage, uint32* destination, int32 count, uint32 color) {
    if (CpuHasSse41())
        CoverageSpanSse41(coverage, destination, count, color);
    else
        CoverageSpanPlain(coverage, destination, count, color);
}
