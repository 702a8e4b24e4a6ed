#pragma once
// One layer of a window: a view shown over the root tree with its own position, opacity, stacking band,
// mask and flags. Pop-up panels, notices, help pop-ups and drag images live in layers. The window keeps
// the records in one list from the bottom to the top; a record lives from UIWindow::AddLayer until the
// layer closes (UIWindow::RemoveLayer), when the window deletes it.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CxBufferWindow;
class UIView;

class UILayer {
public:
    // Layer flags.
    static constexpr uint32 kFlagResizedWithWindow = 0x1;
    static constexpr uint32 kFlagCloseOnPressInside = 0x2;
    static constexpr uint32 kFlagModal = 0x4;
    static constexpr uint32 kFlagMouseTransparent = 0x8;
    static constexpr uint32 kFlagPressGoesOn = 0x10;
    static constexpr uint32 kFlagDraggedByBackground = 0x20;
    static constexpr uint32 kFlagResizedFromCorner = 0x40;
    static constexpr uint32 kFlagCloseOnPressOutside = 0x80;
    static constexpr uint32 kFlagRaisedOnPress = 0x100;
    static constexpr uint32 kFlagReachesBelow = 0x200;
    static constexpr uint32 kFlagUpperBand = 0x400;
    static constexpr uint32 kFlagTopBand = 0x800;
    static constexpr uint32 kFlagCalloutPanel = 0x1000;

    // Placement bits of UIWindow::AddLayer.
    static constexpr uint32 kPlaceRightEdge = 0x1;
    static constexpr uint32 kPlaceBottomEdge = 0x8;
    static constexpr uint32 kPlaceMayPassBottom = 0x80;
    static constexpr uint32 kPlaceMayPassRight = 0x100;
    static constexpr uint32 kPlaceNegativeX = 0x200;
    static constexpr uint32 kPlaceNegativeY = 0x400;

    // Below this opacity a layer is left out of the hit tests.
    static constexpr float kHitAlpha = 0.2f;

    using CloseCallback = std::function<void(UILayer*)>;
    using CloseFunction = void (*)(void* cookie);

    UILayer();
    ~UILayer();
    UILayer(const UILayer&) = delete;
    UILayer& operator=(const UILayer&) = delete;

    // Opaque enough, not fading out, not transparent to the mouse, and shown under the window's mask.
    bool TakesPartInHitTests(uint32 windowMask) const;
    // Shown under the window's mask (a mask of 0 is always shown).
    bool ShownUnder(uint32 windowMask) const { return mask == 0 || (mask & windowMask) != 0; }
    // The image, made (or grown with room to spare) for a view frame of that size; null when the size
    // is refused.
    CxBufferWindow* ImageFor(float left, float top, int32 width, int32 height);
    int32 ImageCapacity() const { return mImageCapacity; }

    // Not owned: deleted by the close only when the close asks for it.
    UIView* view = nullptr;
    bool relayoutRequested = false;
    UIView* relayoutView = nullptr;
    // Called when the layer closes, the function first.
    CloseCallback closeCallback;
    CloseFunction closeFunction = nullptr;
    void* closeCookie = nullptr;
    float alpha = 1.0f;
    // Target minus start alpha of the fade running or last run; negative while fading out.
    float alphaChange = 0.0f;
    uint32 mask = 0;
    uintptr_t data = 0;
    uint32 flags = 0;
    // Set by a new animation under the animator's lock, cleared by its last step under the view lock.
    std::atomic<bool> animating{false};

private:
    std::unique_ptr<CxBufferWindow> mImage;
    std::vector<uint32> mPixels;
    int32 mImageCapacity = 0;
};
