#include "Duolith/Widgets/UIMenuWindow.h"

#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Widgets/UIMenuView.h"
#include "Platform/NativeWindow.h"

#include <cmath>

UIMenuWindow::UIMenuWindow(UIMenuView* view, CxPoint point, UIMenuSession* session)
    : UIWindow(CxRect(point.x, point.y, point.x + view->Frame().Width(), point.y + view->Frame().Height()),
               "menu", "", 0, kMenuWindowFlags, 0),
      mSession(session), mView(view) {
    SetRootView(mView);
}

void UIMenuWindow::Reuse(UIMenuView* view, CxPoint point, UIMenuSession* session) {
    mView = view;
    const float width = view->Frame().Width(), height = view->Frame().Height();
    // One call on the window thread takes the view, places and sizes the window: the caller neither waits
    // for the view lock that thread may hold nor opens a connection to measure the screen, and the thread
    // wakes once rather than for each change.
    OnWindowThread([this, view, point, width, height] {
        SetRootView(view);
        const NativeRect screen = Native() != nullptr ? Native()->ScreenFrame() : RootWindowFrame();
        // Opened anew, the native window would keep itself on the screen; moved, it is kept here.
        const CxPoint place = UIMenuSession::KeepOnScreen(
            point, width, height,
            CxRect(0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)));
        {
            std::lock_guard guard(mPlacedMutex);
            mReused = true;
            mPlaced = CxRect(place.x, place.y, place.x + std::trunc(width), place.y + std::trunc(height));
        }
        ResizeTo(width, height);
        MoveTo(place);
    });
    std::lock_guard guard(mSessionMutex);
    mSession = session;
}

void UIMenuWindow::Detach() {
    std::lock_guard guard(mSessionMutex);
    mSession = nullptr;
}

template <typename Send> void UIMenuWindow::ToSession(Send send) {
    std::lock_guard guard(mSessionMutex);
    if (mSession != nullptr)
        send(*mSession);
}

CxRect UIMenuWindow::Placed() const {
    std::lock_guard guard(mPlacedMutex);
    return mReused ? mPlaced : Frame();
}

CxPoint UIMenuWindow::ToScreen(int32_t x, int32_t y) const {
    const CxRect frame = Placed();
    return CxPoint(frame.left + static_cast<float>(x), frame.top + static_cast<float>(y));
}

void UIMenuWindow::NativeKey(uint32_t keySym, uint32_t, bool down, const std::string&) {
    if (down && !IsModifierKeySym(keySym))
        ToSession([&](UIMenuSession& session) { session.PostKey(KeyCodeFromKeySym(keySym)); });
}

void UIMenuWindow::NativeButton(int32_t x, int32_t y, int32_t, bool down, uint32_t) {
    ToSession([&](UIMenuSession& session) { session.PostButton(ToScreen(x, y), down); });
}

void UIMenuWindow::NativeMotion(int32_t x, int32_t y, uint32_t) {
    ToSession([&](UIMenuSession& session) { session.PostMotion(ToScreen(x, y)); });
}

void UIMenuWindow::NativeWheel(int32_t x, int32_t y, int32_t delta, uint32_t) {
    ToSession([&](UIMenuSession& session) { session.PostWheel(ToScreen(x, y), delta); });
}

void UIMenuWindow::NativeCloseRequested() {
    ToSession([](UIMenuSession& session) { session.PostKey(kEscapeKey); });
}
