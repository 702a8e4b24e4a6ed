// What a person sees of the "Master Track" page on a real X server: the Properties of a chord section
// asked for as the song editor asks, docked over the Composition tab, its Actions and Help tabs, then the
// "Structure" page's rows.
// Each panel is matched with its golden.
#include "App/Inspectors/MasterTrackInspector.h"
#include "App/Inspectors/StructureInspector.h"
#include "App/Shell/Hosting/MasterTrackHosting.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Platform/NativeWindowX11.h"
#include "support/OnXDisplay.h"
#include "support/ProgramHarness.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace songtest;

// One sequence on one program and one window, where each stage needs the state the former one
// left. Set-up steps and waits are therefore ASSERT, which ends the test, while the golden
// comparisons are EXPECT, so one differing picture does not keep the later ones from being
// compared.
TEST(MasterTrackScreenTest, TheSectionPropertiesAsDrawn) {
    ScreenProgram screen(CxRect(100, 100, 1000, 700));
    // Must come before screen.program is dereferenced below.
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    XvfbServer& server = screen.server;
    ProgramHarness& program = *screen.program;
    std::string path;
    {
        // The song and its libraries live only in this block. They are gone before the program
        // starts, so the saved file at path is all that carries over.
        StandardHarmonyLibraries libraries;
        Song song;
        Build(song, {Node("Verse", {LineOf("Line 1", {"C", "Am", "F", "G"})})});
        song.GetRoot()->tempo = 96.0f;
        song.GetRoot()->beatsPerBar = 4;
        song.GetRoot()->scale.SetByName("Major", 0);
        song.GetRoot()->scale.enabled = true;
        path = program.Documents() + "/Screen.qvCOMP";
        ASSERT_EQ(0, song.Save(path.c_str()));
    }
    UIWindow* window = program.Start({path});
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    MasterTrackInspector* inspector = FindMasterTrackInspector();
    ASSERT_NE(inspector, nullptr);
    SongFragment* section = nullptr;
    {
        // A failed ASSERT returns at once and would skip UnlockSong. So between lock and unlock a
        // missing line or section only becomes a null pointer, which is asserted after the block.
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        SongFragment* line = song->GetRoot()->FindByPath("/Verse/Line 1");
        // Child 1 of C, Am, F, G is the Am section.
        section = line != nullptr ? line->ChildAt(1) : nullptr;
        if (section != nullptr)
            section->selected = 1;
        VARNEditor::UnlockSong(song);
    }
    ASSERT_NE(section, nullptr);
    MasterTrackInspector::RequestOpen(inspector, section, window, CxPoint(380, 120));
    // Once the panel has faded in completely.
    ASSERT_TRUE(WaitFor([&] {
        // Starts at 0 on each poll, so the panel counts as faded in only when GetLayerInfo has
        // reported a full alpha. A shot taken earlier would mix the panel with what lies under it.
        float alpha = 0;
        return PanelLinkIsShown(inspector->Link()) &&
               window->GetLayerInfo(inspector->Link().layer, nullptr, &alpha, nullptr, nullptr) &&
               alpha >= 1.0f && window->IsIdle();
    }));
    // The screenshot calls need the X window's id, which only the X11 window type offers. Another
    // type gives null here.
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(window->UpdateNow());
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    ASSERT_TRUE(SaveScreenshot("master-track-window", shot));
    // The bounds are copied under the view lock, and the crop below works on that copy and the
    // finished shot, so the lock is held only for the read.
    window->LockViews();
    const CxRect panel = PanelLinkBounds(inspector->Link());
    window->UnlockViews();
    // A collapsed panel fails here with its width, before it is compared as a picture.
    ASSERT_GT(panel.Width(), 10);
    EXPECT_EQ("", CompareWithGolden("master-track-inspector",
                                    shot.Part(int32_t(panel.left), int32_t(panel.top), int32_t(panel.Width()),
                                              int32_t(panel.Height()))));

    // The page's Actions and Help tabs, each shot once two shots in a row agree.
    for (const auto& [kind, golden] : {std::pair{int32(UIInspector::kKindActions), "master-track-actions"},
                                       std::pair{int32(UIInspector::kKindHelp), "master-track-help"}}) {
        // Adds the golden's name to each failure inside this pass, since both tabs run through the
        // same lines.
        SCOPED_TRACE(golden);
        // Stays -1 when no tab has the wanted kind, which the assertion after the loop catches.
        // tabKind is reset for each tab, so no value is carried from one tab to the next.
        int32 index = -1;
        for (int32 i = 0; i < inspector->CountTabs(); ++i) {
            int32 tabKind = -1;
            inspector->TabAt(i)->Message()->FindInt32("kind", &tabKind, 0);
            if (tabKind == kind)
                index = i;
        }
        ASSERT_GE(index, 0);
        // The tab's own message is copied and the copy posted, as a press on the tab would select
        // it. The page need not have changed when PostMessage returns, hence the wait on
        // CurrentPage.
        CxMessage select(*inspector->TabAt(index)->Message());
        inspector->PostMessage(&select, true, 0);
        ASSERT_TRUE(WaitFor([&] { return inspector->CurrentPage() == index && window->IsIdle(); }));
        // last is declared outside the lambda to survive between tries. The first try compares
        // with an empty picture and fails, so at least two equal shots are needed. The size check
        // keeps two empty crops from passing as equal.
        Screenshot tab, last;
        ASSERT_TRUE(WaitFor([&] {
            Screenshot now;
            if (!window->UpdateNow() ||
                !TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/tab.xwd", now))
                return false;
            // Read again on each try, so the crop follows the panel if its bounds change with the
            // page.
            window->LockViews();
            const CxRect frame = PanelLinkBounds(inspector->Link());
            window->UnlockViews();
            tab = CropScreenshot(now, frame);
            const bool settled = tab.width > 1 && tab.height > 1 && tab.pixels == last.pixels;
            last = tab;
            return settled;
        }));
        EXPECT_EQ("", CompareWithGolden(golden, tab));
    }

    // The Structure page with the song's rows, opened as its menu command opens it.
    auto* structure = static_cast<StructureInspector*>(Context::Find(StructureInspector::kContextName));
    // The static_cast checks no type. This assertion only catches a name that Context::Find does
    // not know.
    ASSERT_NE(structure, nullptr);
    CxMessage open(StructureInspector::kOpen);
    open.AddPoint("pos", CxPoint(380, 120));
    open.AddPointer("window", window);
    window->PostMessageTo(&open, structure);
    ASSERT_TRUE(WaitFor([&] {
        float alpha = 0;
        // Also waits for the layer's own animation to end, beyond the conditions used for the
        // first panel.
        return PanelLinkIsShown(structure->Link()) &&
               window->GetLayerInfo(structure->Link().layer, nullptr, &alpha, nullptr, nullptr) &&
               alpha >= 1.0f && !window->IsLayerAnimating(structure->Link().layer) && window->IsIdle();
    }));
    ASSERT_TRUE(window->UpdateNow());
    Screenshot rows;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/rows.xwd", rows);
    }));
    window->LockViews();
    const CxRect list = PanelLinkBounds(structure->Link());
    window->UnlockViews();
    ASSERT_GT(list.Width(), 10);
    EXPECT_EQ("",
              CompareWithGolden("structure-list", rows.Part(int32_t(list.left), int32_t(list.top),
                                                            int32_t(list.Width()), int32_t(list.Height()))));
    // Asks the window to close by its X id instead of stopping the program directly, so WaitEnded
    // also checks that the program ends in response.
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}
