// What an alert shows: its text wrapped inside the box, its icon and its buttons, checked in the
// presented pixels of the headless window and, under Xvfb, in a screenshot.
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Colors/ColorManager.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Windows/CxAlert.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "Platform/NativeWindowX11.h"
#include "support/BuiltinFaces.h"
#include "support/ModalScriptScope.h"
#include "support/OnXDisplay.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kLongText = "The composition could not be saved because the folder it was kept in "
                                  "has gone. Choose another folder and save it again.";

using AlertPixels = BuiltinFacesTest;

// The view's frame in the window's client coordinates (which frames are).
CxRect InWindow(const UIView* view) {
    return view->Frame();
}

// Pixels of the rectangle that differ from the colour at its top-left corner.
int32 MarkedPixels(const std::vector<uint32_t>& image, int32 width, CxRect area) {
    const uint32_t background = image[size_t(area.top) * size_t(width) + size_t(area.left)];
    int32 marked = 0;
    for (int32 y = int32(area.top); y < int32(area.bottom); ++y)
        for (int32 x = int32(area.left); x < int32(area.right); ++x)
            if ((image[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF) != (background & 0xFFFFFF))
                ++marked;
    return marked;
}

// Shows the alert in its real window; inspect runs on the showing thread once the window has painted,
// then the first button is pressed.
int32 ShowAndLook(CxAlert* alert, const std::function<void(UIWindow*)>& inspect) {
    ModalScriptScope script;
    script.Window();
    std::atomic<bool> looked{false};
    UIWindow::ShowHook previous = UIWindow::SetShowHook([&](UIWindow* window) {
        EXPECT_TRUE(window->UpdateNow());
        inspect(window);
        looked = true;
        window->PostWhat(FourCC("msg1"));
    });
    std::future<int32> answer = std::async(std::launch::async, [alert] { return alert->Go(); });
    EXPECT_EQ(std::future_status::ready, answer.wait_for(std::chrono::seconds(20)));
    const int32 result = answer.get();
    UIWindow::SetShowHook(std::move(previous));
    EXPECT_TRUE(looked.load());
    return result;
}

TEST_F(AlertPixels, TextWrapsInsideTheBoxBesideTheIconAboveTheButtons) {
    ASSERT_GT(faces, 0);
    // Words, and a path of one 300-byte name that has no space to break at.
    const std::string longName = "The composition could not be saved!\n/home/musician/" +
                                 std::string(300, 'n') + ".qvCOMP\nFile name too long";
    for (const std::string& shown : {std::string(kLongText), longName}) {
        SCOPED_TRACE(shown);
        auto* alert = new CxAlert("Save Error", shown.c_str(), "OK", "Cancel", nullptr, nullptr, nullptr,
                                  kAlertIconWarning | kAlertEqualButtons);
        ShowAndLook(alert, [](UIWindow* window) {
            auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
            ASSERT_NE(nullptr, native);
            int32_t width = 0, height = 0;
            const std::vector<uint32_t> image = native->PresentedImage(&width, &height);
            ASSERT_GT(width, 0);
            // A long text is wrapped: the box stays narrower than half the screen, and taller than a line.
            EXPECT_LT(width, 960);
            UIView* text = window->RootView()->FindChild("text");
            ASSERT_NE(nullptr, text);
            const CxRect textArea = InWindow(text);
            EXPECT_LE(textArea.right, float(width));
            EXPECT_GT(textArea.Height(), 30.0f) << "the text is wrapped onto several lines";
            EXPECT_GT(MarkedPixels(image, width, textArea), 200) << "the text is drawn";

            UIView* icon = window->RootView()->FindChild("icon");
            ASSERT_NE(nullptr, icon);
            const CxRect iconArea = InWindow(icon);
            // The warning triangle's yellow (blended over the panel: within a step of rounding).
            int32 yellow = 0;
            for (int32 y = int32(iconArea.top); y < int32(iconArea.bottom); ++y)
                for (int32 x = int32(iconArea.left); x < int32(iconArea.right); ++x) {
                    const uint32 pixel = image[size_t(y) * size_t(width) + size_t(x)];
                    bool near = true;
                    for (const int32 shift : {16, 8, 0})
                        near = near && std::abs(int32((pixel >> shift) & 0xFF) -
                                                int32((0xF2B705u >> shift) & 0xFF)) <= 1;
                    yellow += near ? 1 : 0;
                }
            EXPECT_GT(yellow, 100) << "the icon is drawn";

            for (const char* name : {"button1", "button2"}) {
                UIView* button = window->RootView()->FindChild(name);
                ASSERT_NE(nullptr, button) << name;
                const CxRect area = InWindow(button);
                EXPECT_GT(area.top, textArea.bottom - 1) << name;
                EXPECT_LE(area.bottom, float(height)) << name;
                EXPECT_GT(MarkedPixels(image, width, area), 20) << name << ": the label is drawn";
            }
        });
    }
}

// Outside its disc or triangle the icon is transparent: each corner of its square shows the alert's
// panel as the margin beside the icon does, never a dark square.
TEST_F(AlertPixels, TheIconsCornersShowThePanelBehindThem) {
    ASSERT_GT(faces, 0);
    for (const uint32 kind : {kAlertIconInformation, kAlertIconWarning, kAlertIconStop, kAlertIconQuestion}) {
        SCOPED_TRACE(kind);
        auto* alert =
            new CxAlert("Corners", "Look at the icon.", "OK", nullptr, nullptr, nullptr, nullptr, kind);
        ShowAndLook(alert, [](UIWindow* window) {
            auto* native = dynamic_cast<NativeWindowHeadless*>(window->Native());
            ASSERT_NE(nullptr, native);
            int32_t width = 0, height = 0;
            const std::vector<uint32_t> image = native->PresentedImage(&width, &height);
            UIView* icon = window->RootView()->FindChild("icon");
            ASSERT_NE(nullptr, icon);
            const CxRect area = InWindow(icon);
            // The picture's square: its top 16 pixels below the view's top.
            const int32 left = int32(area.left), top = int32(area.top) + 16;
            const int32 side = CxAlert::kIconSize;
            ASSERT_LE(top + side, height);
            auto at = [&](int32 x, int32 y) {
                return image[size_t(y) * size_t(width) + size_t(x)] & 0xFFFFFF;
            };
            for (const auto& [x, y] :
                 {std::pair{left, top}, std::pair{left + side - 1, top}, std::pair{left, top + side - 1},
                  std::pair{left + side - 1, top + side - 1}}) {
                EXPECT_EQ(at(left - 2, y), at(x, y)) << "corner at " << x << ", " << y;
            }
        });
    }
}

TEST_F(AlertPixels, ScreenshotUnderXvfb) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    ASSERT_GT(faces, 0);
    OnXDisplay x(server);
    TempFolder folder;
    std::atomic<UIWindow*> shown{nullptr};
    UIWindow::ShowHook previous = UIWindow::SetShowHook([&](UIWindow* window) { shown = window; });
    auto* alert =
        new CxAlert("Composition Changed", "Save the changes to \"Song.qvCOMP\" before closing?", "Yes", "No",
                    "Cancel", nullptr, nullptr, kAlertIconQuestion | kAlertEqualButtons);
    std::future<int32> answer = std::async(std::launch::async, [alert] { return alert->Go(); });
    ASSERT_TRUE(WaitFor([&] { return shown.load() != nullptr; }));
    UIWindow* window = shown.load();
    ASSERT_TRUE(window->UpdateNow());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(nullptr, native);
    Screenshot shot;
    const std::string file = folder.Path() + "/alert.xwd";
    EXPECT_TRUE(WaitFor([&] { return TakeScreenshot(server.Display(), native->WindowId(), file, shot); }));
    EXPECT_EQ("", CompareWithGolden("alert", shot));
    // The window manager's close request declines: Cancel.
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_EQ(std::future_status::ready, answer.wait_for(std::chrono::seconds(20)));
    EXPECT_EQ(2, answer.get());
    UIWindow::SetShowHook(std::move(previous));
    EXPECT_TRUE(WaitFor([] { return UIWindow::RunningWindowThreads() == 0; }));
}

} // namespace
