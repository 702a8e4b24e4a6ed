// "New Composition" in the running program: the new composition starts with the playhead at its start,
// no loop region and the loop and region play off, whatever the one before had; the timeline keeps the
// time formats chosen. A composition the plug-in host restored replaces the current one the same way. A
// template whose audio clip cannot be loaded names the file, as opening a composition does.
#include "App/Inspectors/TransportPanel.h"
#include "App/Shell/Playback/PlaybackControl.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Widgets/UITextView.h"
#include "Duolith/Windows/UIViewLock.h"
#include "support/CompositionFiles.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"

#include <gtest/gtest.h>

#include <string>

TEST(NewCompositionProgram, ANewCompositionStartsAtItsBeginningWithNoLoop) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(editor, nullptr);
    PlaybackControl* playback = PlaybackControl::Get();
    ASSERT_NE(playback, nullptr);
    auto* context = dynamic_cast<SongEditorContext*>(Context::Find("songeditor"));
    ASSERT_NE(context, nullptr);
    SongEditor* view = context->EditorView();
    ASSERT_NE(view, nullptr);

    // The old composition: the playhead at beat 12, a region looped from bar 2 to bar 4.
    CxMessage move(PlaybackControl::kSetPlayhead);
    move.AddInt32("tick", 3072);
    window->PostMessage(&move);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return playback->Playhead() == 3072 && view->Playhead() == 3072; }));
    ASSERT_TRUE(window->LockViews());
    context->regionStart = 1024;
    context->regionEnd = 4096;
    context->regionEnabled = true;
    playback->Panel()->SetLoop(true);
    playback->Panel()->SetRegionPlay(true);
    // As a drag on the ruler hands the region on: under the views, where the window keeps its copy.
    context->regionChanged();
    window->UnlockViews();
    // The timeline shows time first and samples second, as chosen on its page.
    Context* timeline = Context::Find("Timeline");
    ASSERT_NE(timeline, nullptr);
    for (const uint32 code : {FourCC("tmf1"), FourCC("tmf2")}) {
        CxMessage format(code);
        format.AddInt32("mode", 1);
        timeline->PostMessage(&format, true, 0);
    }
    // The timeline writes the formats under the window's view lock, as the displays read them.
    ASSERT_TRUE(UIDriver::WaitUntil([&] {
        UIViewLock views(window);
        return editor->StoredView().primaryTime == 1 && editor->StoredView().secondaryTime == 6;
    }));
    Song* before = editor->GetSong();

    window->PostWhat(FourCC("New!"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->GetSong() != before; }));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return playback->Playhead() == 0 && view->Playhead() == 0; }));
    ASSERT_TRUE(window->LockViews());
    // The formats are the musician's choice, not the composition's: they stay.
    EXPECT_EQ(editor->StoredView().primaryTime, 1);
    EXPECT_EQ(editor->StoredView().secondaryTime, 6);
    EXPECT_FALSE(context->regionEnabled);
    EXPECT_EQ(context->regionStart, 0);
    EXPECT_EQ(context->regionEnd, 0);
    EXPECT_FALSE(playback->Panel()->Loop());
    EXPECT_FALSE(playback->Panel()->RegionPlay());
    window->UnlockViews();
    ASSERT_TRUE(program.Quit());
}

// The plug-in host hands over a composition it restored: it becomes the window's, with its own history
// step; a message without one changes nothing.
TEST(NewCompositionProgram, ACompositionRestoredByThePluginHostReplacesTheCurrentOne) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    Song* before = editor->GetSong();
    window->PostWhat(FourCC("ExtO"));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(editor->GetSong(), before);

    auto* restored = new Song();
    restored->SetName("From the host");
    CxMessage message(FourCC("ExtO"));
    message.AddPointer("song", restored);
    window->PostMessage(&message);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->GetSong() == restored; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const int32 count = TheHistory().CountVersions();
    std::string step;
    ASSERT_GT(count, 0);
    ASSERT_EQ(TheHistory().GetVersionInfo(count - 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          &step, nullptr, nullptr),
              0);
    EXPECT_EQ(step, "State Restored From VST Host");
    ASSERT_TRUE(program.Quit());
}

// A template chosen from the file menu's "Templates" becomes an untitled composition; an audio file its
// clip names that cannot be loaded is named in the alert.
TEST(NewCompositionProgram, ATemplateWhoseAudioFileCannotBeLoadedNamesTheFile) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    const std::string file = WriteCompositionWithMissingAudio(program.Documents());
    ASSERT_FALSE(file.empty());
    PhraseDefinition::ClearLoadErrorText();
    Song* before = editor->GetSong();
    // As the file page forwards the chosen template.
    CxMessage chosen(FourCC("NewT"));
    chosen.AddString("file", file.c_str());
    window->PostMessage(&chosen);
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->GetSong() != before; }));
    const std::string expected = "Audio file not found:\n" + program.Documents() + "/Gone.wav\n";
    std::string shownText;
    EXPECT_TRUE(viewsearch::WaitUnderViewLock(window, [&] {
        UITextView* shown = editor->MessagePanelText();
        shownText = shown != nullptr && shown->Text() != nullptr ? shown->Text() : "";
        return shownText == expected;
    })) << shownText;
    ASSERT_TRUE(window->LockViews());
    EXPECT_EQ(editor->GetSong()->GetFilePath(), nullptr);
    window->UnlockViews();
    ASSERT_TRUE(program.Quit());
}
