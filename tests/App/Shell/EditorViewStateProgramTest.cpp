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
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <string>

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
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(window->LockViews());
    playback->Panel()->SetLoop(true);
    window->UnlockViews();

    Song* song = LockCurrentSong(editor);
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
    context->activeFragment = section;
    editor->StoreEditorViewState(song);
    EXPECT_STREQ(song->activeViewPath, "");
    context->activeFragment = nullptr;
    UnlockSong(song);
    ASSERT_TRUE(program.Quit());
}
