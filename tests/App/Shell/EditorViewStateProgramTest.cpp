// The view state the real program writes into the composition for the companion's host: the transport's
// loop and region flags, the region, the song editor's part and view, and the six sound slots; a part
// path too long for its field is left out.
#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongFragment.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/ProgramHarness.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

// Sets known values in the window's context and the transport, stores the view state by a direct
// call, and compares the song's fields with them while both locks are held.
TEST(EditorViewStateProgram, TheWindowsViewGoesIntoTheCompositionForTheHost) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->EditorPagesReady());
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    // The cast yields nullptr when the context is missing or of another type, and the check after
    // it ends the test in both cases.
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_NE(context, nullptr);
    // The song editor's region and active part are the window's: set under its views, then the
    // composition's lock, in that order.
    ASSERT_TRUE(window->LockViews());
    playback->Panel()->SetLoop(true);
    Song* song = LockCurrentSong(editor);
    // A failed ASSERT returns from the test at once, so the views are unlocked by hand before it;
    // otherwise the program would be shut down with them still locked.
    if (song == nullptr)
        window->UnlockViews();
    ASSERT_NE(song, nullptr);
    SongFragment* part = song->GetRoot()->ChildAt(0);
    ASSERT_NE(part, nullptr);
    context->regionStart = 1024;
    context->regionEnd = 4096;
    context->activeFragment = part;
    editor->StoreEditorViewState(song);
    CxString path;
    part->GetPath(path);
    EXPECT_EQ(song->restoreViewState, 1);
    EXPECT_EQ(song->loopOn, 1);
    EXPECT_EQ(song->rangeStart, 1024);
    EXPECT_EQ(song->rangeEnd, 4096);
    EXPECT_STREQ(song->activeViewPath, path.Text());
    // The zoom comes from the real view, so only its lower bound is checked.
    EXPECT_GE(song->zoom, 1.0f);
    EXPECT_STREQ(song->previewName[0].Text(),
                 editor->prefs.previews[EditorPreferences::kChordPreview].instrument.Text());
    EXPECT_STREQ(song->previewName[1].Text(),
                 editor->prefs.previews[EditorPreferences::kRhythmPreview].instrument.Text());
    EXPECT_STREQ(song->previewName[4].Text(), "Click");

    // A part whose path is too long for the field leaves it empty.
    part->SetName(std::string(127, 'p').c_str());
    SongFragment* line = part->ChildAt(0);
    ASSERT_NE(line, nullptr);
    line->SetName(std::string(127, 'l').c_str());
    SongFragment* section = line->ChildAt(0);
    ASSERT_NE(section, nullptr);
    section->SetName(std::string(127, 's').c_str());
    // The earlier store left a valid path in the field, so finding it empty shows that the old
    // path is cleared and not kept.
    context->activeFragment = section;
    editor->StoreEditorViewState(song);
    EXPECT_STREQ(song->activeViewPath, "");
    // Done while both locks are still held, so that the window does not go on with the part chosen
    // here.
    context->activeFragment = nullptr;
    UnlockSong(song);
    window->UnlockViews();
    ASSERT_TRUE(program.Quit());
}

