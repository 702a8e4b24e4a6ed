/*
 * Reports the root window's size as a rectangle at the origin, whatever position the root has.
 */
#include "Duolith/Widgets/ScreenFrame.h"

#include "Platform/NativeWindow.h"

CxRect GetScreenFrame() {
    const NativeRect root = RootWindowFrame();
    return CxRect(0, 0, static_cast<float>(root.width), static_cast<float>(root.height));
}

void GetScreenFrame(CxRect& frame) {
    frame = GetScreenFrame();
}
