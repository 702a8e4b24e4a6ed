// What a musician sees after pressing a chord section on a real X server: the Quick Suggestions pop-up
// over the master track, with the chord entry menu above the section.
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "Platform/NativeWindowX11.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

namespace {

TEST(QuickSuggestionsX11Test, ThePopUpOverTheMasterTrackLooksAsItsGolden) {
    ScreenProgram screen(CxRect(100, 100, 900, 540));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    UIWindow* window = screen.Start();
    ASSERT_NE(window, nullptr);
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    {
        Song* song = VARNEditor::Instance()->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->GetRoot()->ruleSetName.SetTo("Default Major Scale Rules");
        VARNEditor::UnlockSong(song);
    }

    // The first chord section, pressed as a person would.
    ASSERT_TRUE(window->LockViews());
    const SongEditorRow* master = view->FindRow(kMasterTrackRow);
    ASSERT_NE(master, nullptr);
    const CxRect rect = view->RowWindowRect(*master);
    window->UnlockViews();
    // The press reaches the window's mouse worker as the server's would; the pointer stays off the
    // pop-up, so no hover shows.
    window->PostMouseButton(int32(rect.left + 20), int32(rect.top + 10), 0, 1, 1);
    window->PostMouseRelease(int32(rect.left + 20), int32(rect.top + 10));
    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(WaitFor([&] { return context->chordPopupLayer != nullptr && window->MouseWorkerIdle(); }));
    ASSERT_TRUE(window->UpdateNow());

    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(screen.server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd",
                              shot);
    }));
    EXPECT_EQ("", CompareWithGolden("quick-suggestions", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(screen.program->WaitEnded());
}

} // namespace
