// What a person sees of the User Interface settings page on a real X server: the colour rows with their
// source and transformation fields and the slider panel a swatch opens, matched with its golden.
#include "App/MusicControls/ColorPicker.h"
#include "App/Shell/VARNEditor.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <string>

TEST(AppearancePageScreenTest, TheColourRowsAndASwatchsSliders) {
    ScreenProgram screen(CxRect(100, 100, 900, 600));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    ProgramHarness& program = *screen.program;
    XvfbServer& server = screen.server;
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);

    window->LockViews();
    const bool shown = program.ShowSettingsPage("User Interface");
    window->UnlockViews();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(window->UpdateNow());

    // The third row's swatch (a row past the first keeps the header and a row above the panel in view).
    window->LockViews();
    auto* list = dynamic_cast<UIListView*>(window->FindView("colrlist"));
    ColorPicker* row = nullptr;
    for (int32 i = 0, rows = 0; list != nullptr && i < list->CountItems() && row == nullptr; ++i)
        if (auto* picker = dynamic_cast<ColorPicker*>(list->ItemAt(i)->ContentView());
            picker != nullptr && ++rows == 3)
            row = picker;
    const CxRect swatch = row != nullptr ? row->SwatchRect() : CxRect();
    window->UnlockViews();
    ASSERT_NE(row, nullptr);
    const CxPoint press(swatch.left + swatch.Width() / 2, swatch.top + swatch.Height() / 2);
    // The headless tests press it through injected input; here the press is handed to the row as the
    // window's mouse worker would.
    row->MouseDown(press, 1, 1, 0);
    ASSERT_TRUE(WaitFor([] { return ColorPicker::OpenPanel() != nullptr; }));

    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    EXPECT_EQ("", CompareWithGolden("appearance-page", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}
