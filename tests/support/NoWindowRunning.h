#pragma once
// Tests that count the process's running windows count only their own: the windows of earlier tests in
// the same program are waited for first. A menu keeps up to four of its windows hidden for the next menus
// (the program lets them go at its end), so a menu shown by any earlier test would count for ever; they
// are let go here.

#include "Duolith/Widgets/UIMenuSession.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/WaitFor.h"

inline bool NoWindowRunning() {
    UIMenuSession::ReleaseKeptWindows();
    return WaitFor(
        [] { return UIWindow::RunningWindowThreads() == 0 && NativeWindowHeadless::OpenWindows().empty(); });
}
