// What a person sees of the top bar's two small help buttons on a real X server: the editing help over the
// main window (closed again by a second press) and the keyboard shortcuts, each matched with its golden
// once the window has settled.
#include "App/Shell/VARNEditor.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Windows/UIWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Two shots in a row that agree: whatever opened has faded in.
bool SettledShot(ScreenProgram& screen, UIWindow* window, Screenshot& shot) {
    Screenshot last;
    return WaitFor([&] {
        if (!screen.Shoot(window, shot))
            return false;
        const bool same = shot.width > 0 && shot.pixels == last.pixels;
        last = shot;
        return same;
    });
}

bool Press(UIWindow* window, const char* name) {
    if (!window->LockViews())
        return false;
    auto* button = dynamic_cast<UIControl*>(window->FindView(name));
    if (button != nullptr)
        button->Invoke();
    window->UnlockViews();
    return button != nullptr;
}

} // namespace

TEST(TopBarHelpScreenTest, TheEditingHelpAndTheShortcutsAsTheirButtonsOpenThem) {
    ScreenProgram screen(CxRect(100, 100, 1100, 800), [](CxSettings& store) {
        store.SetInt32("panelinanimation", 0);
        store.SetInt32("paneloutanimation", 0);
    });
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    Screenshot plain;
    ASSERT_TRUE(SettledShot(screen, window, plain));
    // The editing help lies over the window until its button is pressed again; the shortcuts button shows
    // the settings' "Keyboard Shortcuts" page, which stays, so it comes last.
    struct Case {
        const char* button;
        const char* golden;
        bool closesAgain;
    };
    for (const Case& c : {Case{"editinghelp", "top-bar-editing-help", true},
                          Case{"shortcutshelp", "top-bar-shortcuts", false}}) {
        SCOPED_TRACE(c.golden);
        ASSERT_TRUE(Press(window, c.button));
        Screenshot shot;
        ASSERT_TRUE(
            WaitFor([&] { return SettledShot(screen, window, shot) && shot.pixels != plain.pixels; }));
        EXPECT_EQ("", CompareWithGolden(c.golden, shot));
        if (!c.closesAgain)
            continue;
        ASSERT_TRUE(Press(window, c.button));
        Screenshot after;
        ASSERT_TRUE(WaitFor([&] {
            return SettledShot(screen, window, after) && after.pixels == plain.pixels;
        })) << "the help stayed";
    }
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(screen.program->WaitEnded());
}
