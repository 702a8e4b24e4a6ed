// What a person sees of the note accent pop-up on a real X server: the bubble over the program's main
// window, for a medium note ("Medium" on, the slider at 100).
#include "App/SongEditor/NoteAccentPopup.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "Duolith/Windows/UILayer.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"

#include <gtest/gtest.h>

namespace {

TEST(NoteAccentPopupX11Test, TheBubbleOverTheMainWindowLooksAsItsGolden) {
    ScreenProgram screen(CxRect(100, 100, 900, 600));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);

    PhraseNote note;
    note.level = NoteAccentPopup::kMedium;
    UILayer* layer = NoteAccentPopup::ShowNoteAccentPopup(
        window, nullptr, CxPoint(300, 200), [&note] { return &note; }, nullptr);
    ASSERT_NE(layer, nullptr);

    Screenshot shot;
    ASSERT_TRUE(screen.Shoot(window, shot));
    EXPECT_EQ("", CompareWithGolden("note-accent-popup", shot));
    // Closed before the note goes.
    window->RemoveLayer(layer, true);
    ASSERT_TRUE(screen.Close(window));
}

} // namespace
