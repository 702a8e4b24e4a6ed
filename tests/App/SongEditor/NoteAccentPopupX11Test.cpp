// What a person sees of the note accent pop-up on a real X server: the bubble over the program's main
// window, for a medium note ("Medium" on, the slider at 100).
#include "App/SongEditor/NoteAccentPopup.h"

#include "BaseClasses/Core/PhraseNote.h"
#include "Duolith/Windows/UILayer.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

TEST(NoteAccentPopupX11Test, TheBubbleOverTheMainWindowLooksAsItsGolden) {
    ScreenProgram screen(CxRect(100, 100, 900, 600));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);

    PhraseNote note;
    note.level = NoteAccentPopup::kMedium;
    UILayer* layer = NoteAccentPopup::ShowNoteAccentPopup(
        window, nullptr, CxPoint(300, 200), [&note] { return &note; }, nullptr);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(window->UpdateNow());

    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(screen.server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd",
                              shot);
    }));
    EXPECT_EQ("", CompareWithGolden("note-accent-popup", shot));
    // Closed before the note goes.
    window->RemoveLayer(layer, true);
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(screen.program->WaitEnded());
}

} // namespace
