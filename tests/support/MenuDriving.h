#pragma once
// Driving menu windows in headless tests: finding them, and pointer and key input in their own client
// coordinates (a display with the menu's grab reports everything to the first window the same way).

#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/WaitFor.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace menu_driving {

// Key symbols of the display system.
constexpr uint32 kReturn = 0xFF0D;
constexpr uint32 kEscape = 0xFF1B;
constexpr uint32 kLeft = 0xFF51;
constexpr uint32 kUp = 0xFF52;
constexpr uint32 kRight = 0xFF53;
constexpr uint32 kDown = 0xFF54;

// The menu windows open now, the first opened first. Each stays open until its menu session closes it,
// which only what the test injects makes it do.
inline std::vector<NativeWindowHeadless*> MenuWindows() {
    std::vector<NativeWindowHeadless*> menus;
    UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
        for (UIWindow* window : windows)
            menus.push_back(dynamic_cast<NativeWindowHeadless*>(window->Native()));
    });
    return menus;
}

// The nth menu window once it is shown and presented; null after ten seconds.
inline NativeWindowHeadless* WaitForMenuWindow(size_t index) {
    NativeWindowHeadless* found = nullptr;
    WaitFor([&] {
        UIMenuSession::WithOpenWindows([&](const std::vector<UIWindow*>& windows) {
            if (windows.size() > index) {
                auto* native = dynamic_cast<NativeWindowHeadless*>(windows[index]->Native());
                if (native != nullptr && native->PresentCount() > 0)
                    found = native;
            }
        });
        return found != nullptr;
    });
    return found;
}

// The centre of a row of a menu window, in its client coordinates.
inline std::pair<int32, int32> RowCentre(const UIMenu& menu, int32 row) {
    return {20, static_cast<int32>(menu.RowTop(row) + menu.RowHeight(row) / 2)};
}

// In one call: the press may close the menu, and its native window with it.
inline void Click(NativeWindowHeadless* window, std::pair<int32, int32> at) {
    window->InjectClicks(at.first, at.second, 1, 1, 0);
}

// Only the press: a key that closes the window leaves no window for the release.
inline void Key(NativeWindowHeadless* window, uint32 keySym) {
    window->InjectKey(keySym, 0, true, "");
}

// Presses Escape in the open menu windows until none is left (a failed test may leave one open). The
// keys go in while the windows are held open, since each Escape closes one of them.
inline void CloseMenus() {
    WaitFor([] {
        UIMenuSession::WithOpenWindows([](const std::vector<UIWindow*>& windows) {
            if (windows.empty())
                return;
            if (auto* native = dynamic_cast<NativeWindowHeadless*>(windows.back()->Native()))
                native->InjectKey(kEscape, 0, true, "");
        });
        return UIMenu::OpenMenuWindows() == 0;
    });
}

} // namespace menu_driving
