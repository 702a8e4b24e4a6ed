#include "Duolith/Widgets/UIMenuWindow.h"

#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Widgets/UIMenuView.h"

UIMenuWindow::UIMenuWindow(UIMenu* menu, CxPoint point, UIMenuSession* session)
    : UIWindow(CxRect(point.x, point.y, point.x + menu->WindowWidth(), point.y + menu->WindowHeight()),
               "menu", "", 0, kMenuWindowFlags, 0),
      mSession(session), mView(new UIMenuView(menu)) {
    SetRootView(mView);
}

CxPoint UIMenuWindow::ToScreen(int32_t x, int32_t y) const {
    const CxRect frame = Frame();
    return CxPoint(frame.left + static_cast<float>(x), frame.top + static_cast<float>(y));
}

void UIMenuWindow::NativeKey(uint32_t keySym, uint32_t, bool down, const std::string&) {
    if (down && !IsModifierKeySym(keySym))
        mSession->PostKey(KeyCodeFromKeySym(keySym));
}

void UIMenuWindow::NativeButton(int32_t x, int32_t y, int32_t, bool down, uint32_t) {
    mSession->PostButton(ToScreen(x, y), down);
}

void UIMenuWindow::NativeMotion(int32_t x, int32_t y, uint32_t) {
    mSession->PostMotion(ToScreen(x, y));
}

void UIMenuWindow::NativeWheel(int32_t, int32_t, int32_t, uint32_t) {}

void UIMenuWindow::NativeCloseRequested() {
    mSession->PostKey(kEscapeKey);
}
