#pragma once
// The small round indicator over a top-bar button ("PHR", "RHY") while a custom folder loads: a spinning,
// fading ring while the count to expect is unknown or already passed, else a pie that fills clockwise
// from the top as the library's count climbs from where the load began to the count of the last complete
// load. It lives in a layer of the main window (shown with the composition tab, mask bit 1) and is drawn
// on the window's "anim" thread; its bitmap goes with its layer.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <functional>
#include <memory>
#include <string>

class CxBufferWindow;
struct UIAnimation;
class UILayer;
class UIView;
class UIWindow;

class LoaderIndicator {
public:
    static constexpr uint32 kRim = 0xFF0088DD;
    static constexpr uint32 kFill = 0xFF66BBFF;
    static constexpr uint32 kEmpty = 0xFF444488;

    // One frame into the square bitmap, elapsed microseconds after the indicator opened.
    static void Draw(CxBufferWindow& bitmap, uint64 elapsed, int32 startCount, int32 lastCount, int32 count);

    // Opens the indicator over the window's button of that name, reading the library's count through
    // count at each frame; null when the button or a layer cannot be had.
    static std::unique_ptr<LoaderIndicator> Open(UIWindow* window, const char* button,
                                                 std::function<int32()> count, int32 startCount,
                                                 int32 lastCount);
    // Stops the frames, then closes the layer with its view and bitmap.
    ~LoaderIndicator();
    LoaderIndicator(const LoaderIndicator&) = delete;
    LoaderIndicator& operator=(const LoaderIndicator&) = delete;

    UILayer* Layer() const { return mLayer; }
    // One frame as the "anim" thread runs it (the window's view lock held): draws, keeps the layer on its
    // button (off the window at (0, -100) while the button's row is hidden, or the button is gone) and
    // repaints it.
    bool Tick(uint64 elapsed);

private:
    LoaderIndicator() = default;

    UIWindow* mWindow = nullptr;
    std::string mButton;
    std::function<int32()> mCount;
    int32 mStartCount = 0;
    int32 mLastCount = 0;
    CxBufferWindow* mBitmap = nullptr;
    UIView* mView = nullptr;
    UILayer* mLayer = nullptr;
    UIAnimation* mAnimation = nullptr;
};
