// What a person sees of the "Timeline" page on a real X server: its display options, then, with a region
// of two bars, its region actions, docked over the Composition tab and matched with their goldens.
#include "App/Shell/Playback/TimelinePanel.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

// The page once it has faded in completely and the window is idle, cut out of the window's picture.
Screenshot PanelShot(ScreenProgram& screen, UIWindow* window, TimelinePanel* panel, const std::string& file) {
    EXPECT_TRUE(WaitFor([&] {
        float alpha = 0;
        return PanelLinkIsShown(panel->Link()) &&
               window->GetLayerInfo(panel->Link().layer, nullptr, &alpha, nullptr, nullptr) &&
               alpha >= 1.0f && !window->IsLayerAnimating(panel->Link().layer) && window->IsIdle();
    }));
    EXPECT_TRUE(window->UpdateNow());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    Screenshot shot;
    if (native == nullptr)
        return shot;
    EXPECT_TRUE(
        WaitFor([&] { return TakeScreenshot(screen.server.Display(), native->WindowId(), file, shot); }));
    window->LockViews();
    const CxRect frame = PanelLinkBounds(panel->Link());
    window->UnlockViews();
    return CropScreenshot(shot, frame);
}

} // namespace

TEST(TimelinePanelScreenTest, TheDisplayOptionsAndTheRegionActionsAsDrawn) {
    ScreenProgram screen(CxRect(100, 100, 1000, 700));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    auto* panel = dynamic_cast<TimelinePanel*>(Context::Find("Timeline"));
    ASSERT_NE(panel, nullptr);
    editor->viewState.rangeStart = 0;
    editor->viewState.rangeEnd = 2048;
    editor->viewState.rangeEnabled = true;
    CxMessage open(FourCC("open"));
    open.AddPoint("pos", CxPoint(380, 120));
    open.AddPointer("window", window);
    window->PostMessageTo(&open, panel);
    TempFolder scratch;
    const Screenshot display = PanelShot(screen, window, panel, scratch.Path() + "/display.xwd");
    ASSERT_GT(display.width, 10);
    EXPECT_EQ("", CompareWithGolden("timeline-display", display));

    // The actions page is the second.
    CxMessage actions(UIInspector::kSelect);
    actions.AddInt32("index", 1);
    window->PostMessageTo(&actions, panel);
    ASSERT_TRUE(WaitFor([&] { return panel->CurrentPage() == 1; }));
    const Screenshot region = PanelShot(screen, window, panel, scratch.Path() + "/region.xwd");
    ASSERT_GT(region.width, 10);
    EXPECT_EQ("", CompareWithGolden("timeline-region", region));
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(screen.program->WaitEnded());
}
