/*
 * Chooses once which display system the process uses, then routes window creation, screen geometry
 * and modifier queries to the X11 or the headless backend. The choice is made on the first
 * question, under a mutex, and stays until ResetWindowSystem, which runs the registered hooks
 * while the old choice still stands, then clears it. The key functions at the end are pure
 * translations from X key symbols and share no state with the rest.
 */
#include "Platform/NativeWindow.h"

#include "Platform/NativeWindowHeadless.h"
#include "Platform/NativeWindowX11.h"

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex gSystemMutex;
bool gChosen = false;
WindowSystemKind gSystem = WindowSystemKind::kNone;
std::mutex gHooksMutex;
std::vector<void (*)()> gResetHooks; // guarded by gHooksMutex

} // namespace

WindowSystemKind CurrentWindowSystem() {
    std::lock_guard guard(gSystemMutex);
    // The answer is kept even when it is kNone, so a display that comes up later is noticed only
    // after ResetWindowSystem.
    if (!gChosen) {
        const char* platform = std::getenv("VELLATONE_PLATFORM");
        if (platform != nullptr && std::strcmp(platform, "headless") == 0)
            gSystem = WindowSystemKind::kHeadless;
        else
            gSystem = NativeWindowX11::DisplayReachable() ? WindowSystemKind::kX11 : WindowSystemKind::kNone;
        gChosen = true;
    }
    return gSystem;
}

void AddWindowSystemResetHook(void (*hook)()) {
    std::lock_guard guard(gHooksMutex);
    gResetHooks.push_back(hook);
}

void ResetWindowSystem() {
    std::vector<void (*)()> hooks;
    {
        std::lock_guard guard(gHooksMutex);
        // The hooks run from a copy with gHooksMutex released, so a hook may add another one
        // without deadlock; the new one first runs at the next reset.
        hooks = gResetHooks;
    }
    for (auto* hook : hooks)
        hook();
    // Taken after the hooks, which may themselves ask CurrentWindowSystem, and held until the
    // query connection is closed, so that no thread can choose anew in between.
    std::lock_guard guard(gSystemMutex);
    gChosen = false;
    // Its server may be about to go, and the next display may be another one.
    NativeWindowX11::CloseQueryConnection();
}

std::unique_ptr<NativeWindow> CreateNativeWindow() {
    switch (CurrentWindowSystem()) {
    case WindowSystemKind::kHeadless:
        return std::make_unique<NativeWindowHeadless>();
    case WindowSystemKind::kX11:
        return std::make_unique<NativeWindowX11>();
    case WindowSystemKind::kNone:
        break;
    }
    return nullptr;
}

NativeRect KeptOnScreen(const NativeRect& frame, int32_t screenWidth, int32_t screenHeight) {
    NativeRect kept = frame;
    // The lower bound is applied last, so a frame larger than the screen keeps its top-left corner
    // visible. On a width of 1920, x 1900 with width 100 becomes 1820; width 2000 gives min(x,
    // -80) and so 0.
    kept.x = std::max(std::min(frame.x, screenWidth - frame.width), 0);
    kept.y = std::max(std::min(frame.y, screenHeight - frame.height), 0);
    return kept;
}

NativeRect ScreenWorkArea() {
    if (CurrentWindowSystem() == WindowSystemKind::kX11)
        return NativeWindowX11::WorkArea();
    // This is also the answer for kNone, not only for the headless screen.
    return NativeRect{0, 0, 1920, 1080};
}

NativeRect NativeWindow::ScreenFrame() const {
    return RootWindowFrame();
}

NativeRect RootWindowFrame() {
    if (CurrentWindowSystem() == WindowSystemKind::kX11)
        return NativeWindowX11::RootFrame();
    return NativeRect{0, 0, 1920, 1080};
}

uint32_t QueryModifierKeys() {
    if (CurrentWindowSystem() == WindowSystemKind::kX11)
        return NativeWindowX11::ModifierKeys();
    return NativeWindowHeadless::VirtualModifierKeys();
}

const char* NoDisplayMessage() {
    thread_local std::string message;
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts as not set.
    if (display == nullptr || *display == 0)
        message = "Vellatone needs an X display, and DISPLAY is not set";
    else
        message =
            std::string("Vellatone needs an X display: the display \"") + display + "\" could not be opened";
    message += ". Set DISPLAY, or run it under xvfb-run (VELLATONE_PLATFORM=headless runs it without one).";
    return message.c_str();
}

uint32_t KeyCodeFromKeySym(uint32_t keySym) {
    if (keySym >= 'a' && keySym <= 'z')
        return keySym - 'a' + 'A';
    // The function key symbols are consecutive, so the offset carries over: F5 gives 0x1001 + 4 =
    // 0x1005.
    if (keySym >= XK_F1 && keySym <= XK_F15)
        return 0x1001 + (keySym - XK_F1);
    switch (keySym) {
    case XK_Home:
    case XK_KP_Home:
        return 1;
    case XK_End:
    case XK_KP_End:
        return 4;
    case XK_Insert:
    case XK_KP_Insert:
        return 5;
    case XK_BackSpace:
        return 8;
    case XK_Tab:
    // X reports this symbol for Shift+Tab, which must still count as the Tab key.
    case XK_ISO_Left_Tab:
        return 9;
    case XK_Prior:
    case XK_KP_Prior:
        return 11;
    case XK_Next:
    case XK_KP_Next:
        return 12;
    case XK_Return:
    case XK_KP_Enter:
        return 13;
    case XK_Escape:
        return 27;
    case XK_Left:
    case XK_KP_Left:
        return 28;
    case XK_Right:
    case XK_KP_Right:
        return 29;
    case XK_Up:
    case XK_KP_Up:
        return 30;
    case XK_Down:
    case XK_KP_Down:
        return 31;
    case XK_space:
        return 32;
    case XK_Delete:
    case XK_KP_Delete:
        return 127;
    case XK_KP_Multiply:
        return 42;
    case XK_KP_Add:
        return 43;
    case XK_KP_Subtract:
        return 45;
    case XK_KP_Decimal:
        return 46;
    case XK_KP_Divide:
        return 47;
    case XK_Print:
        return 0x200D;
    case XK_Scroll_Lock:
        return 0x200E;
    case XK_Pause:
        return 0x200F;
    default:
        break;
    }
    // A keypad digit gets the code of the same digit in the main row: keypad 7 gives 55, the
    // character '7'.
    if (keySym >= XK_KP_0 && keySym <= XK_KP_9)
        return '0' + (keySym - XK_KP_0);
    if (keySym > 0x20 && keySym < 0x7F)
        return keySym;
    return 0;
}

// Narrower than KeyCodeFromKeySym: the navigation and function keys give 0 here, while the
// keypad's Enter counts as Return.
uint32_t KeyCharacterFromKeySym(uint32_t keySym) {
    if (keySym >= 'a' && keySym <= 'z')
        return keySym - 'a' + 'A';
    if (keySym >= 0x20 && keySym < 0x7F)
        return keySym;
    switch (keySym) {
    case XK_BackSpace:
        return 8;
    case XK_Tab:
        return 9;
    case XK_Return:
    case XK_KP_Enter:
        return 13;
    case XK_Escape:
        return 27;
    default:
        return 0;
    }
}

bool IsModifierKeySym(uint32_t keySym) {
    switch (keySym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Super_L:
    case XK_Super_R:
    case XK_Menu:
    case XK_Caps_Lock:
    case XK_Num_Lock:
    case XK_Scroll_Lock:
    case XK_ISO_Level3_Shift:
        return true;
    default:
        return false;
    }
}
