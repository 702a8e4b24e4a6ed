// What a person sees of the "Support" tab on a real X server, after a check found a newer version:
// the version, the update rows with their answer, the feedback buttons and the release notes.
#include "App/Settings/SupportPage.h"

#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "net/LoopbackServer.h"
#include "support/BuiltinFaces.h"
#include "support/OnXDisplay.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

using SupportPageScreen = BuiltinFacesTest;

// The page gets its answer from a loopback server with one scripted HTTP reply, so the check runs
// its whole course without the outside network. The finished window is then photographed with xwd
// and matched with a golden.
TEST_F(SupportPageScreen, ThePageAfterACheckFoundANewerVersionLooksAsItsGolden) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    ASSERT_GT(faces, 0);
    OnXDisplay x(server);
    TempFolder folder;

    const std::string body = "atest version: 3.65<";
    LoopbackServer updates(
        {LoopbackScript()
             .ReadUntil("\r\n\r\n")
             .Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)
             .Close()});
    UpdateSettings settings;
    settings.host = "127.0.0.1";
    settings.port = updates.Port();
    settings.downloadUrl = "https://downloads.example/vellatone";
    int32 interval = 604800;
    SupportPageHost host;
    // The host holds the address of a local variable, so the interval has to stay alive as long as
    // the page can use it.
    host.interval = &interval;
    auto* page = new SupportPage(settings, host);

    auto* window = new UIWindow(CxRect(40, 30, 600, 710), "support", "Support", 1, 0, 0);
    // A failed ASSERT returns early, and this quits the window on that path too. It holds a
    // reference to the pointer, so setting the pointer to null further down switches it off.
    struct Ending {
        UIWindow*& window;
        ~Ending() {
            if (window != nullptr)
                window->Quit();
        }
    } ending{window};
    window->SetRootView(page);
    window->Show();
    window->ResizeTo(560, 680);
    ASSERT_TRUE(WaitFor([&] { return window->Native() && window->Native()->ClientFrame().width == 560; }));
    ASSERT_TRUE(window->UpdateNow());

    // The check, as its button would start it.
    window->PostWhat(SupportPage::kCheckMessage);
    // The label is read under the view lock. A failed lock counts as "not yet" and is tried again.
    ASSERT_TRUE(WaitFor([&] {
        if (!window->LockViews())
            return false;
        const bool shown = std::string(page->StatusLabel()->Text()) == "There is a newer version: 3.65";
        window->UnlockViews();
        return shown;
    }));
    window->InvalidateAll();
    ASSERT_TRUE(window->UpdateNow());

    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    const std::string file = folder.Path() + "/shot.xwd";
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] { return TakeScreenshot(server.Display(), native->WindowId(), file, shot); }));
    EXPECT_EQ(560, shot.width);
    EXPECT_EQ(680, shot.height);
    // An empty string means a match; any other text is printed with the failure.
    EXPECT_EQ("", CompareWithGolden("support-page", shot));

    window->Quit();
    // Without this, Ending would call Quit a second time on a window that has already been told to
    // end.
    window = nullptr;
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

} // namespace
