// Sliders and a notice as a person sees them: a window on a private Xvfb, read back with the server's
// own screenshot tool and compared with the golden tolerantly.
#include "App/MusicControls/SliderControl.h"
#include "CORVEX/RenderingKit/CxFontEngine.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

// The process on the server's display with the program's fonts for one test, headless again after.
struct OnXWithFonts {
    // The variables must be set before ResetWindowSystem, so that the next choice of window system
    // finds the server's display and no headless override. The test checks that choice right after
    // construction.
    explicit OnXWithFonts(const XvfbServer& server) {
        setenv("DISPLAY", server.Display().c_str(), 1);
        unsetenv("VELLATONE_PLATFORM");
        ResetWindowSystem();
        CxFontEngine::ResetInstance();
        // The count is kept so that the test can stop early when no face was loaded, rather than
        // compare pictures without their text.
        faces = CxFontEngine::Instance()->LoadBuiltinFaces();
        CxFontEngine::Instance()->RegisterFunction("system", "Roboto");
    }
    // Undoes the constructor in the same order, environment first and reset last, so that later
    // tests in this process run headless.
    ~OnXWithFonts() {
        CxFontEngine::ResetInstance();
        unsetenv("DISPLAY");
        setenv("VELLATONE_PLATFORM", "headless", 1);
        ResetWindowSystem();
    }
    int32 faces = 0;
};

// Builds one column with a slider for each look the golden covers. The caller hands the returned
// tree to the window as its root view.
UIView* Sliders() {
    auto* root = new UIPanelView(CxRect(0, 0, 1, 1), "root", 0xFFE8E8E8, 0);
    root->SetKind(UIView::kKindColumn)->SetSpacing(6)->SetInsets(10, 10, 10, 10);
    auto* velocity = new SliderControl(CxRect(0, 0, 280, 22), "velocity", "Velocity", "%.0f", 0, 127, nullptr,
                                       nullptr, nullptr, nullptr, 0);
    velocity->SetValue(100, SliderControl::kSilent);
    auto* notes = new SliderControl(CxRect(0, 0, 280, 22), "notes", "Notes", "%s", 36, 84, nullptr, nullptr,
                                    "Hi", nullptr, 0);
    // Range mode with handles at a quarter and three quarters of the track: (48 - 36) / 48 = 0.25
    // and (72 - 36) / 48 = 0.75.
    notes->SetAltLayout(true);
    notes->SetBothValues(48, 72);
    auto* length = new SliderControl(CxRect(0, 0, 280, 22), "length", "Length", "%8s", 0, 64, "Lo", nullptr,
                                     nullptr, nullptr, 0);
    length->SetValue(12, SliderControl::kSilent);
    auto* meter = new SliderControl(CxRect(0, 0, 280, 22), "meter", nullptr, "", 0, 1, nullptr, nullptr,
                                    nullptr, nullptr, SliderControl::kNoKnob);
    // Display kind 5 is the level meter; the last colour fills the part above the value, here the
    // right 30 percent.
    meter->SetDisplayStyle(5, 0, 0xFF303030);
    meter->SetValue(0.7f, SliderControl::kSilent);
    auto* disabled = new SliderControl(CxRect(0, 0, 280, 22), "disabled", "Swing", "%0F %%", 0, 1, nullptr,
                                       nullptr, nullptr, nullptr, 0);
    disabled->SetValue(0.5f, SliderControl::kSilent);
    // A disabled slider shows its label alone, so the picture has "Swing" without a percentage.
    disabled->SetEnabled(false);
    root->AddChildren(velocity, notes, length, meter, disabled);
    return root;
}

TEST(SliderControlX11, SlidersAndANoticeOnTheServerMatchTheGolden) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    if (access("/usr/bin/xwd", X_OK) != 0)
        GTEST_SKIP() << "xwd is not installed (x11-apps)";
    // Declared after the server and before the window's guard: locals are destroyed in reverse, so
    // the window quits first, then the platform goes back to headless, and the server ends last.
    OnXWithFonts x(server);
    ASSERT_EQ(WindowSystemKind::kX11, CurrentWindowSystem());
    ASSERT_GT(x.faces, 0);
    TempFolder folder;

    auto* window = new UIWindow(CxRect(40, 30, 340, 200), "sliders", "Sliders", 1, 0, 0);
    // A failed ASSERT returns from the test at once, so quitting is left to a destructor that runs
    // on every way out.
    struct Ending {
        UIWindow*& window;
        ~Ending() {
            if (window != nullptr)
                window->Quit();
        }
    } ending{window};
    window->SetRootView(Sliders());
    window->Show();
    const CxRect bounds = window->Bounds();
    ASSERT_TRUE(WaitFor(
        [&] { return window->Native() && window->Native()->ClientFrame().width == int32(bounds.Width()); }));
    window->ShowNotice("Composition saved");
    // The notice has faded in and holds for three seconds.
    ASSERT_TRUE(WaitFor([&] {
        // Starts at zero on each poll, so a value from an earlier poll can't satisfy the test.
        float alpha = 0;
        // The fade steps under the view lock, which GetLayerInfo takes.
        return window->GetLayerInfo(window->LayerAt(0), nullptr, &alpha, nullptr, nullptr) != nullptr &&
               alpha >= 0.8f;
    }));
    window->InvalidateAll();
    ASSERT_TRUE(window->UpdateNow());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(nullptr, native);

    Screenshot shot;
    ASSERT_TRUE(TakeScreenshot(server.Display(), native->WindowId(), folder.Path() + "/shot.xwd", shot));
    EXPECT_EQ(int32(bounds.Width()), shot.width);
    EXPECT_EQ("", CompareWithGolden("sliders-and-notice", shot));
}

} // namespace
