// What a person sees of "Merge Compositions" on a real X server: the panel over the main window, the
// insertion text and one row per loaded track with its popup at "Add As New Track", matched with its
// golden.
#include "App/Inspectors/UIInspector.h"
#include "App/Shell/Hosting/MergePanel.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/CompositionFiles.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <string>

// Starts the program on an X server and compares the opened merge panel with a stored picture. A
// composition written into the program's documents folder is posted to the window as a message, so
// the panel opens asynchronously and the test polls until its link is shown. Row alignment is
// checked first, under the view lock, and the picture is taken afterwards. Without a usable X
// display the test is skipped, not failed.
TEST(MergePanelScreenTest, ThePanelWithTwoLoadedTracks) {
    ScreenProgram screen(CxRect(100, 100, 1100, 760), ProgramHarness::WithoutPanelAnimation);
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    ProgramHarness& program = *screen.program;
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    const std::string path = WriteEightBarComposition(program.Documents());
    ASSERT_FALSE(path.empty());

    CxMessage merge(FourCC("Merg"));
    merge.AddString("file", path.c_str());
    window->PostMessage(&merge);
    ASSERT_TRUE(WaitFor([] {
        MergePanel* panel = MergePanel::Current();
        return panel != nullptr && PanelLinkIsShown(panel->Link());
    }));

    // Each track's label stands level with its pop-up.
    ASSERT_TRUE(window->LockViews());
    UIView* names = window->FindViewInLayers("mergenames");
    UIView* choices = window->FindViewInLayers("mergechoices");
    // A fatal assertion returns from the test at once and would leave the views locked, so the
    // result is only stored here and asserted after UnlockViews.
    const bool found = names != nullptr && choices != nullptr && names->CountChildren() == 2 &&
                       choices->CountChildren() == 2;
    for (int32 row = 0; found && row < 2; ++row) {
        UIView* cell = names->ChildAt(row);
        // A cell may wrap its label in a child view; then the child's frame is measured, otherwise
        // the cell's own.
        const CxRect label = cell->CountChildren() > 0 ? cell->ChildAt(0)->Frame() : cell->Frame();
        const CxRect popup = choices->ChildAt(row)->Frame();
        EXPECT_NEAR((label.top + label.bottom) / 2, (popup.top + popup.bottom) / 2, 1) << "row " << row;
    }
    window->UnlockViews();
    ASSERT_TRUE(found);

    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(window->UpdateNow());
    // A capture may not succeed at the first try, so it is repeated until one does.
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(screen.server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd",
                              shot);
    }));
    EXPECT_EQ("", CompareWithGolden("merge-panel", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}
