#include "Duolith/Widgets/ScreenFrame.h"

#include "Platform/NativeWindow.h"

void GetScreenFrame(CxRect& frame) {
    const NativeRect area = ScreenWorkArea();
    frame = CxRect(static_cast<float>(area.x), static_cast<float>(area.y),
                   static_cast<float>(area.x + area.width), static_cast<float>(area.y + area.height));
}
