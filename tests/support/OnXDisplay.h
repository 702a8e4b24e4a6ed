#pragma once
// Switches the process to a private X server for one test, and back to the headless system afterwards.
// putImage presents through XPutImage instead of shared memory.

#include "Platform/NativeWindow.h"
#include "support/XvfbServer.h"

#include <cstdlib>

struct OnXDisplay {
    explicit OnXDisplay(const XvfbServer& server, bool putImage = false) {
        setenv("DISPLAY", server.Display().c_str(), 1);
        unsetenv("VELLATONE_PLATFORM");
        if (putImage)
            setenv("VELLATONE_X11_NO_SHM", "1", 1);
        ResetWindowSystem();
    }
    ~OnXDisplay() {
        unsetenv("VELLATONE_X11_NO_SHM");
        unsetenv("DISPLAY");
        setenv("VELLATONE_PLATFORM", "headless", 1);
        ResetWindowSystem();
    }
    OnXDisplay(const OnXDisplay&) = delete;
    OnXDisplay& operator=(const OnXDisplay&) = delete;
};
