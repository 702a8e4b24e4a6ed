/*
 * Keeps the one shared services object, built on first use, and looks a possibly stale window
 * pointer up in the window list before calling through it.
 */
#include "App/Browsers/BrowserServices.h"

#include "Duolith/Windows/UIWindow.h"

#include <algorithm>
#include <vector>

BrowserServices& BrowserServices::Get() {
    static BrowserServices services;
    return services;
}

bool BrowserServices::IsLiveWindow(UIWindow* window) {
    if (window == nullptr)
        return false;
    const std::vector<UIWindow*> windows = UIWindow::Windows();
    return std::find(windows.begin(), windows.end(), window) != windows.end() && window->IsValid();
}
