// The real program: while the chord override is on, the main window names the chord held on the MIDI
// keyboard in the song editor; the chord browser's reveal selects the chord it names, and a preview
// instrument change sets which preview popups can be used.
#include "App/MusicControls/UIChordController.h"
#include "App/Shell/Commands/ChordSelectorCommands.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Song/Song.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Windows/UIWindow.h"
#include "support/LooperState.h"
#include "support/ProgramHarness.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// The program's engine, looked up once it started (the lookup is null while another thread holds its lock).
RTMidiEngine* gMidi = nullptr;

void Key(uint32 note, bool down) {
    RTMidiEngine::ProcessInput((down ? 0x90u : 0x80u) | note << 8 | (down ? 100u : 0u) << 16, uint32(-1),
                               gMidi);
}

UIWindow* StartProgram(ProgramHarness& program) {
    UIWindow* window = program.Start();
    if (window == nullptr || !program.WaitStarted() ||
        !UIDriver::WaitUntil([] { return (gMidi = ExistingMidiEngine()) != nullptr; }))
        return nullptr;
    return window;
}

TEST(ChordPickerProgram, TheHeldChordIsNamedInTheSongEditorAndTheBrowserRevealsAChord) {
    ProgramHarness program;
    UIWindow* window = StartProgram(program);
    ASSERT_NE(window, nullptr);
    SongEditor* editor = VARNEditor::Instance()->SongEditorView();
    ASSERT_NE(editor, nullptr);
    // With the chord override off the keyboard's chords are not passed on.
    for (uint32 note : {60u, 64u, 67u})
        Key(note, true);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_STREQ(editor->overrideChordText, "");
    for (uint32 note : {60u, 64u, 67u})
        Key(note, false);
    // The song editor's switch lives as long as the process: after an earlier run left it on, the first
    // press turns it off.
    ASSERT_TRUE(window->LockViews());
    editor->ToggleChordOverride();
    if (!VARNEditor::Instance()->ChordInputOn())
        editor->ToggleChordOverride();
    window->UnlockViews();
    ASSERT_TRUE(VARNEditor::Instance()->ChordInputOn());
    for (uint32 note : {60u, 64u, 67u})
        Key(note, true);
    const std::string expected = [] {
        Chord major = Chord::ChordFromText("C");
        return std::string(major.NameText(0, nullptr));
    }();
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return std::string(editor->overrideChordText) == expected; }, 20))
        << editor->overrideChordText << " / " << expected;
    // The tracks render against it.
    {
        Song* song = LockCurrentSong(VARNEditor::Instance());
        ASSERT_NE(song, nullptr);
        Chord held;
        song->ChordOverride(&held);
        UnlockSong(song);
        EXPECT_EQ(std::string(held.NameText(0, nullptr)), expected);
    }
    for (uint32 note : {60u, 64u, 67u})
        Key(note, false);

    ASSERT_NE(gChordDB, nullptr);
    Record2* minor = gChordDB->FindByName("Minor", nullptr);
    ASSERT_NE(minor, nullptr);
    CxMessage reveal(UIChordController::kRevealChord);
    reveal.AddString("scrollto", "Minor");
    window->PostMessage(&reveal);
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return minor->is_selected != 0; }, 20));
}

// A chord the library lacks, played with the chord override on: named in the stored naming scheme (by
// its intervals unless chosen otherwise) and kept among the library's user-defined chords.
TEST(ChordPickerProgram, AnUnknownHeldChordIsNamedByItsIntervalsAndKeptAsAUserDefinedChord) {
    ProgramHarness program;
    UIWindow* window = StartProgram(program);
    ASSERT_NE(window, nullptr);
    SongEditor* editor = VARNEditor::Instance()->SongEditorView();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(gChordDB, nullptr);
    ASSERT_EQ(gChordDB->FindByName("(R-b2-2-b3)", nullptr), nullptr);
    // The song editor's switch lives as long as the process: after an earlier start left it on, the
    // first press turns it off.
    ASSERT_TRUE(window->LockViews());
    editor->ToggleChordOverride();
    if (!VARNEditor::Instance()->ChordInputOn())
        editor->ToggleChordOverride();
    window->UnlockViews();
    ASSERT_TRUE(VARNEditor::Instance()->ChordInputOn());
    for (uint32 note : {60u, 61u, 62u, 63u})
        Key(note, true);
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return std::string(editor->overrideChordText) == "C (R-b2-2-b3)"; }, 20))
        << editor->overrideChordText;
    // Released key by key: what remains is named, not kept.
    ASSERT_EQ(gChordDB->FindByName("(R-2-b3)", nullptr), nullptr);
    Key(61, false);
    ASSERT_TRUE(looperstate::WaitUntil(
        window, [&] { return std::string(editor->overrideChordText) != "C (R-b2-2-b3)"; }, 20));
    EXPECT_EQ(gChordDB->FindByName("(R-2-b3)", nullptr), nullptr);
    for (uint32 note : {60u, 62u, 63u})
        Key(note, false);
    const Record2* kept = gChordDB->FindByName("(R-b2-2-b3)", "User Defined");
    ASSERT_NE(kept, nullptr);
    // Played again it is the library's chord: one record.
    for (uint32 note : {62u, 63u, 64u, 65u})
        Key(note, true);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    for (uint32 note : {62u, 63u, 64u, 65u})
        Key(note, false);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // Counted under the library's lock: the chord browser's looper sorts the records after the store.
    int32 named = 0;
    CxAutoLock library(gChordDB->lock.get());
    for (int32 i = 0; i < gChordDB->CountRecords(); ++i) {
        const Record2* record = gChordDB->RecordAt(i);
        named += record != nullptr && std::strcmp(record->name, "(R-b2-2-b3)") == 0 ? 1 : 0;
    }
    EXPECT_EQ(named, 1);
}

// 'PIch': each preview slot's device and channel popups are usable only for a MIDI-device instrument.
TEST(ChordPickerProgram, APreviewInstrumentChangeEnablesOnlyTheMidiSlotsPopups) {
    ProgramHarness program;
    UIWindow* window = StartProgram(program);
    ASSERT_NE(window, nullptr);
    std::vector<UIView*> popups;
    window->LockViews();
    UIView* page = window->FindView("previewsett");
    std::function<void(UIView*)> walk = [&](UIView* view) {
        if (view->Name() != nullptr &&
            (std::strcmp(view->Name(), "TMidiOut") == 0 || std::strcmp(view->Name(), "TRchannel") == 0))
            popups.push_back(view);
        for (int32 i = 0; i < view->CountChildren(); ++i)
            walk(view->ChildAt(i));
    };
    if (page != nullptr)
        walk(page);
    // Whatever they showed before, the command sets them from the instruments.
    for (UIView* popup : popups)
        popup->SetEnabled(true);
    window->UnlockViews();
    ASSERT_EQ(popups.size(), 8u);
    CxMessage changed(ChordSelectorCommands::kInstrumentChanged);
    window->PostMessage(&changed);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // The page's order: chord, bass, scale, rhythm; device then channel in each row.
    const int32 slots[] = {EditorPreferences::kChordPreview, EditorPreferences::kBassPreview,
                           EditorPreferences::kScalePreview, EditorPreferences::kRhythmPreview};
    for (size_t i = 0; i < 4; ++i) {
        const bool midi = VARNEditor::Instance()->EditablePreviews().At(slots[i]).kind == Instrument::kMidi;
        EXPECT_EQ(popups[2 * i]->IsEnabled(), midi) << i;
        EXPECT_EQ(popups[2 * i + 1]->IsEnabled(), midi) << i;
    }
}

} // namespace
