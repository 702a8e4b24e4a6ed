/*
 * Shows a 32-bit picture, keeping the bitmap it was given (mSource) apart from the one it draws
 * (mDisplay). The constructors all go through SetBitmap, which checks the bitmap, settles who owns
 * it and builds mDisplay at the wanted size; Draw then only places and blits it. A window's views
 * are locked while the two bitmaps are exchanged. Without an accepted bitmap mDisplay stays null,
 * and drawing and the getters treat that as an empty picture.
 */
#include "Duolith/Widgets/UIImageView.h"

#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "CORVEX/RenderingKit/Fills.h"
#include "CORVEX/RenderingKit/ScaleBlit.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32 kInitialViewFlags = 0x48;
// Holds all four follows-preferred bits below (together 0x3C0000), so the minimum and maximum
// sizes start out tied to the preferred size.
constexpr uint32 kImageViewFlags = 0x3C0040;
constexpr uint32 kMinWidthFollowsPreferred = 0x40000;
constexpr uint32 kMinHeightFollowsPreferred = 0x80000;
constexpr uint32 kMaxWidthFollowsPreferred = 0x100000;
constexpr uint32 kMaxHeightFollowsPreferred = 0x200000;

// The requested width and height are checked only against the upper limit, because zero or less
// means the bitmap's own size. Four bytes per pixel are required since the pixels are copied and
// read as uint32.
bool Acceptable(const CxBufferWindow* bitmap, int32 width, int32 height) {
    return bitmap != nullptr && bitmap->BytesPerPixel() == 4 && bitmap->Pixels() != nullptr &&
           bitmap->Width() >= 1 && bitmap->Height() >= 1 && bitmap->Width() <= UIImageView::kMaxSide &&
           bitmap->Height() <= UIImageView::kMaxSide && width <= UIImageView::kMaxSide &&
           height <= UIImageView::kMaxSide;
}

// An owned copy of the part of the pixels, for the constructor of copied pixels.
CxBufferWindow* CopyPixels(const uint32* pixels, int32 width, int32 height, const CxRect& source) {
    if (pixels == nullptr || width < 1 || height < 1 || width > UIImageView::kMaxSide ||
        height > UIImageView::kMaxSide)
        return nullptr;
    int32 left = 0, top = 0, right = width, bottom = height;
    // An invalid or empty source rectangle selects the whole picture.
    if (source.IsValid() && source.Width() > 0 && source.Height() > 0) {
        // Rounding outwards keeps partly covered pixels: 1.5 to 3.2 in a row of 10 gives left 1
        // and right 4, three pixels. A rectangle wholly to the right ends with left and right both
        // 10, and the check below returns null.
        left = std::clamp(int32(std::floor(source.left)), 0, width);
        top = std::clamp(int32(std::floor(source.top)), 0, height);
        right = std::clamp(int32(std::ceil(source.right)), left, width);
        bottom = std::clamp(int32(std::ceil(source.bottom)), top, height);
    }
    if (right <= left || bottom <= top)
        return nullptr;
    auto* copy = new CxBufferWindow(CxRect(0, 0, float(right - left), float(bottom - top)), 4);
    auto* rows = reinterpret_cast<uint32*>(copy->Pixels());
    // Both sides are packed rows of different lengths: with width 10, left 1 and right 4, row 2 is
    // read from index 21, three pixels long.
    for (int32 y = top; y < bottom; ++y)
        std::memcpy(rows + size_t(y - top) * size_t(right - left),
                    pixels + size_t(y) * size_t(width) + size_t(left), size_t(right - left) * sizeof(uint32));
    return copy;
}

} // namespace

UIImageView::UIImageView(const CxRect& frame, const char* name, CxBufferWindow* bitmap, bool owned,
                         CxPoint origin, const CxRect& rectangle, int32 width, int32 height)
    : UIView(frame, name, kInitialViewFlags, 1, 6000, 1, 6000, 0, 0), mWidth(frame.Width()),
      mHeight(frame.Height()) {
    SetFlags(kImageViewFlags);
    SetBitmap(bitmap, owned, origin, rectangle, width, height);
}

UIImageView::UIImageView(const CxRect& frame, CxBufferWindow* bitmap, bool owned)
    : UIView(frame, nullptr, kInitialViewFlags, 1, 6000, 1, 6000, 0, 0), mCopyDrawing(true),
      mWidth(frame.Width()), mHeight(frame.Height()) {
    SetFlags(kImageViewFlags);
    SetBitmap(bitmap, owned, CxPoint(0, 0), CxRect(), 0, 0);
}

UIImageView::UIImageView(const CxRect& frame, const char* name, const uint32* pixels, int32 width,
                         int32 height, int32 copyMode, CxPoint origin, const CxRect& source, int32, int32,
                         int32, int32)
    : UIView(frame, name, kInitialViewFlags, 1, 6000, 1, 6000, 0, 0), mOrigin(origin),
      mCopyDrawing(copyMode == 1), mWidth(frame.Width()), mHeight(frame.Height()) {
    SetFlags(kImageViewFlags);
    // The view owns this copy, so the caller's array is not needed after construction. Without a
    // copy the view starts with no picture.
    if (CxBufferWindow* copy = CopyPixels(pixels, width, height, source))
        SetBitmap(copy, true, origin, CxRect(), 0, 0);
}

