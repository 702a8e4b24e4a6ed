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
    : UIView(frame, name, kImageViewFlags, 1, 6000, 1, 6000, 0, 0), origin(origin), width(frame.Width()),
      height(frame.Height()) {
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
    bitmapWidth = right - left;
    bitmapHeight = bottom - top;
    pixels.resize(size_t(bitmapWidth) * size_t(bitmapHeight));
    for (int32 y = 0; y < bitmapHeight; ++y) {
        const uint32* row = sourcePixels + size_t(top + y) * size_t(sourceWidth) + size_t(left);
        std::copy(row, row + bitmapWidth, pixels.begin() + size_t(y) * size_t(bitmapWidth));
    }
}

void UIImageView::UpdatePreferredSize() {
    preferredWidth = width;
    preferredHeight = height;
    const uint32 viewFlags = Flags();
    if (viewFlags & kMinWidthFollowsPreferred)
        minWidth = width;
    if (viewFlags & kMinHeightFollowsPreferred)
        minHeight = height;
    if (viewFlags & kMaxWidthFollowsPreferred)
        maxWidth = width;
    if (viewFlags & kMaxHeightFollowsPreferred)
        maxHeight = height;
    ApplySizeRules();
}
