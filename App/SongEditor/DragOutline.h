#pragma once
// A moving dashed rectangle painted straight into a window's back-buffer while phrases are dragged, and
// taken away again by putting back exactly the pixels it covered. Nothing else is repainted for it.
//
// Order of use in a drag: Begin, SetVisible(true), Draw; per frame Erase, AdvancePhase, MoveTo, Draw; at
// the end Erase. Erase must see the same bitmap as the Draw before it. Edges are inclusive: the outline
// passes through (left, top) and (right, bottom). Only 4-byte pixels are painted.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <vector>

class CxBufferWindow;

class DragOutline {
public:
    static constexpr uint32 kColor = 0xFF000000;
    // Room saved for at first; a longer outline grows it before painting.
    static constexpr size_t kSaveRoom = 4000;

    DragOutline();

    void SetVisible(bool visible) { mVisible = visible; }
    // Anchors the outline at a rectangle; the pointer keeps its place relative to it from now on.
    void Begin(float left, float top, float right, float bottom, float pointerX, float pointerY);
    void MoveTo(float pointerX, float pointerY);
    // Paints the outline where MoveTo put it; nothing at all when it would leave the bitmap.
    void Draw(const CxBufferWindow& bitmap);
    // Restores the pixels of the last Draw that painted.
    void Erase(const CxBufferWindow& bitmap);
    void AdvancePhase() { ++mPhase; }

    bool Drawn() const { return mDrawn; }
    // The rectangle of the last Draw (the Begin rectangle until then): left, top, right, bottom.
    const float* DrawnRect() const { return mDrawnRect; }
    size_t SavedPixels() const { return mSaveCursor; }

private:
    // Calls visit(pixel) for every pixel of the rectangle's outline in walking order.
    template <typename Visit> static void Walk(const float* rect, Visit&& visit);

    bool mVisible = false;
    bool mDrawn = false;
    bool mAnchored = false;
    float mGrabOffsetX = 0, mGrabOffsetY = 0;
    float mPointerX = 0, mPointerY = 0;
    float mDrawnRect[4] = {};
    float mCurrentRect[4] = {};
    int32 mDrawnPhase = 0;
    int32 mPhase = 0;
    uint32 mPixelCounter = 0;
    size_t mSaveCursor = 0;
    std::vector<uint32> mSaveBuffer;
};