// A composition that carries its view state opens at the playback speed it was left at; one without keeps
// the speed in force, and plays at the speed the transport shows.
TEST(EditorViewStateProgram, AnOpenedCompositionPlaysAtItsStoredSpeed) {
    TempFolder folder;
    const std::string stored = folder.Path() + "/stored.qvCOMP";
    const std::string plain = folder.Path() + "/plain.qvCOMP";
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    ASSERT_NE(playback->Panel(), nullptr);

    Song* song = LockCurrentSong(editor);
    ASSERT_NE(song, nullptr);
    song->speedSetting = 3;
    song->restoreViewState = 0;
    // The results are kept and checked after the unlock, because an ASSERT failing here would
    // return with the song locked.
    const int32 savedPlain = song->Save(plain.c_str());
    song->restoreViewState = 1;
    const int32 savedStored = song->Save(stored.c_str());
    song->restoreViewState = 0;
    // The running song goes back to speed setting 0 before anything is opened, so it does not
    // itself supply the 3 expected later.
    song->speedSetting = 0;
    UnlockSong(song);
    ASSERT_EQ(savedPlain, 0);
    ASSERT_EQ(savedStored, 0);

    // The message is only posted, so the open is finished when the current song reports the wanted
    // path. Each poll takes the song's lock and releases it again, which leaves the program free
    // to swap songs in between.
    const auto open = [&](const std::string& path) {
        CxMessage message(FourCC("Oarg"));
        message.AddString("filename", path.c_str());
        window->PostMessage(&message);
        return UIDriver::WaitUntil(
            [&] {
                Song* current = LockCurrentSong(editor);
                const bool opened =
                    current != nullptr && current->GetFilePath() != nullptr && path == current->GetFilePath();
                if (current != nullptr)
                    UnlockSong(current);
                return opened;
            },
            30);
    };
    ASSERT_TRUE(open(stored));
    // The speed may reach the panel after the path has changed, so it is polled separately.
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return playback->Panel()->Speed() == 3; }, 20))
        << playback->Panel()->Speed();
    ASSERT_TRUE(open(plain));
    // Reads the factor the song plays with, as opposed to the speed the panel shows. Without a
    // song it gives 0, which never equals 3, so the wait goes on.
    const auto playedAt = [&] {
        Song* current = LockCurrentSong(editor);
        const int32 factor = current != nullptr ? current->speedFactor : 0;
        if (current != nullptr)
            UnlockSong(current);
        return factor;
    };
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return playedAt() == 3; }, 20)) << playedAt();
    EXPECT_EQ(playback->Panel()->Speed(), 3);
    ASSERT_TRUE(program.Quit());
}

// A composition stored with its view state opens on the line the song editor showed when it was saved.
TEST(EditorViewStateProgram, AnOpenedCompositionShowsTheLineItWasLeftOn) {
    TempFolder folder;
    const std::string stored = folder.Path() + "/stored.qvCOMP";
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_NE(context, nullptr);

    ASSERT_TRUE(window->LockViews());
    Song* song = LockCurrentSong(editor);
    if (song == nullptr)
        window->UnlockViews();
    ASSERT_NE(song, nullptr);
    SongFragment* part = song->GetRoot()->ChildAt(0);
    // A missing part or line is carried along as nullptr, and the save result as -1, so that both
    // locks are released before the checks further down can leave the test.
    SongFragment* line = part != nullptr ? part->ChildAt(0) : nullptr;
    CxString path;
    if (line != nullptr) {
        line->GetPath(path);
        context->activeFragment = line;
        editor->StoreEditorViewState(song);
        // Moved to the root after the state is stored, so that the line found later comes from the
        // opened file and not from this setup.
        context->activeFragment = song->GetRoot();
    }
    const int32 saved = line != nullptr ? song->Save(stored.c_str()) : -1;
    song->restoreViewState = 0;
    UnlockSong(song);
    window->UnlockViews();
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(saved, 0);
    // The poll below returns an empty text while the song is not ready; an empty stored path would
    // match that at once.
    ASSERT_GT(path.Length(), 0);

    CxMessage message(FourCC("Oarg"));
    message.AddString("filename", stored.c_str());
    window->PostMessage(&message);
    // Locks the views and then the song, the same order as above, and releases them in reverse on
    // each poll.
    const auto shownPath = [&] {
        std::string shown;
        if (!window->LockViews())
            return shown;
        Song* current = LockCurrentSong(editor);
        // Until the editor has switched, its active part may still belong to the previous song. It
        // is looked up in the current song's tree before its path is read, so a pointer from
        // elsewhere is not followed.
        if (current != nullptr && current->GetFilePath() != nullptr && stored == current->GetFilePath() &&
            context->activeFragment != nullptr &&
            current->GetRoot()->FindInSubtree(context->activeFragment)) {
            CxString text;
            shown = context->activeFragment->GetPath(text).Text();
        }
        if (current != nullptr)
            UnlockSong(current);
        window->UnlockViews();
        return shown;
    };
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return shownPath() == path.Text(); }, 30)) << shownPath();
    ASSERT_TRUE(program.Quit());
}
