/*
 * Measures a font lazily: both getters call Measure first, which fetches the metrics from the
 * engine and publishes them through atomics that any thread may read.
 */
#include "CORVEX/RenderingKit/CxFont.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"

#include <algorithm>

CxFont::CxFont(const char* name, uint32 style, float size, float width, int32 rotation, CxFaceHandle face,
               int32 baseSize)
    : mFace(face), mName(name ? name : "system"), mStyle(style), mRotation(rotation), mBaseSize(baseSize),
      mWidth(width), mSize(size) {}

void CxFont::Measure() {
    if (mAscent.load(std::memory_order_acquire) >= 0)
        return;
    int32 ascent = 0, descent = 0, leading = 0;
    CxFontEngine::Instance()->GetMetrics(this, &ascent, &descent, &leading);
    mDescent.store(descent, std::memory_order_relaxed);
    // With ascent 11, descent 3 and leading 0 from the engine, GetHeight returns 11 + 3 + 2 = 16.
    mLeading.store(std::max(leading, 2), std::memory_order_relaxed);
    // Stored last with release order, so a thread that loads an ascent of 0 or more also sees the
    // two values stored before it.
    mAscent.store(ascent, std::memory_order_release);
}

int32 CxFont::GetHeight(int32* ascent, int32* descent, int32* leading) {
    Measure();
    const int32 a = mAscent.load(std::memory_order_acquire);
    const int32 d = mDescent.load(std::memory_order_relaxed);
    const int32 l = mLeading.load(std::memory_order_relaxed);
    if (ascent)
        *ascent = a;
    if (descent)
        *descent = -d;
    if (leading)
        *leading = l;
    return a + d + l;
}

int32 CxFont::Descent() {
    Measure();
    return mDescent.load(std::memory_order_relaxed);
}
