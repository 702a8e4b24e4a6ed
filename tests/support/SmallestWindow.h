#pragma once
// Resizes a window to the smallest size its limits allow, as a user dragging its corner as far as it goes
// would, and waits for the layout at that size; the size, when asked for. False when the window has no
// limits or never took the size.

#include "CORVEX/UtilityKit/CxPoint.h"
#include "CORVEX/UtilityKit/CxRect.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/UIDriver.h"

#include <cmath>

inline bool ShrinkToSmallest(UIWindow* window, CxPoint* size = nullptr) {
    float minWidth = 0, minHeight = 0;
    window->GetSizeLimits(&minWidth, nullptr, &minHeight, nullptr);
    if (size != nullptr)
        *size = CxPoint(minWidth, minHeight);
    if (minWidth < 1 || minHeight < 1)
        return false;
    window->ResizeTo(minWidth, minHeight);
    return UIDriver::WaitUntil([&] {
               const CxRect frame = window->Frame();
               return frame.Width() == std::floor(minWidth) && frame.Height() == std::floor(minHeight);
           }) &&
           UIDriver::WaitIdle(window);
}
