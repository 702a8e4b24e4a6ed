#pragma once
// What the controls with spin arrows (a value stepped by two arrows at the face's right end and by the
// wheel) share: the face in window coordinates, and the wheel's pressed arrow cleared on a deadline of the
// window's animation thread, so the window thread never waits for it.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>

class UIControl;
class UIView;
class UIWindow;

// The arrows, as every spin control numbers them, and how long the wheel shows its arrow pressed (us).
constexpr int32 kSpinNoArrow = 0;
constexpr int32 kSpinUpperArrow = 1;
constexpr int32 kSpinLowerArrow = 2;
constexpr uint32 kSpinWheelArrowTime = 50000;

CxRect FaceRectInWindow(const UIControl& control);
// Once the duration is up, clear runs under the view lock, when the view is still in the window and no
// wheel step came after the one counted as serial (serials counts the view's steps).
void ClearWheelArrowLater(UIWindow* window, const UIView* view, const std::atomic<uint32>& serials,
                          uint32 serial, uint32 duration, std::function<void()> clear);

// A wheel event on a spin control: the arrow shows pressed, the step runs (it notifies too), and the arrow
// is let go on the deadline (at once when the control is in no window).
void WheelStep(UIControl& control, int32 arrow, std::atomic<uint32>& serials, uint32 duration,
               const std::function<void(int32)>& setArrow, const std::function<void()>& step);
// A wheel turn at the point over the control's face (window coordinates): a turn off the face, or none, does
// nothing; otherwise the pending help goes and the arrow of the turn's way steps as WheelStep does, step
// told whether the turn was up.
void WheelOverFace(UIControl& control, CxRect face, CxPoint point, float delta, std::atomic<uint32>& serials,
                   const std::function<void(int32)>& setArrow, const std::function<void(bool)>& step);
// The button let go: an arrow still shown pressed is let go and redrawn. A press handler returns true.
void ReleaseArrow(UIControl& control, const std::atomic<int32>& arrow,
                  const std::function<void(int32)>& setArrow);
// A held arrow: it shows pressed while the step repeats (once when the control is in no window), each step
// redrawn, nextDelay giving the wait after each step in microseconds; afterwards the arrow is let go.
void HoldArrow(UIControl& control, CxPoint point, int32 arrow, const std::function<void(int32)>& setArrow,
               const std::function<void()>& step, const std::function<int64()>& nextDelay);
