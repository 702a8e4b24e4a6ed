// The real program with the guided tour open over its window: Escape closes the tour and does nothing
// else; once it has gone, Escape reaches the shortcuts again.
#include "App/Shell/Hosting/QuickStartTour.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "App/Shell/VARNEditor.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kEscapeSym = 0xFF1B;

} // namespace

TEST(TutorialPanelProgram, EscapeClosesTheOpenPanelAndOnlyThenReachesTheShortcuts) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    // Escape made the play key, so a key that gets past the panel shows at once. The registry is the
    // window's looper's: changed under its lock.
    ShortcutRegistry& registry = ShortcutRegistry::Get();
    ShortcutEntry* play = nullptr;
    ASSERT_TRUE(looperstate::Under(window, [&] {
        for (int32 i = 0; i < registry.CountShortcuts() && play == nullptr; ++i)
            if (registry.ShortcutAt(i)->action == FourCC("PLAY"))
                play = registry.ShortcutAt(i);
        if (play != nullptr) {
            play->key = 27;
            play->modifiers = 0;
        }
        return play != nullptr;
    }));

    // Nothing open: nothing to close.
    VARNEditor* editor = VARNEditor::Instance();
    EXPECT_FALSE(editor->CloseTutorialPanel());

    // The tour opened as the Support page's "Quick Start Tutorial" opens it.
    window->PostWhat(FourCC("QStT"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->Tour() != nullptr && editor->Tour()->IsOpen(); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    ASSERT_TRUE(UIDriver::Key(window, kEscapeSym));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !editor->Tour()->IsOpen(); }, 20));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(playback->IsPlaying()) << "the Escape that closed the tour did nothing else";

    // The second Escape goes on to the shortcuts.
    ASSERT_TRUE(UIDriver::Key(window, kEscapeSym));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return playback->IsPlaying(); }, 20));
    ASSERT_TRUE(UIDriver::Key(window, kEscapeSym));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return !playback->IsPlaying(); }, 20));
    EXPECT_TRUE(looperstate::Under(window, [&] {
        play->key = ' ';
        return true;
    }));
    EXPECT_TRUE(program.Quit());
}
