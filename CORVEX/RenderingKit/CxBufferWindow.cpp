/*
 * Implements a rectangular block of pixels placed at an origin, with a clip rectangle that drawing
 * code applies through ClipToRect. A window either owns its block, after the allocating
 * constructor or Clone, or borrows it from a caller, another window or a built-in image; the
 * destructor frees owned blocks alone. Rows lie one after another without padding, so addresses
 * follow from row * width + column. ForImage keeps shared wrappers behind a lock; nothing else
 * here is synchronised.
 */
#include "CORVEX/RenderingKit/CxBufferWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Sizes are whole pixels and never negative; absurd frames give an empty window.
int32 FrameExtent(float extent) {
    // Fractions are dropped, so an extent of 10.9 gives 10 pixels.
    const int32 value = TruncateToInt32(extent);
    return value > 0 ? value : 0;
}

// The contents start undefined. The product is formed in size_t because it can exceed int32, and
// an empty window still asks for one byte.
uint8* AllocatePixels(int32 width, int32 height, int32 bytesPerPixel) {
    const size_t size = size_t(width) * size_t(height) * size_t(std::max(bytesPerPixel, 0));
    return static_cast<uint8*>(std::malloc(size > 0 ? size : 1));
}

// Low byte first: the bytes 0x2C, 0x01 give 300.
int32 ReadLe16(const uint8* bytes) {
    return int32(bytes[0]) | (int32(bytes[1]) << 8);
}

// Wrappers of built-in images, shared by every window thread; one lock covers lookup and append so that
// each image gets exactly one wrapper.
struct ImageWrappers {
    std::mutex lock;
    std::vector<CxBufferWindow*> windows;
};

ImageWrappers& Wrappers() {
    // Created on first use and never destroyed, so wrappers stay valid while the process shuts
    // down.
    static ImageWrappers* wrappers = new ImageWrappers;
    return *wrappers;
}

} // namespace

CxBufferWindow::CxBufferWindow(const CxRect& frame, int32 bytesPerPixel, void* pixels)
    : clip(frame), mOrigin(frame.LeftTop()), mWidth(FrameExtent(frame.Width())),
      mHeight(FrameExtent(frame.Height())), mBytesPerPixel(bytesPerPixel),
      mPixels(static_cast<uint8*>(pixels)) {}

// The delegated constructor must run first, since the allocation needs the width and height it
// works out.
CxBufferWindow::CxBufferWindow(const CxRect& frame, int32 bytesPerPixel)
    : CxBufferWindow(frame, bytesPerPixel, nullptr) {
    mPixels = AllocatePixels(mWidth, mHeight, bytesPerPixel);
    mOwnsPixels = true;
}

// Shares the pixels without owning them; the copy must not be used after the block is freed.
CxBufferWindow::CxBufferWindow(const CxBufferWindow& other)
    : clip(other.clip), mOrigin(other.mOrigin), mWidth(other.mWidth), mHeight(other.mHeight),
      mBytesPerPixel(other.mBytesPerPixel), mPixels(other.mPixels) {}

CxBufferWindow::~CxBufferWindow() {
    if (mOwnsPixels)
        std::free(mPixels);
}

// Starts as a sharing copy and then gets its own block, so drawing into the clone leaves the
// source unchanged.
CxBufferWindow* CxBufferWindow::Clone() const {
    auto* copy = new CxBufferWindow(*this);
    copy->mPixels = AllocatePixels(mWidth, mHeight, mBytesPerPixel);
    copy->mOwnsPixels = true;
    if (mPixels && ByteSize() > 0)
        std::memcpy(copy->mPixels, mPixels, size_t(ByteSize()));
    return copy;
}

// The pixels are used in place, so the image must outlive the window. The origin is not touched.
void CxBufferWindow::SetFromImage(const void* image) {
    const auto* bytes = static_cast<const uint8*>(image);
    mWidth = ReadLe16(bytes + 12);
    mHeight = ReadLe16(bytes + 14);
    mBytesPerPixel = 4;
    // Built-in images are constant data; the primitives only ever read from a source window.
    mPixels = const_cast<uint8*>(bytes + kBuiltinImageHeaderSize);
    clip = CxRect(0, 0, float(mWidth), float(mHeight));
}

