#include "App/MusicControls/SpinArrows.h"

#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIWindow.h"

CxRect FaceRectInWindow(const UIControl& control) {
    float x = 0, y = 0, width = 0, height = 0;
    control.GetFaceRect(&x, &y, &width, &height);
    const CxRect frame = control.Frame();
    return CxRect(frame.left + x, frame.top + y, frame.left + x + width, frame.top + y + height);
}

void ClearWheelArrowLater(UIWindow* window, const UIView* view, const std::atomic<uint32>& serials,
                          uint32 serial, uint32 duration, std::function<void()> clear) {
    // The view is found again through the window: it may be gone by then, and its counter with it.
    window->AddAnimation(duration, [window, view, &serials, serial, duration, clear](uint64 elapsed) {
        if (elapsed < duration)
            return true;
        if (window->ContainsView(view) && serials.load() == serial)
            clear();
        return false;
    });
}
