// What a person sees of the "Locations" page on a real X server: the three folder rows with their Browse
// buttons, the conversion button, the empty "Group:" field, the set "Convert To Relative Notes" and the
// companion's program.
#include "App/Settings/LocationsPage.h"

#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/BuiltinFaces.h"
#include "support/OnXDisplay.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <utility>

namespace {

using LocationsPageScreen = BuiltinFacesTest;

TEST_F(LocationsPageScreen, TheFolderRowsAndTheConversionRowLookAsTheirGolden) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    ASSERT_GT(faces, 0);
    OnXDisplay x(server);
    TempFolder folder;

    LocationsPageHost host;
    host.folder = [](int32 library) -> std::string {
        static const char* const folders[] = {"/home/musician/Documents/VellatoneV3/CustomPhrases",
                                              "/home/musician/Documents/VellatoneV3/CustomRhythms",
                                              "/home/musician/Documents/VellatoneV3/TrackTemplates"};
        return folders[library];
    };
    auto* page = new LocationsPage(std::move(host));
    auto* window = new UIWindow(CxRect(40, 30, 680, 510), "locations", "Locations", 1, 0, 0);
    struct Ending {
        UIWindow*& window;
        ~Ending() {
            if (window != nullptr)
                window->Quit();
        }
    } ending{window};
    // As in its tab: the page is laid out to the space it is given.
    window->ReplaceRootView(page);
    window->Show();
    window->ResizeTo(640, 480);
    ASSERT_TRUE(WaitFor([&] { return window->Native() && window->Native()->ClientFrame().width == 640; }));
    window->InvalidateAll();
    ASSERT_TRUE(window->UpdateNow());

    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    const std::string file = folder.Path() + "/shot.xwd";
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] { return TakeScreenshot(server.Display(), native->WindowId(), file, shot); }));
    EXPECT_EQ(640, shot.width);
    EXPECT_EQ(480, shot.height);
    EXPECT_EQ("", CompareWithGolden("locations-page", shot));

    window->Quit();
    window = nullptr;
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

} // namespace
