#include "Duolith/Windows/UILayer.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/UtilityKit/CxRect.h"

namespace {

// The image grows with this much room on each side, so small growth needs no new one.
constexpr int32 kImageRoom = 10;
// Larger layer views are not rendered.
constexpr int32 kMaxImageSide = 16384;

} // namespace

UILayer::UILayer() = default;

UILayer::~UILayer() = default;

bool UILayer::TakesPartInHitTests(uint32 windowMask) const {
    return alpha >= kHitAlpha && alphaChange >= 0 && !(flags & kFlagMouseTransparent) &&
           ShownUnder(windowMask);
}

CxBufferWindow* UILayer::ImageFor(float left, float top, int32 width, int32 height) {
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
        return nullptr;
    const int64 needed = int64(width) * int64(height);
    if (needed > mImageCapacity) {
        const int64 room = int64(width + kImageRoom) * int64(height + kImageRoom);
        mPixels.assign(static_cast<size_t>(room), 0);
        mImageCapacity = static_cast<int32>(room);
    }
    const CxRect frame(left, top, left + float(width), top + float(height));
    mImage = std::make_unique<CxBufferWindow>(frame, 4, mPixels.data());
    return mImage.get();
}
