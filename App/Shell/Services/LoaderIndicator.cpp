/*
 * Shows loading progress as a small round picture kept over a button. Open builds the bitmap, view
 * and layer under the window's view lock and registers a frame callback; each Tick asks for the
 * current count, has Draw repaint the bitmap and moves the layer to the button. The callback holds
 * a plain pointer to the indicator, so the destructor has to remove it before the object goes.
 * Draw depends only on its arguments and can be used without a window.
 */
#include "App/Shell/Services/LoaderIndicator.h"

#include "App/Browsers/BrowserServices.h"
#include "CORVEX/RenderingKit/CxBufferWindow.h"
#include "Duolith/Widgets/UIImageView.h"
#include "Duolith/Windows/UIAnimation.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kUp = -std::numbers::pi / 2;
constexpr uint32 kLayerFlags = UILayer::kFlagMouseTransparent | UILayer::kFlagPressGoesOn;
constexpr float kRimWidth = 4;
const CxPoint kParked(0, -100);

// The result of fmod keeps the sign of its input, so a negative remainder gets one more turn: -π/2
// becomes 3π/2.
double Wrapped(double angle) {
    angle = std::fmod(angle, kTwoPi);
    return angle < 0 ? angle + kTwoPi : angle;
}

uint32 Channel(uint32 colour, int32 shift, double slope, double distance) {
    // Clamping keeps the result within eight bits, so the channels can be joined with | without
    // spilling into each other. Blue 255 with slope -22 at distance π gives 185.
    const double value = double((colour >> shift) & 0xFF) + slope * distance;
    return uint32(std::clamp(value, 0.0, 255.0)) << shift;
}

// The head's colour darkened and faded by how far (radians, counter-clockwise) the pixel lies behind it.
uint32 SpinnerColour(double behind) {
    return Channel(LoaderIndicator::kFill, 24, -10, behind) |
           Channel(LoaderIndicator::kFill, 16, -10, behind) |
           Channel(LoaderIndicator::kFill, 8, -20, behind) | Channel(LoaderIndicator::kFill, 0, -22, behind);
}

} // namespace

void LoaderIndicator::Draw(CxBufferWindow& bitmap, uint64 elapsed, int32 startCount, int32 lastCount,
                           int32 count) {
    const int32 side = std::min(bitmap.Width(), bitmap.Height());
    if (side <= 0 || bitmap.BytesPerPixel() != 4 || bitmap.Pixels() == nullptr)
        return;
    // Whole-number halving: a side of 21 gives a radius of 10, the same as a side of 20.
    const double r = double(side / 2);
    // One turn every two seconds, the head starting straight up and going clockwise (y grows down).
    const double turn = double(elapsed) * 0.0000005;
    // At 500000 microseconds the turn is 0.25 and the head angle 0, pointing right; at 1000000 it
    // points straight down.
    const double head = Wrapped(kTwoPi * (turn - std::floor(turn)) + kUp);
    const bool spinning = lastCount < startCount || count > lastCount;
    // With start 100, last 300 and count 150 the share is 0.25. If start and last are equal the
    // division yields NaN or an infinity, which becomes 0; a count below the start is clamped to
    // 0.
    double share = double(count - startCount) / double(lastCount - startCount);
    share = std::isfinite(share) ? std::clamp(share, 0.0, 1.0) : 0.0;
    const double outer = r - 1;
    for (int32 y = 0; y < side; ++y) {
        // Rows are stepped by the pitch in bytes, which need not equal the width times four.
        auto* row = reinterpret_cast<uint32*>(bitmap.Pixels() + size_t(y) * size_t(bitmap.RowPitch()));
        for (int32 x = 0; x < side; ++x) {
            // Measured from the pixel's centre, hence the half.
            const double dx = double(x) + 0.5 - r;
            const double dy = double(y) + 0.5 - r;
            const double distance = std::hypot(dx, dy);
            const double angle = Wrapped(std::atan2(dy, dx));
            uint32 colour = 0;
            if (distance > outer)
                colour = 0;
            else if (distance > outer - kRimWidth)
                colour = kRim;
            else if (spinning)
                colour = SpinnerColour(Wrapped(head - angle));
            else
                colour = Wrapped(angle - kUp) < kTwoPi * share ? kFill : kEmpty;
            row[x] = colour;
        }
    }
}

