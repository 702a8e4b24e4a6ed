#pragma once
// A view of fixed size that shows one bitmap of 32-bit 0xAARRGGBB pixels at an offset, blended over what
// lies below or copied, optionally scaled once to a requested size when the bitmap is set. The size of
// the view is the construction frame's, whatever the bitmap's.
//
// The bitmap that is drawn (the display bitmap) never depends on a bitmap the view does not own: one the
// owner keeps is copied. An owned bitmap is shared at its own size and deleted with the view.

#include "Duolith/Views/UIView.h"

#include <vector>

class UIImageView : public UIView {
public:
    // Bitmaps (and requested sizes) above this many pixels on a side are refused.
    static constexpr int32 kMaxSide = 8192;

    // Blended drawing. The rectangle has no effect; width and height of 0 or less keep the bitmap's.
    UIImageView(const CxRect& frame, const char* name, CxBufferWindow* bitmap, bool owned, CxPoint origin,
                const CxRect& rectangle, int32 width, int32 height);
    // Copied drawing, at the view's top-left, at the bitmap's own size.
    UIImageView(const CxRect& frame, CxBufferWindow* bitmap, bool owned);
    // Blended or copied (copyMode 1) drawing of pixels the view copies (width x height, rows top down).
    // The source rectangle, when valid, names the part of them to show; the further arguments are kept
    // for callers that pass them (-1, -1, 0, 0).
    UIImageView(const CxRect& frame, const char* name, const uint32* pixels, int32 width, int32 height,
                int32 copyMode, CxPoint origin, const CxRect& source, int32 reserved1, int32 reserved2,
                int32 reserved3, int32 reserved4);
    ~UIImageView() override;

    // Replaces the bitmap under the window's view lock. False, with the old bitmap still shown, when the
    // bitmap is null, not 4 bytes per pixel, empty or above kMaxSide a side, when a requested size is
    // above kMaxSide, or when the view lock cannot be had; a refused owned bitmap is deleted.
    bool SetBitmap(CxBufferWindow* bitmap, bool owned, CxPoint origin, const CxRect& rectangle, int32 width,
                   int32 height);

    void Draw(CxBufferWindow& target, CxRect area) override;
    void UpdatePreferredSize() override;

    // The display bitmap's size (0 without one) and its pixels row by row (empty without one).
    int32 BitmapWidth() const;
    int32 BitmapHeight() const;
    std::vector<uint32> Pixels() const;
    CxPoint Origin() const { return mOrigin; }
    bool CopiesWhenDrawing() const { return mCopyDrawing; }
    // True when the display bitmap's pixels are the view's own (a copy or a scaled copy).
    bool OwnsDisplayPixels() const;

private:
    // Deletes the display bitmap and, when owned, the source.
    void FreeBitmaps();

    CxBufferWindow* mSource = nullptr;
    bool mOwnsSource = false;
    CxPoint mOrigin;
    CxBufferWindow* mDisplay = nullptr;
    bool mCopyDrawing = false;
    float mWidth;
    float mHeight;
};
