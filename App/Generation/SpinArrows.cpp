#include "App/Generation/SpinArrows.h"

#include "Duolith/HelpTimer.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIViewLock.h"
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

void WheelStep(UIControl& control, int32 arrow, std::atomic<uint32>& serials, uint32 duration,
               const std::function<void(int32)>& setArrow, const std::function<void()>& step) {
    UIWindow* window = control.Window();
    setArrow(arrow);
    if (window != nullptr)
        control.Invalidate(1);
    const uint32 serial = ++serials;
    step();
    if (window == nullptr || !window->ContainsView(&control)) {
        setArrow(0);
        return;
    }
    UIControl* shown = &control;
    ClearWheelArrowLater(window, &control, serials, serial, duration, [shown, setArrow] {
        setArrow(0);
        shown->Invalidate(0);
    });
}

void WheelOverFace(UIControl& control, CxRect face, CxPoint point, float delta, std::atomic<uint32>& serials,
                   const std::function<void(int32)>& setArrow, const std::function<void(bool)>& step) {
    if (delta == 0 || !face.Contains(point))
        return;
    CancelPendingHelp();
    const bool up = delta > 0;
    // The arrow is let go on a deadline of the window's animations: the window thread never waits.
    WheelStep(control, up ? kSpinUpperArrow : kSpinLowerArrow, serials, kSpinWheelArrowTime, setArrow,
              [&step, up] { step(up); });
}

void ReleaseArrow(UIControl& control, const std::atomic<int32>& arrow,
                  const std::function<void(int32)>& setArrow) {
    if (arrow.load() > kSpinNoArrow) {
        setArrow(kSpinNoArrow);
        control.Invalidate(0);
    }
}

void HoldArrow(UIControl& control, CxPoint point, int32 arrow, const std::function<void(int32)>& setArrow,
               const std::function<void()>& step, const std::function<int64()>& nextDelay) {
    UIWindow* window = control.Window();
    setArrow(arrow);
    const auto stepOnce = [&control, &step, &nextDelay, window](CxPoint) -> int64 {
        {
            // The press runs without the view lock, and the window thread paints the value a step changes.
            UIViewLock lock(window);
            step();
            control.Invalidate(0);
        }
        return nextDelay();
    };
    // The press steps once whatever comes after it: a click released before its press was handled
    // still steps; the repeats follow while the button is held.
    const int64 firstDelay = stepOnce(point);
    if (window != nullptr) {
        bool first = true;
        window->TrackMouseRepeat([&first, firstDelay, &stepOnce](CxPoint at) -> int64 {
            if (first) {
                first = false;
                return firstDelay;
            }
            return stepOnce(at);
        });
    }
    setArrow(0);
}