std::unique_ptr<LoaderIndicator> LoaderIndicator::Open(UIWindow* window, const char* button,
                                                       std::function<int32()> count, int32 startCount,
                                                       int32 lastCount) {
    if (window == nullptr || button == nullptr || !window->LockViews())
        return nullptr;
    // The constructor is private, so std::make_unique cannot reach it. Every return from here on
    // has to release the view lock taken above.
    std::unique_ptr<LoaderIndicator> indicator(new LoaderIndicator());
    UIView* anchor = window->FindView(button);
    const CxRect frame = anchor != nullptr ? anchor->Frame() : CxRect();
    const int32 side = std::min(int32(frame.Width()), int32(frame.Height()));
    if (anchor == nullptr || side <= 0) {
        window->UnlockViews();
        return nullptr;
    }
    indicator->mWindow = window;
    indicator->mButton = button;
    indicator->mCount = std::move(count);
    indicator->mStartCount = startCount;
    indicator->mLastCount = lastCount;
    indicator->mBitmap = new CxBufferWindow(CxRect(0, 0, float(side), float(side)), 4);
    // Keeps the layer transparent until the first Tick has drawn.
    std::memset(indicator->mBitmap->Pixels(), 0, size_t(indicator->mBitmap->ByteSize()));
    const CxPoint corner(frame.left, frame.top);
    // The view owns the bitmap, so it goes with the layer.
    indicator->mView = new UIImageView(
        CxRect(corner.x, corner.y, corner.x + float(side), corner.y + float(side)), indicator->mBitmap, true);
    indicator->mLayer = window->AddLayer(indicator->mView, corner, 1.0f, kLayerFlags, 0, false, 1);
    if (indicator->mLayer == nullptr) {
        // No layer took the view over, so it is deleted here, and its bitmap with it.
        delete indicator->mView;
        indicator->mView = nullptr;
        window->UnlockViews();
        return nullptr;
    }
    // The address stays good when the unique_ptr is moved, as the object itself does not move. The
    // animation is added last, once the fields Tick uses are set.
    LoaderIndicator* raw = indicator.get();
    indicator->mAnimation = window->AddAnimation(0, [raw](uint64 elapsed) { return raw->Tick(elapsed); });
    window->UnlockViews();
    return indicator;
}

LoaderIndicator::~LoaderIndicator() {
    // The main window may have closed before the load ended: its layers went with it.
    if (mWindow == nullptr || !BrowserServices::IsLiveWindow(mWindow) || !mWindow->LockViews())
        return;
    // The frames stop before the layer goes, because Tick uses the layer, view and bitmap.
    if (mAnimation != nullptr)
        mWindow->RemoveAnimation(mAnimation);
    if (mLayer != nullptr)
        mWindow->RemoveLayer(mLayer, true);
    mWindow->UnlockViews();
}

bool LoaderIndicator::Tick(uint64 elapsed) {
    Draw(*mBitmap, elapsed, mStartCount, mLastCount, mCount ? mCount() : 0);
    // Looked up by name at each frame, so no pointer to a button that has since gone is kept. Only
    // the position follows the button; the size stays as Open measured it.
    const UIView* anchor = mWindow->FindView(mButton.c_str());
    const bool shown =
        anchor != nullptr && (anchor->Parent() == nullptr || anchor->Parent()->IsShownThroughParents());
    mWindow->MoveLayerTo(mLayer, shown ? CxPoint(anchor->Frame().left, anchor->Frame().top) : kParked);
    mView->Invalidate(1);
    return true;
}
