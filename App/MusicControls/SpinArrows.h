#pragma once
// What the controls with spin arrows (a value stepped by two arrows at the face's right end and by the
// wheel) share: the face in window coordinates, and the wheel's pressed arrow cleared on a deadline of the
// window's animation thread, so the window thread never waits for it.

#include "CORVEX/UtilityKit/CxRect.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>

class UIControl;
class UIView;
class UIWindow;

CxRect FaceRectInWindow(const UIControl& control);
// Once the duration is up, clear runs under the view lock, when the view is still in the window and no
// wheel step came after the one counted as serial (serials counts the view's steps).
void ClearWheelArrowLater(UIWindow* window, const UIView* view, const std::atomic<uint32>& serials,
                          uint32 serial, uint32 duration, std::function<void()> clear);
