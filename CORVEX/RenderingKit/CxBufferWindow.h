#pragma once
// The drawing target: a rectangle of pixels placed in a coordinate space. A window's back-buffer, an
// off-screen image, an 8-bit coverage mask or a built-in image. It draws nothing by itself: it clips
// areas and turns coordinates into pixel addresses for the primitives.
//
// Rows lie top to bottom without padding, width * bytes per pixel apart. A 4-byte pixel is a CxColor
// 0xAARRGGBB stored little-endian (blue, green, red, alpha), not premultiplied. Right and bottom edges
// are exclusive.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

// Built-in images carry an 18-byte header (width and height little-endian at 12 and 14) followed by
// width * height 4-byte pixels, top row first.
constexpr int32 kBuiltinImageHeaderSize = 18;

class CxBufferWindow {
public:
    CxBufferWindow() = default;
    // A view of pixels held elsewhere; never owning.
    CxBufferWindow(const CxRect& frame, int32 bytesPerPixel, void* pixels);
    // Allocates (not cleared) and owns width * height * bytesPerPixel bytes.
    CxBufferWindow(const CxRect& frame, int32 bytesPerPixel);
    // A view of the same pixels; never owning.
    CxBufferWindow(const CxBufferWindow& other);
    CxBufferWindow& operator=(const CxBufferWindow&) = delete;
    ~CxBufferWindow();

    // A new window with a private, owned copy of the pixels.
    CxBufferWindow* Clone() const;

    // Points the window at a built-in image; the origin and the owns flag stay as they are.
    void SetFromImage(const void* image);
    // The one shared wrapper of a built-in image, made on first use; the caller never deletes it.
    // Wrappers live until the process ends.
    static CxBufferWindow* ForImage(const void* image);

    // The area clipped to the clip rectangle and the bounds, widened to whole pixels; (0, 0, -1, -1)
    // when nothing is left. firstPixel (when given) receives the address of its top-left pixel and
    // rowSkip (when given) the pixels from the end of one clipped row to the start of the next.
    CxRect ClipToRect(CxRect area, uint8** firstPixel, int32* rowSkip = nullptr) const;
    void ClipToRect(CxRect area, CxRect& clipped, uint8** firstPixel, int32* rowSkip = nullptr) const;

    CxRect Bounds() const;
    CxRect ClipRect() const { return clip; }
    int32 ByteSize() const { return mBytesPerPixel * mWidth * mHeight; }
    int32 Width() const { return mWidth; }
    int32 Height() const { return mHeight; }
    int32 BytesPerPixel() const { return mBytesPerPixel; }
    CxPoint Origin() const { return mOrigin; }
    uint8* Pixels() const { return mPixels; }
    bool OwnsPixels() const { return mOwnsPixels; }
    // Bytes from one row to the next.
    int32 RowPitch() const { return mWidth * mBytesPerPixel; }

    // The 32-bit pixel at the point when it lies inside the bounds (the clip is not consulted), else 0.
    uint32 PixelAt(const CxPoint& point) const;

    // Colour bytes of every pixel become blue 255, green 150, red 30; alpha is kept.
    void TintHighlight();
    // Every alpha byte is shifted right by one.
    void HalveAlpha();

    // The area primitives may touch, in the coordinates of the origin. Owners assign it directly.
    CxRect clip = CxRect(0, 0, 0, 0);

private:
    CxPoint mOrigin;
    int32 mWidth = 0;
    int32 mHeight = 0;
    int32 mBytesPerPixel = 0;
    uint8* mPixels = nullptr;
    bool mOwnsPixels = false;
};
