#include "Platform/NativeWindow.h"

#include "Platform/NativeWindowHeadless.h"
#include "Platform/NativeWindowX11.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex gSystemMutex;
bool gChosen = false;
WindowSystemKind gSystem = WindowSystemKind::kNone;

} // namespace

WindowSystemKind CurrentWindowSystem() {
    std::lock_guard guard(gSystemMutex);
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

void ResetWindowSystem() {
    std::lock_guard guard(gSystemMutex);
    gChosen = false;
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

NativeRect ScreenWorkArea() {
    if (CurrentWindowSystem() == WindowSystemKind::kX11)
        return NativeWindowX11::WorkArea();
    return NativeRect{0, 0, 1920, 1080};
}

const char* NoDisplayMessage() {
    return "Vellatone needs an X display: set DISPLAY, or run it under xvfb-run "
           "(VELLATONE_PLATFORM=headless runs it without one).";
}
