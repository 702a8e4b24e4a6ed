/*
 * Paints a dashed rectangle straight into a 32-bit bitmap and removes it by putting the covered
 * pixels back. Begin sets the rectangle and where it was grabbed, MoveTo shifts the wanted
 * rectangle, and Draw makes it the drawn one while saving what it covers. Erase repeats Draw's
 * walk to restore those pixels in the same order. Only one set of pixels is saved, so a drawn
 * outline must be erased, on the same bitmap, before the next Draw or Begin.
 */
#include "App/SongEditor/DragOutline.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"

#include <cstdlib>
#include <cstring>

namespace {

enum { kLeft, kTop, kRight, kBottom };

// Steps from one value towards another: +1, -1 or 0.
int32 Towards(int32 from, int32 to) {
    return to > from ? 1 : (to < from ? -1 : 0);
}

} // namespace

DragOutline::DragOutline() : mSaveBuffer(kSaveRoom) {}

void DragOutline::Begin(float left, float top, float right, float bottom, float pointerX, float pointerY) {
    mAnchored = true;
    mDrawnRect[kLeft] = left;
    mDrawnRect[kTop] = top;
    mDrawnRect[kRight] = right;
    mDrawnRect[kBottom] = bottom;
    // The grab offset keeps the outline from jumping to the pointer: grabbed at 130 with its left
    // edge at 100, it keeps 30, so a move to 150 puts the left edge at 120.
    mGrabOffsetX = pointerX - left;
    mGrabOffsetY = pointerY - top;
    mPointerX = pointerX;
    mPointerY = pointerY;
    std::memcpy(mCurrentRect, mDrawnRect, sizeof mCurrentRect);
}

void DragOutline::MoveTo(float pointerX, float pointerY) {
    mPointerX = pointerX;
    mPointerY = pointerY;
    const float left = pointerX - mGrabOffsetX;
    const float top = pointerY - mGrabOffsetY;
    mCurrentRect[kLeft] = left;
    mCurrentRect[kTop] = top;
    // Width and height carry over from the drawn rectangle: 100 to 180 with a new left of 120
    // gives a right of 200.
    mCurrentRect[kRight] = mDrawnRect[kRight] + left - mDrawnRect[kLeft];
    mCurrentRect[kBottom] = mDrawnRect[kBottom] + top - mDrawnRect[kTop];
}

// Visits 2 * (width + height) pixels, always in the same order for the same rectangle, which is
// what lets Erase pair pixels with saved values. A 10 by 5 rectangle gives 30 visits. The right
// and bottom coordinates are themselves visited.
template <typename Visit> void DragOutline::Walk(const float* rect, Visit&& visit) {
    const int32 left = int32(rect[kLeft]), top = int32(rect[kTop]);
    const int32 right = int32(rect[kRight]), bottom = int32(rect[kBottom]);
    // Four edges, each from its corner up to (not into) the next one.
    const int32 corners[5][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}};
    for (int32 edge = 0; edge < 4; ++edge) {
        int32 x = corners[edge][0], y = corners[edge][1];
        const int32 dx = Towards(x, corners[edge + 1][0]), dy = Towards(y, corners[edge + 1][1]);
        const int32 length = std::abs(corners[edge + 1][0] - x) + std::abs(corners[edge + 1][1] - y);
        for (int32 i = 0; i < length; ++i, x += dx, y += dy)
            visit(x, y);
    }
}

void DragOutline::Draw(const CxBufferWindow& bitmap) {
    if (!mVisible)
        return;
    mDrawn = true;
    mSaveCursor = 0;
    mDrawnPhase = mPhase;
    mPixelCounter = uint32(mPhase);
    std::memcpy(mDrawnRect, mCurrentRect, sizeof mDrawnRect);
    // An outline that is not wholly inside the bitmap is left out, not clipped, because the walk
    // below writes without checking each pixel. Clearing mDrawn makes the next Erase do nothing.
    if (mDrawnRect[kLeft] < 0 || mDrawnRect[kTop] < 0 || mDrawnRect[kRight] >= float(bitmap.Width()) ||
        mDrawnRect[kBottom] >= float(bitmap.Height()) || mDrawnRect[kRight] < 0 || mDrawnRect[kBottom] < 0 ||
        mDrawnRect[kLeft] >= float(bitmap.Width()) || mDrawnRect[kTop] >= float(bitmap.Height()) ||
        bitmap.BytesPerPixel() != 4 || bitmap.Pixels() == nullptr) {
        mDrawn = false;
        return;
    }
    // Every second pair of visits is painted: room for half the walk and the pair it may start on.
    const size_t walk = 2 * (size_t(std::abs(int32(mDrawnRect[kRight]) - int32(mDrawnRect[kLeft]))) +
                             size_t(std::abs(int32(mDrawnRect[kBottom]) - int32(mDrawnRect[kTop]))));
    // The room must be there before the walk, which stores without a check. For 30 visits starting
    // at phase 2, 16 pixels are painted and 17 entries are reserved.
    if (mSaveBuffer.size() < walk / 2 + 2)
        mSaveBuffer.resize(walk / 2 + 2);
    uint32* pixels = reinterpret_cast<uint32*>(bitmap.Pixels());
    const int32 width = bitmap.Width();
    Walk(mDrawnRect, [&](int32 x, int32 y) {
        // Counts ending in binary 10 or 11 are painted and the next two are not, giving dashes two
        // pixels long. The starting phase shifts them along the edge.
        if ((mPixelCounter & 2) != 0) {
            uint32& pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
            mSaveBuffer[mSaveCursor++] = pixel;
            pixel = kColor;
        }
        ++mPixelCounter;
    });
}

void DragOutline::Erase(const CxBufferWindow& bitmap) {
    if (!mDrawn)
        return;
    // Cleared before the bitmap is checked, so the saved pixels are given up even when they cannot
    // be put back.
    mDrawn = false;
    if (bitmap.BytesPerPixel() != 4 || bitmap.Pixels() == nullptr)
        return;
    uint32* pixels = reinterpret_cast<uint32*>(bitmap.Pixels());
    const int32 width = bitmap.Width(), height = bitmap.Height();
    const size_t saved = mSaveCursor;
    mSaveCursor = 0;
    // Starts from the phase used by Draw, since mPhase may have moved on and would then select
    // other pixels.
    mPixelCounter = uint32(mDrawnPhase);
    Walk(mDrawnRect, [&](int32 x, int32 y) {
        if ((mPixelCounter & 2) != 0 && mSaveCursor < saved && x < width && y < height)
            pixels[size_t(y) * size_t(width) + size_t(x)] = mSaveBuffer[mSaveCursor++];
        ++mPixelCounter;
    });
}
