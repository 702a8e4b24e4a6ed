// What a musician sees on a real X server after "More suggestions..." with four sections selected: the
// Chord Suggestions pop-up with four columns over the master track.
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/ChordSuggestions.h"
#include "App/SongEditor/QuickSuggestions.h"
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

TEST(ChordSuggestionsX11Test, FourColumnsOverTheMasterTrackLookAsTheirGolden) {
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
    {
        // With the three sections after the pressed one selected too, four columns open.
        Song* song = VARNEditor::Instance()->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        SongFragment* first = song->FragmentAt(0, -1);
        for (int32 n = 1; n <= 3 && first != nullptr; ++n)
            if (SongFragment* next = song->NextFragment(first, n))
                next->selected = 1;
        VARNEditor::UnlockSong(song);
    }
    ASSERT_TRUE(window->LockViews());
    UIView* more = context->quickSuggestionsData->panel->FindChild("moresuggestions");
    ASSERT_NE(more, nullptr);
    const CxRect link = more->Frame();
    window->UnlockViews();
    window->PostMouseButton(int32(link.left + 10), int32(link.top + 5), 0, 1, 1);
    window->PostMouseRelease(int32(link.left + 10), int32(link.top + 5));
    ASSERT_TRUE(WaitFor([&] {
        return context->chordSuggestionsLayer != nullptr && context->chordPopupLayer == nullptr &&
               window->MouseWorkerIdle();
    }));
    ASSERT_TRUE(window->UpdateNow());

    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(screen.server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd",
                              shot);
    }));
    ASSERT_NE(context->chordSuggestionsData, nullptr);
    EXPECT_EQ(context->chordSuggestionsData->extraSections, 3);
    EXPECT_EQ("", CompareWithGolden("chord-suggestions", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(screen.program->WaitEnded());
}

} // namespace