UIImageView::~UIImageView() {
    FreeBitmaps();
}

// The display bitmap goes first because it may have been made over the source's pixels.
void UIImageView::FreeBitmaps() {
    delete mDisplay;
    mDisplay = nullptr;
    if (mOwnsSource)
        delete mSource;
    mSource = nullptr;
    mOwnsSource = false;
}

bool UIImageView::SetBitmap(CxBufferWindow* bitmap, bool owned, CxPoint origin, const CxRect&, int32 width,
                            int32 height) {
    UIWindow* window = Window();
    const bool acceptable = Acceptable(bitmap, width, height);
    // The lock is tried only for an acceptable bitmap, so a refusal never leaves the views locked.
    // A refused bitmap that is already mSource is not deleted, as the view still uses it.
    if (!acceptable || (window != nullptr && !window->LockViews())) {
        // Refused: the old bitmap stays, and one handed over is not kept.
        if (owned && bitmap != mSource)
            delete bitmap;
        return false;
    }
    // Passing the current source again, for example with another size, rebuilds only the display
    // bitmap.
    const bool sameSource = bitmap == mSource;
    delete mDisplay;
    mDisplay = nullptr;
    if (mOwnsSource && !sameSource)
        delete mSource;
    mSource = bitmap;
    mOwnsSource = owned;

    const int32 sourceWidth = bitmap->Width(), sourceHeight = bitmap->Height();
    // Each side falls back on its own: a 64 by 32 source with width 128 and height 0 is shown at
    // 128 by 32, and counts as scaled.
    const int32 displayWidth = width > 0 ? width : sourceWidth;
    const int32 displayHeight = height >= 1 ? height : sourceHeight;
    const CxRect frame(0, 0, float(displayWidth), float(displayHeight));
    const bool scaled = (width > 0 && width != sourceWidth) || (height > 0 && height != sourceHeight);
    if (scaled) {
        mDisplay = new CxBufferWindow(frame, 4);
        ScaleBlit(bitmap->Pixels(), bitmap->RowPitch(), sourceWidth, sourceHeight, mDisplay->Pixels(),
                  mDisplay->RowPitch(), displayWidth, displayHeight);
    } else if (!owned) {
        // A bitmap the owner keeps may change or go: the view draws its own copy.
        mDisplay = new CxBufferWindow(frame, 4);
        // Copied row by row because the two bitmaps may have different pitches.
        for (int32 y = 0; y < sourceHeight; ++y)
            std::memcpy(mDisplay->Pixels() + size_t(y) * size_t(mDisplay->RowPitch()),
                        bitmap->Pixels() + size_t(y) * size_t(bitmap->RowPitch()), size_t(sourceWidth) * 4);
    } else {
        // No rows are copied here: the display bitmap gets the source's pixel pointer, so the
        // source must outlive it.
        mDisplay = new CxBufferWindow(frame, 4, bitmap->Pixels());
    }
    mOrigin = origin;
    if (window != nullptr)
        window->UnlockViews();
    Invalidate(0);
    return true;
}

void UIImageView::Draw(CxBufferWindow& target, CxRect) {
    if (mDisplay == nullptr)
        return;
    const CxRect bounds = Bounds();
    // Shown smaller than its picture, the view scrolls over it by whole pixels.
    const CxPoint scroll = ScrollOffset();
    // Position and scroll are rounded separately to whole pixels, an exact half going down: 10.5
    // becomes 10. With a position of 10.4 and a scroll of 3.6, left is 10 - 4 = 6.
    const float left = std::floor(bounds.left + mOrigin.x + 0.499f) - std::floor(scroll.x + 0.499f);
    const float top = std::floor(bounds.top + mOrigin.y + 0.499f) - std::floor(scroll.y + 0.499f);
    mDisplay->clip = mDisplay->Bounds();
    DrawBitmap(target, *mDisplay,
               CxRect(left, top, left + float(mDisplay->Width()), top + float(mDisplay->Height())),
               mCopyDrawing ? 0 : kBitmapBlend);
}

void UIImageView::UpdatePreferredSize() {
    // The size comes from mWidth and mHeight, which the constructors take from the frame, so
    // SetBitmap with a larger picture does not enlarge the view.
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
    SetDataRect(CxRect(0, 0, mWidth, mHeight), 1, 1);
    ApplySizeRules();
}

int32 UIImageView::BitmapWidth() const {
    return mDisplay != nullptr ? mDisplay->Width() : 0;
}

int32 UIImageView::BitmapHeight() const {
    return mDisplay != nullptr ? mDisplay->Height() : 0;
}

std::vector<uint32> UIImageView::Pixels() const {
    if (mDisplay == nullptr)
        return {};
    // Returns a copy of the picture as drawn, after any scaling, read as packed rows of the
    // display width.
    const auto* first = reinterpret_cast<const uint32*>(mDisplay->Pixels());
    return std::vector<uint32>(first, first + size_t(mDisplay->Width()) * size_t(mDisplay->Height()));
}

bool UIImageView::OwnsDisplayPixels() const {
    return mDisplay != nullptr && mDisplay->OwnsPixels();
}
