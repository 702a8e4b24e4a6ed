#pragma once
// The real program on a private X server, started quietly (no welcome or update notice) with its window
// at the frame the test gives, for the pictures a person sees. SkipReason says why a machine cannot run
// it (no Xvfb, no xwd); the test skips then and starts nothing. Prepare, when given, sets what else the
// test needs in the settings store before the program reads it. LayersSettled says when the window's
// layers have ended their fades.

#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

// Every layer of the window has ended its fade: a picture taken now shows the layers as they stay.
inline bool LayersSettled(UIWindow* window) {
    for (int32 i = 0; i < window->CountLayers(); ++i)
        if (window->IsLayerAnimating(window->LayerAt(i)))
            return false;
    return true;
}

class ScreenProgram {
public:
    explicit ScreenProgram(CxRect frame, std::function<void(CxSettings&)> prepare = nullptr) {
        if (server.Display().empty()) {
            mSkip = "Xvfb is not available";
            return;
        }
        if (access("/usr/bin/xwd", X_OK) != 0) {
            mSkip = "xwd is not installed (x11-apps)";
            return;
        }
        mDisplay = std::make_unique<OnXDisplay>(server);
        program = std::make_unique<ProgramHarness>(
            [frame, prepare](CxSettings& store) {
                store.SetInt32("firsttimeV2", 0);
                store.SetString("lastver", "3.64");
                store.ReplaceRect("win", frame);
                if (prepare)
                    prepare(store);
            },
            false);
    }
    ~ScreenProgram() { program.reset(); }
    ScreenProgram(const ScreenProgram&) = delete;
    ScreenProgram& operator=(const ScreenProgram&) = delete;

    const std::string& SkipReason() const { return mSkip; }
    // Starts the program and waits for its pages; its window, or null (also when the window is not one
    // on the X server).
    UIWindow* Start() {
        UIWindow* window = program->Start();
        return window != nullptr && program->WaitStarted() &&
                       dynamic_cast<NativeWindowX11*>(window->Native()) != nullptr
                   ? window
                   : nullptr;
    }

    // Closes the window as the window manager's close button does and waits for the program's end;
    // false when it did not end.
    bool Close(UIWindow* window) {
        auto* native = window != nullptr ? dynamic_cast<NativeWindowX11*>(window->Native()) : nullptr;
        return native != nullptr && NativeWindowX11::SendCloseRequest(native->WindowId()) &&
               program->WaitEnded();
    }

    // The window as the server shows it once it has painted what it holds; false when no picture
    // could be taken.
    bool Shoot(UIWindow* window, Screenshot& shot) {
        auto* native = window != nullptr ? dynamic_cast<NativeWindowX11*>(window->Native()) : nullptr;
        if (native == nullptr || !window->UpdateNow())
            return false;
        TempFolder scratch;
        return WaitFor([&] {
            return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
        });
    }

    XvfbServer server;
    std::unique_ptr<ProgramHarness> program;

private:
    std::string mSkip;
    std::unique_ptr<OnXDisplay> mDisplay;
};
