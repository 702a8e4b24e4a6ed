#include "Duolith/Widgets/UIImageView.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32 kImageViewFlags = 0x3C0040;
constexpr uint32 kMinWidthFollowsPreferred = 0x40000;
constexpr uint32 kMinHeightFollowsPreferred = 0x80000;
constexpr uint32 kMaxWidthFollowsPreferred = 0x100000;
constexpr uint32 kMaxHeightFollowsPreferred = 0x200000;

} // namespace

UIImageView::UIImageView(const CxRect& frame, const char* name, const uint32* sourcePixels, int32 sourceWidth,
                         int32 sourceHeight, int32, CxPoint origin, const CxRect& source, int32, int32, int32,
                         int32)
    : UIView(frame, name, kImageViewFlags, 1, 6000, 1, 6000, 0, 0), mOrigin(origin), mWidth(frame.Width()),
      mHeight(frame.Height()) {
    if (sourcePixels == nullptr || sourceWidth < 1 || sourceHeight < 1 || sourceWidth > kMaxSide ||
        sourceHeight > kMaxSide)
        return;
    int32 left = 0, top = 0, right = sourceWidth, bottom = sourceHeight;
    if (source.IsValid() && source.Width() > 0 && source.Height() > 0) {
        left = std::clamp(int32(std::floor(source.left)), 0, sourceWidth);
        top = std::clamp(int32(std::floor(source.top)), 0, sourceHeight);
        right = std::clamp(int32(std::ceil(source.right)), left, sourceWidth);
        bottom = std::clamp(int32(std::ceil(source.bottom)), top, sourceHeight);
    }
    mBitmapWidth = right - left;
    mBitmapHeight = bottom - top;
    mPixels.resize(size_t(mBitmapWidth) * size_t(mBitmapHeight));
    for (int32 y = 0; y < mBitmapHeight; ++y) {
        const uint32* row = sourcePixels + size_t(top + y) * size_t(sourceWidth) + size_t(left);
        std::copy(row, row + mBitmapWidth, mPixels.begin() + size_t(y) * size_t(mBitmapWidth));
    }
}

void UIImageView::UpdatePreferredSize() {
    preferredWidth = mWidth;
    preferredHeight = mHeight;
    const uint32 viewFlags = Flags();
    if (viewFlags & kMinWidthFollowsPreferred)
        minWidth = mWidth;
    if (viewFlags & kMinHeightFollowsPreferred)
        minHeight = mHeight;
    if (viewFlags & kMaxWidthFollowsPreferred)
        maxWidth = mWidth;
    if (viewFlags & kMaxHeightFollowsPreferred)
        maxHeight = mHeight;
    ApplySizeRules();
}