// The address of the pixels is the key. The wrapper is shared by all callers and stays in the
// list, so no caller may delete it.
CxBufferWindow* CxBufferWindow::ForImage(const void* image) {
    const auto* pixels = static_cast<const uint8*>(image) + kBuiltinImageHeaderSize;
    ImageWrappers& wrappers = Wrappers();
    std::lock_guard guard(wrappers.lock);
    for (CxBufferWindow* window : wrappers.windows) {
        if (window->mPixels == pixels)
            return window;
    }
    auto* window = new CxBufferWindow;
    window->SetFromImage(image);
    wrappers.windows.push_back(window);
    return window;
}

CxRect CxBufferWindow::ClipToRect(CxRect area, uint8** firstPixel, int32* rowSkip) const {
    CxRect clipped;
    ClipToRect(area, clipped, firstPixel, rowSkip);
    return clipped;
}

void CxBufferWindow::ClipToRect(CxRect area, CxRect& clipped, uint8** firstPixel, int32* rowSkip) const {
    // Set first, so that each early return leaves the default rectangle; firstPixel and rowSkip
    // are then not written, and callers must test the rectangle before using them.
    clipped = CxRect();
    // Written with < so that a NaN edge counts as empty.
    if (!(area.left < area.right && area.top < area.bottom) ||
        !(clip.left < clip.right && clip.top < clip.bottom))
        return;
    const float left = std::max({area.left, clip.left, mOrigin.x});
    const float top = std::max({area.top, clip.top, mOrigin.y});
    const float right = std::min({area.right, clip.right, mOrigin.x + float(mWidth)});
    const float bottom = std::min({area.bottom, clip.bottom, mOrigin.y + float(mHeight)});
    if (!(left < right && top < bottom))
        return;

    // Whole pixels, counted from the first pixel of the block. Truncation of the offsets toward zero and
    // the limits keep a fractional origin inside the block too.
    const int32 column = std::clamp(TruncateToInt32(std::floor(left) - mOrigin.x), 0, mWidth);
    const int32 row = std::clamp(TruncateToInt32(std::floor(top) - mOrigin.y), 0, mHeight);
    // Partly covered pixels count in full: from 2.3 to 5.1 the columns are 2 to 5, four in all.
    const int32 columns = std::min(TruncateToInt32(std::ceil(right) - std::floor(left)), mWidth - column);
    const int32 rows = std::min(TruncateToInt32(std::ceil(bottom) - std::floor(top)), mHeight - row);
    if (columns <= 0 || rows <= 0)
        return;

    clipped.left = std::floor(left);
    clipped.top = std::floor(top);
    clipped.right = clipped.left + float(columns);
    clipped.bottom = clipped.top + float(rows);
    if (firstPixel)
        *firstPixel = mPixels + (size_t(row) * size_t(mWidth) + size_t(column)) * size_t(mBytesPerPixel);
    // Counted in pixels, not bytes: 30 columns of a window 100 wide leave 70 to skip.
    if (rowSkip)
        *rowSkip = mWidth - columns;
}

CxRect CxBufferWindow::Bounds() const {
    return CxRect(mOrigin.x, mOrigin.y, mOrigin.x + float(mWidth), mOrigin.y + float(mHeight));
}

// Reads regardless of the clip. A result of 0 can mean a transparent black pixel, a point outside,
// or a window without 32-bit pixels.
uint32 CxBufferWindow::PixelAt(const CxPoint& point) const {
    if (!Bounds().Contains(point) || !mPixels || mBytesPerPixel != 4)
        return 0;
    const int32 column = std::clamp(TruncateToInt32(point.x - mOrigin.x), 0, mWidth - 1);
    const int32 row = std::clamp(TruncateToInt32(point.y - mOrigin.y), 0, mHeight - 1);
    uint32 value;
    std::memcpy(&value, mPixels + (size_t(row) * size_t(mWidth) + size_t(column)) * 4, 4);
    return value;
}

// Keeps each alpha and replaces the colour, so the shape survives in one flat tint. The whole
// block changes, whatever the clip.
void CxBufferWindow::TintHighlight() {
    auto* pixel = reinterpret_cast<uint32*>(mPixels);
    const int32 count = ByteSize() / 4;
    for (int32 i = 0; i < count; ++i)
        pixel[i] = (pixel[i] & 0xFF000000u) | 0x001E96FFu;
}

// The mask drops the lowest alpha bit, which the shift would otherwise push into the red channel:
// 255 becomes 127. Colour bits stay as they are.
void CxBufferWindow::HalveAlpha() {
    auto* pixel = reinterpret_cast<uint32*>(mPixels);
    const int32 count = ByteSize() / 4;
    for (int32 i = 0; i < count; ++i)
        pixel[i] = (pixel[i] & 0x00FFFFFFu) | ((pixel[i] >> 1) & 0x7F000000u);
}
