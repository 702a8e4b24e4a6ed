#pragma once
// The window a shown menu (or one of its open submenus) lives in: borderless, placed by the program,
// never focused, with a small back-buffer. It draws a UIMenuView and hands what the display reports
// (moves, presses, releases and keys, in screen coordinates) to the menu session that opened it, which
// decides on its own thread; the window thread never waits for it.

#include "Duolith/Windows/UIWindow.h"

#include <mutex>

class UIMenu;
class UIMenuSession;
class UIMenuView;

class UIMenuWindow : public UIWindow {
public:
    static constexpr uint32 kMenuWindowFlags = kFlagPopup | kFlagSmallBackBuffer;

    // A window showing the menu with its top-left corner at the screen point; not yet shown. The view is
    // made first and handed over: it measures the menu.
    UIMenuWindow(UIMenuView* view, CxPoint point, UIMenuSession* session);

    UIMenuView* MenuView() const { return mView; }

    // A hidden window kept for the next showing takes the new view (deleting the old one), place and
    // session; Show then maps it again, with its native window and threads as they were.
    void Reuse(UIMenuView* view, CxPoint point, UIMenuSession* session);
    // The session is going: input reaching the hidden window from now on goes nowhere.
    void Detach();
    // Where the menu shows on the screen: the frame, or for a reused window the place it was given, which
    // the frame takes only once the display reports the move.
    CxRect Placed() const;

private:
    // Hands the event to the session, unless the window is detached.
    template <typename Send> void ToSession(Send send);

    CxPoint ToScreen(int32_t x, int32_t y) const;
    void NativeKey(uint32_t keySym, uint32_t modifiers, bool down, const std::string& text) override;
    void NativeButton(int32_t x, int32_t y, int32_t button, bool down, uint32_t modifiers) override;
    void NativeMotion(int32_t x, int32_t y, uint32_t modifiers) override;
    void NativeWheel(int32_t x, int32_t y, int32_t delta, uint32_t modifiers) override;
    void NativeCloseRequested() override;

    std::mutex mSessionMutex;
    mutable std::mutex mPlacedMutex;
    bool mReused = false;    // guarded by mPlacedMutex
    CxRect mPlaced;          // guarded by mPlacedMutex
    UIMenuSession* mSession; // guarded by mSessionMutex
    UIMenuView* mView;
};
