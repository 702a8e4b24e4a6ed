// What a person sees of the program's main window on a real X server: it maps with its title and icon,
// looks as its golden, and the program ends cleanly when the window is closed.
#include "App/Shell/VARNEditor.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/Screenshots.h"
#include "support/ToolOutput.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

std::string Property(const std::string& display, unsigned long window, const char* name) {
    return ToolOutput("xprop -display " + display + " -id " + std::to_string(window) + " " + name +
                      " 2>/dev/null");
}

TEST(MainWindowScreenTest, TheWindowMapsWithTitleAndIconAndEndsOnTheCloseRequest) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0 || access("/usr/bin/xprop", X_OK) != 0)
        GTEST_SKIP() << "xwd or xprop is not installed (x11-apps, x11-utils)";
    OnXDisplay x(server);
    // A run after an earlier one of this version: no welcome notice fades over the picture.
    ProgramHarness program(
        [](CxSettings& store) {
            store.SetInt32("firsttimeV2", 0);
            store.SetString("lastver", "3.64");
            // A small frame keeps the golden small, at a size the pages fit.
            store.ReplaceRect("win", CxRect(100, 100, 900, 600));
        },
        false);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    const unsigned long id = native->WindowId();
    const std::string& display = server.Display();
    ASSERT_TRUE(WaitFor([&] {
        return ToolOutput("xwininfo -display " + display + " -id " + std::to_string(id)).find("IsViewable") !=
               std::string::npos;
    }));
    const std::string title = "\"(Unsaved) - Vellatone Music Prototyping v3.64 (x64) - Untitled\"";
    EXPECT_TRUE(WaitFor([&] {
        return Property(display, id, "_NET_WM_NAME").find(title) != std::string::npos;
    })) << Property(display, id, "_NET_WM_NAME");
    // The icon property starts with its width and height.
    EXPECT_NE(Property(display, id, "_NET_WM_ICON").find("Icon (64 x 64)"), std::string::npos)
        << Property(display, id, "_NET_WM_ICON").substr(0, 200);

    ASSERT_TRUE(window->UpdateNow());
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(
        WaitFor([&] { return TakeScreenshot(server.Display(), id, scratch.Path() + "/shot.xwd", shot); }));
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 500);
    EXPECT_EQ("", CompareWithGolden("main-window", shot));

    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(id));
    ASSERT_TRUE(program.WaitEnded());
    EXPECT_EQ(program.Status(), 0);
}

} // namespace
