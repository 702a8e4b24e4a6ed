#pragma once
// A view of fixed size that shows one bitmap of 32-bit 0xAARRGGBB pixels drawn at an offset. The view
// keeps its own copy of the pixels; its size is the construction frame's, whatever the bitmap's.

#include "Duolith/Views/UIView.h"

#include <vector>

class UIImageView : public UIView {
public:
    // Bitmaps above this many pixels on a side are refused (the view then shows nothing).
    static constexpr int32 kMaxSide = 8192;

    // The pixels (width x height, rows top to bottom) are copied. The source rectangle, when valid, names
    // the part of the bitmap to show; the empty rectangle shows it whole. The other arguments are kept for
    // callers that pass them (1, -1, -1, 0, 0).
    UIImageView(const CxRect& frame, const char* name, const uint32* pixels, int32 width, int32 height,
                int32 copyMode, CxPoint origin, const CxRect& source, int32 reserved1, int32 reserved2,
                int32 reserved3, int32 reserved4);

    void UpdatePreferredSize() override;

    int32 BitmapWidth() const { return mBitmapWidth; }
    int32 BitmapHeight() const { return mBitmapHeight; }
    // Row-major pixels of the shown bitmap; empty when none.
    const std::vector<uint32>& Pixels() const { return mPixels; }
    CxPoint Origin() const { return mOrigin; }

private:
    std::vector<uint32> mPixels;
    int32 mBitmapWidth = 0;
    int32 mBitmapHeight = 0;
    CxPoint mOrigin;
    float mWidth;
    float mHeight;
};
