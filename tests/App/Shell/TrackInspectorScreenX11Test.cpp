// What a person sees of the track page on a real X server: the Properties tab of the composition's first
// track, then its Variations, Actions, Controllers and Help tabs, each chosen as a musician chooses it
// after opening the page. Each panel is matched with its golden.
#include "App/Inspectors/TrackInspector.h"
#include "App/Shell/Hosting/TrackInspectorLink.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIBackgroundView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

// The page shown, its panel on screen, and the panel's pixels.
bool ShotOfPanel(XvfbServer& server, UIWindow* window, TrackInspector* page, Screenshot& panel) {
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    if (native == nullptr || !window->UpdateNow())
        return false;
    TempFolder scratch;
    // The page has settled once two shots in a row agree, panel frame included (a newly shown page
    // lays out its scroller on the next pass, and its panel may still change size meanwhile).
    Screenshot last;
    CxRect lastFrame;
    return WaitFor([&] {
        window->LockViews();
        const CxRect frame = PanelLinkBounds(page->Link());
        window->UnlockViews();
        Screenshot shot;
        if (!window->UpdateNow() ||
            !TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot))
            return false;
        panel = CropScreenshot(shot, frame);
        const bool settled =
            panel.width > 1 && panel.height > 1 && frame == lastFrame && panel.pixels == last.pixels;
        last = panel;
        lastFrame = frame;
        return settled;
    });
}

bool SelectKind(UIWindow* window, TrackInspector* page, int32 kind) {
    for (int32 i = 0; i < page->CountTabs(); ++i) {
        int32 tabKind = -1;
        page->TabAt(i)->Message()->FindInt32("kind", &tabKind, 0);
        if (tabKind != kind)
            continue;
        CxMessage select(*page->TabAt(i)->Message());
        page->PostMessage(&select, true, 0);
        return WaitFor([&] { return page->CurrentPage() == i; }) &&
               WaitFor([&] { return window->UpdateNow(); });
    }
    return false;
}

} // namespace

TEST(TrackInspectorScreenTest, PropertiesAndVariationsOfTheFirstTrack) {
    ScreenProgram screen(CxRect(100, 100, 1000, 700), [](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    XvfbServer& server = screen.server;
    ProgramHarness& program = *screen.program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    TrackInspector* page = TrackInspectorLink::Get()->Page();
    Track* first = GetSong(VARNEditor::Instance())->TrackAt(0);
    ASSERT_NE(first, nullptr);
    CxMessage open(TrackInspector::kOpen);
    open.AddPointer("track", first);
    open.AddPointer("window", window);
    open.AddPoint("pos", CxPoint(420, 80));
    page->PostMessage(&open, true, 0);
    ASSERT_TRUE(WaitFor([&] { return PanelLinkIsShown(page->Link()); }));
    ASSERT_TRUE(SelectKind(window, page, UIInspector::kKindProperties));
    Screenshot properties;
    ASSERT_TRUE(ShotOfPanel(server, window, page, properties));
    EXPECT_EQ("", CompareWithGolden("track-inspector", properties));

    // The other tabs of the same page, each as it first shows when chosen after the page opened.
    for (const auto& [kind, golden] :
         {std::pair{int32(TrackInspector::kKindVariations), "track-inspector-variations"},
          std::pair{int32(UIInspector::kKindActions), "track-inspector-actions"},
          std::pair{int32(TrackInspector::kKindControllers), "track-inspector-controllers"},
          std::pair{int32(UIInspector::kKindHelp), "track-inspector-help"}}) {
        SCOPED_TRACE(golden);
        ASSERT_TRUE(SelectKind(window, page, kind));
        Screenshot tab;
        ASSERT_TRUE(ShotOfPanel(server, window, page, tab));
        EXPECT_EQ("", CompareWithGolden(golden, tab));
    }

    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}
