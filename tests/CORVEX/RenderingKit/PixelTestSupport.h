#pragma once
// A small owned 32-bit target for pixel tests, with direct access to its pixels.

#include "CORVEX/RenderingKit/CxBufferWindow.h"

#include <vector>

struct TestCanvas {
    TestCanvas(int32 width, int32 height, uint32 fill = 0, float originX = 0, float originY = 0)
        : window(CxRect(originX, originY, originX + float(width), originY + float(height)), 4) {
        Fill(fill);
    }
    void Fill(uint32 value) {
        auto* p = reinterpret_cast<uint32*>(window.Pixels());
        for (int32 i = 0; i < window.Width() * window.Height(); ++i)
            p[i] = value;
    }
    // By block column and row, whatever the origin.
    uint32& At(int32 column, int32 row) {
        return reinterpret_cast<uint32*>(window.Pixels())[row * window.Width() + column];
    }
    std::vector<uint32> Copy() const {
        const auto* p = reinterpret_cast<const uint32*>(window.Pixels());
        return std::vector<uint32>(p, p + window.Width() * window.Height());
    }
    CxBufferWindow window;
};
