// What a person sees of the Keyboard Shortcuts page on a real X server: the group headings, the rows with
// their key buttons and "Global" switches, and the capture panel a key button opens, matched with its
// golden.
#include "App/Inspectors/UIInspector.h"
#include "App/Shell/Pages/ShortcutsPage.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Widgets/UIListItem.h"
#include "Duolith/Widgets/UIListView.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <string>

TEST(ShortcutsPageScreenTest, TheListAndTheCapturePanel) {
    ScreenProgram screen(CxRect(100, 100, 900, 600), [](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    ProgramHarness& program = *screen.program;
    XvfbServer& server = screen.server;
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);

    window->LockViews();
    const bool shown = program.ShowSettingsPage("Keyboard Shortcuts");
    window->UnlockViews();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(window->UpdateNow());

    // The key button of the first track command, pressed as the window's mouse worker would press it.
    window->LockViews();
    auto* list = dynamic_cast<UIListView*>(window->FindView("shcutlist"));
    UIView* row = list != nullptr && list->CountItems() > 3 ? list->ItemAt(3)->ContentView() : nullptr;
    auto* key =
        row != nullptr && row->CountChildren() > 1 ? dynamic_cast<UIControl*>(row->ChildAt(1)) : nullptr;
    window->UnlockViews();
    ASSERT_NE(key, nullptr);
    ShortcutEntry* entry = ShortcutRegistry::Get().ShortcutAt(0);
    ASSERT_NE(ShowShortcutCapturePanel(VARNEditor::Instance(), key, entry), nullptr);
    ASSERT_TRUE(WaitFor([&] { return window->CountLayers() > 0; }));

    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    EXPECT_EQ("", CompareWithGolden("shortcuts-page", shot));
    // "Set <Unassigned>" would change the shortcut: the panel is closed as a key press closes it.
    if (auto* panel = dynamic_cast<UIInspector*>(Context::Find("shortcutpanel")))
        panel->PostWhat(UIInspector::kClose, true, 0);
    ASSERT_TRUE(WaitFor([] { return Context::Find("shortcutpanel") == nullptr; }));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}
