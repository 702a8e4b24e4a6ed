// The real program with the tour's panel open over its window: Escape closes the panel (it shrinks and
// goes) and does nothing else; once it has gone, Escape reaches the shortcuts again.
#include "App/Shell/PlaybackControl.h"
#include "App/Shell/ShortcutRegistry.h"
#include "App/Shell/TutorialPanel.h"
#include "App/Shell/VARNEditor.h"
#include "Duolith/Views/UIPanelView.h"
#include "Duolith/Windows/UILayer.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kEscapeSym = 0xFF1B;

bool HasLayer(UIWindow* window, UILayer* layer) {
    bool has = false;
    if (window->LockViews()) {
        has = window->HasLayer(layer);
        window->UnlockViews();
    }
    return has;
}

} // namespace

TEST(TutorialPanelProgram, EscapeClosesTheOpenPanelAndOnlyThenReachesTheShortcuts) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    // Escape made the play key, so a key that gets past the panel shows at once.
    ShortcutRegistry& registry = ShortcutRegistry::Get();
    ShortcutEntry* play = nullptr;
    for (int32 i = 0; i < registry.CountShortcuts() && play == nullptr; ++i)
        if (registry.ShortcutAt(i)->action == FourCC("PLAY"))
            play = registry.ShortcutAt(i);
    ASSERT_NE(play, nullptr);
    play->key = 27;
    play->modifiers = 0;

    // Nothing open: nothing to close.
    EXPECT_FALSE(VARNEditor::Instance()->CloseTutorialPanel());

    // The panel as the tour opens it: an overlay layer over the whole window, page 0 on show.
    ASSERT_TRUE(window->LockViews());
    const CxRect bounds = window->Bounds();
    auto* overlay = new UIPanelView(CxRect(0, 0, bounds.Width(), bounds.Height()), "tutorial", 0x80000000, 0);
    UILayer* layer = window->AddLayer(overlay, CxPoint(0, 0), 1.0f, UILayer::kFlagResizedWithWindow, 0, false,
                                      window->LayerMask());
    window->UnlockViews();
    ASSERT_NE(layer, nullptr);
    TutorialPanel::Opened(window, layer);
    TutorialPanel::SetPage(3);
    EXPECT_EQ(TutorialPanel::Page(), 3);
    EXPECT_TRUE(TutorialPanel::IsShown());

    ASSERT_TRUE(UIDriver::Key(window, kEscapeSym));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return TutorialPanel::Page() == -1; }, 20));
    // It shrinks over its animation and then goes with its layer.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !HasLayer(window, layer); }, 20));
    EXPECT_FALSE(TutorialPanel::IsShown());
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(playback->IsPlaying()) << "the Escape that closed the panel did nothing else";
    // A page set after the close is not taken: a late step of the tour finds it closed.
    TutorialPanel::SetPage(4);
    EXPECT_EQ(TutorialPanel::Page(), -1);

    // The second Escape goes on to the shortcuts.
    ASSERT_TRUE(UIDriver::Key(window, kEscapeSym));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return playback->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::Key(window, kEscapeSym));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !playback->IsPlaying(); }, 20));
    play->key = ' ';
    EXPECT_TRUE(program.Quit());
}
