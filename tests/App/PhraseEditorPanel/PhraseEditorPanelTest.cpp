// The Phrase Editor tab's panel: naming on apply and save, the beat buttons, opening a composition phrase
// and writing it back, the refusals when the target is gone, and editing in its piano roll on a headless
// window.
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"

#include "App/ChordSelector/ChordPalette.h"
#include "App/Generation/ValueSlider.h"
#include "App/MusicControls/UIChordController.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/TimelineRulerStrip.h"
#include "BaseClasses/Core/TokenTable.h"
#include "BaseClasses/Generators/LineGenerators.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Phrases/PhraseClipboard.h"
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextControlWin32.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "support/AbsoluteNote.h"
#include "support/BuiltinFaces.h"
#include "support/Screenshots.h"
#include "support/TempFolder.h"
#include "support/TestWindow.h"
#include "support/UIDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(PhraseEditorPanelNames, ApplyCountsTheVersionUpUnlessAnotherNameWasTyped) {
    struct Case {
        const char* current;
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {"X", "X", "X v1"},
        {"Bass v1", "Bass v1", "Bass v2"},
        {"Bass v", "Bass v", "Bass v1"},
        {"Rev", "Rev", "Rev1"},
        {"Groove", "Groove", "Groove v1"},
        {"X v1", "Y", "Y"},
        {"", "", "Edited"},
        {"X", "", "Edited"},
        {"Solo v2b", "Solo v2b", "Solo v2b v1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhraseEditorPanel::NextVersionName(c.current, c.typed), c.result) << c.current;
}

TEST(PhraseEditorPanelNames, AutoIncrementCountsTheLastNumberKeepingItsWidth) {
    struct Case {
        const char* name;
        const char* next;
    };
    for (const Case c : {Case{"Riff", "Riff002"}, Case{"Take 99", "Take 100"}, Case{"A007b", "A008b"},
                         Case{"{date} Jam", "{date} Jam002"}, Case{"Loop 099", "Loop 100"}, Case{"", ""},
                         Case{"Take 99999999999999999999", "Take 100000000000000000000"}})
        EXPECT_EQ(PhraseEditorPanel::AutoIncrement(c.name), c.next) << c.name;
    EXPECT_EQ(PhraseEditorPanel::NoteColoringFromSetting(1), 139u);
    EXPECT_EQ(PhraseEditorPanel::NoteColoringFromSetting(12), 12u);
}

class PhraseEditorPanelTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        // The tests on a window need it headless however the program was started.
        ::setenv("VELLATONE_PLATFORM", "headless", 1);
        ResetWindowSystem();
        ModelSettings::ResetAll();
        SongEditorContext::RegisterColorRoles(manager);
        songtest::Build(song, {songtest::Node("Verse", {songtest::LineOf("V1", {"C", "F", "G", "C"})})});
        track = song.CreateTrack(nullptr, 0);
        state.song = [this] { return &song; };
        state.alert = [this](const char* text) { alerts.push_back(text); };
        state.recordStep = [this](const char* text) { steps.push_back(text); };
        root.reset(PhraseEditorPanel::Build(state));
    }
    void TearDown() override {
        root.reset();
        ModelSettings::ResetAll();
        BuiltinFacesTest::TearDown();
    }
    // The tab's page laid out to fill the window, which owns it from now on.
    void ShowPage(TestWindow& window) {
        UIView* page = root.release();
        const CxRect bounds = window.window->Bounds();
        window.window->LockViews();
        page->MoveTo(CxPoint(0, 0), false);
        page->ResizeTo(bounds.Width(), bounds.Height(), false);
        // The rows' sizes first, as the window's layout takes them.
        page->CalcSizes();
        page->Layout(bounds.Width(), bounds.Height());
        window.window->UnlockViews();
        window.Add(page);
    }
    // The page with a piano roll of sixteen beats at 64 pixels a beat: far wider than the window.
    PhraseEditorElement* ShowWidePianoRoll(TestWindow& window) {
        ShowPage(window);
        PhraseEditorElement* editor = state.phraseEditor;
        window.window->LockViews();
        editor->SetVisibleRange(0, 16 * 256);
        editor->SetZoom(64);
        editor->SetWidth(float(16 * 64));
        window.window->UnlockViews();
        editor->Invalidate(0);
        EXPECT_TRUE(window.window->UpdateNow());
        return editor;
    }
    Phrase* CompositionPhrase(const char* name, int32 start) {
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(1024);
        phrase->definition.name = name;
        phrase->definition.AddNote(Absolute(60, 0, 256));
        EXPECT_TRUE(track->AddPhrase(phrase, start));
        return phrase;
    }

    StandardHarmonyLibraries libraries;
    Song song;
    Track* track = nullptr;
    PhraseEditorPanelState state;
    std::unique_ptr<UIView> root;
    std::vector<std::string> alerts;
    std::vector<std::string> steps;
};

TEST_F(PhraseEditorPanelTest, RecTellsHowATakeStartsAndEnds) {
    ASSERT_NE(state.recordButton, nullptr);
    EXPECT_STREQ(state.recordButton->HelpText(),
                 "Record a phrase from the MIDI input.\nThe first note ON event starts the recording,\nwhich "
                 "ends automatically after all keys are\nreleased and a few seconds elapsed.");
}

TEST_F(PhraseEditorPanelTest, ApplyingNamesTheVersionsAndWritesTheNotesBack) {
    Phrase* target = CompositionPhrase("X", 1024);
    PhraseEditorPanel::EditSongEditorPhrase(state, target, track, 1024);
    EXPECT_EQ(std::string(PhraseEditorPanel::NameText(state)), "X");
    Phrase* edited = state.phraseEditor->PhraseAt(0);
    ASSERT_EQ(edited, state.editedPhrase.get());
    edited->flattened.InsertNote(Absolute(64, 512, 128), false);

    ASSERT_TRUE(PhraseEditorPanel::ApplyChanges(state));
    EXPECT_EQ(std::string(target->definition.name.Text()), "X v1");
    ASSERT_EQ(target->definition.CountNotes(), 2);
    EXPECT_EQ(target->definition.NoteAt(1).startbeat, 512);
    EXPECT_EQ(steps, std::vector<std::string>{"Phrase edited"});
    // Again without reopening: the edited notes still carry X.
    ASSERT_TRUE(PhraseEditorPanel::ApplyChanges(state));
    EXPECT_EQ(std::string(target->definition.name.Text()), "X v1");
    // Reopened, the name field shows X v1.
    PhraseEditorPanel::EditSongEditorPhrase(state, target, track, 1024);
    ASSERT_TRUE(PhraseEditorPanel::ApplyChanges(state));
    EXPECT_EQ(std::string(target->definition.name.Text()), "X v2");
}

// Apply runs on the thread that pressed its button, while the window paints the edited phrase and the
// composition's lanes paint the phrase it writes to: both change only under the window's views.
TEST_F(PhraseEditorPanelTest, ApplyingWaitsForTheWindowsViews) {
    TestWindow window(900, 400);
    ShowPage(window);
    Phrase* target = CompositionPhrase("X", 1024);
    {
        // The window paints the edited phrase: it is opened, as the program opens it, and the test's own
        // edit made under its views.
        UIViewLock views(window.window);
        PhraseEditorPanel::EditSongEditorPhrase(state, target, track, 1024);
        state.phraseEditor->PhraseAt(0)->flattened.InsertNote(Absolute(64, 512, 128), false);
    }
    std::future<bool> applied;
    {
        UIViewLock views(window.window);
        ASSERT_TRUE(views.Held());
        applied = std::async(std::launch::async, [this] { return PhraseEditorPanel::ApplyChanges(state); });
        // An apply that ignored the views would be done at once.
        EXPECT_EQ(applied.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        EXPECT_EQ(target->definition.CountNotes(), 1);
    }
    EXPECT_TRUE(applied.get());
    EXPECT_EQ(target->definition.CountNotes(), 2);
    EXPECT_EQ(std::string(target->definition.name.Text()), "X v1");
}

// A generated phrase opens as the notes it plays, and what is applied back is those notes alone: the
// generator goes with its flags, so the phrase is neither saved with nor taken for the generator.
TEST_F(PhraseEditorPanelTest, AGeneratedPhraseIsAppliedBackAsPlainNotesWithoutItsGenerator) {
    auto* target = new Phrase(nullptr);
    DefineLineGenerator(target->definition);
    GeneratorDescriptor* curve = target->definition.generator.get();
    curve->ClearPoints(0);
    curve->AppendPoint(0, 0, 60.0f, 0);
    curve->AppendPoint(0, 1024, 67.0f, 0);
    target->SetLength(1024);
    ASSERT_TRUE(track->AddPhrase(target, 0));
    track->InvalidateAll(true);
    track->Update();
    const int32 played = target->processed.CountNotes();
    ASSERT_GT(played, 0);

    PhraseEditorPanel::EditSongEditorPhrase(state, target, track, 0);
    EXPECT_EQ(state.editedDefinition.generator, nullptr);
    EXPECT_EQ(state.editedDefinition.flags & 0xCC140u, 0u);
    ASSERT_TRUE(PhraseEditorPanel::ApplyChanges(state));
    EXPECT_EQ(target->definition.generator, nullptr);
    EXPECT_EQ(target->definition.flags & 0xCC140u, 0u);
    EXPECT_EQ(target->definition.CountNotes(), played);
    for (const PhraseNote& note : target->definition.notes)
        EXPECT_EQ(note.noteflags & PhraseNote::kEditMark, 0u);
}

// The name typed takes the tokens' values, and the track's views hear that its contents changed.
TEST_F(PhraseEditorPanelTest, ApplyingExpandsTheNamesTokensAndTellsTheTracksViews) {
    Phrase* target = CompositionPhrase("X", 1024);
    std::vector<Track*> told;
    state.trackChanged = [&](Track* changed) { told.push_back(changed); };
    state.windowTokens = [](TokenTable& tokens) { tokens.Set("title", "Night Song"); };
    PhraseEditorPanel::EditSongEditorPhrase(state, target, track, 1024);
    PhraseEditorPanel::SetNameText(state, "{title} Bass {unknown}");
    ASSERT_TRUE(PhraseEditorPanel::ApplyChanges(state));
    EXPECT_EQ(std::string(target->definition.name.Text()), "Night Song Bass {unknown}");
    EXPECT_EQ(told, std::vector<Track*>{track});
}

// A phrase opened from a drum track is edited in drum rows with the wide column for the drum names; the
// next phrase from another track gets the keyboard back.
TEST_F(PhraseEditorPanelTest, APhraseFromADrumTrackIsShownInDrumRows) {
    Track* drums = song.CreateTrack(nullptr, 0);
    drums->SetKind(Track::kDrumTrack);
    auto* beat = new Phrase(nullptr);
    beat->SetLength(1024);
    beat->definition.AddNote(Absolute(36, 0, 64));
    ASSERT_TRUE(drums->AddPhrase(beat, 0));
    PhraseEditorPanel::EditSongEditorPhrase(state, beat, drums, 0);
    PhraseEditorElement* editor = state.phraseEditor;
    EXPECT_NE(editor->Flags64() & PhraseEditorElement::kDrumStyle, 0u);
    EXPECT_EQ(editor->pitchColumnWidth, 100.0f);
    ASSERT_NE(editor->GetDrumMap(), nullptr);
    Phrase* keys = CompositionPhrase("Keys", 1024);
    PhraseEditorPanel::EditSongEditorPhrase(state, keys, track, 1024);
    EXPECT_EQ(editor->Flags64() & PhraseEditorElement::kDrumStyle, 0u);
    EXPECT_EQ(editor->pitchColumnWidth, 32.0f);
}

TEST_F(PhraseEditorPanelTest, ApplyingToADeletedPhraseChangesNothing) {
    Phrase* target = CompositionPhrase("X", 0);
    PhraseEditorPanel::EditSongEditorPhrase(state, target, track, 0);
    track->RemovePhrase(target, true, true);
    EXPECT_FALSE(PhraseEditorPanel::ApplyChanges(state));
    EXPECT_EQ(alerts, std::vector<std::string>{"Cannot apply edited phrase: original phrase was deleted!"});
    EXPECT_TRUE(steps.empty());
}

TEST_F(PhraseEditorPanelTest, APhraseTheTrackKeepsForIdeasIsEditedInPlaceUntilItIsRemoved) {
    // One of the phrases the idea tool may use: the track keeps it but never plays it.
    auto* pooled = new Phrase(nullptr);
    pooled->SetLength(1024);
    pooled->definition.name = "Idea";
    pooled->definition.AddNote(Absolute(60, 0, 256));
    pooled->track = track;
    track->idea.possiblePhrases.AddItem(pooled);
    PhraseEditorPanel::EditSongEditorPhrase(state, pooled, track, 0);
    ASSERT_EQ(state.editedPhrase->flattened.CountNotes(), 1);
    state.editedPhrase->flattened.InsertNote(Absolute(67, 512, 128), false);
    ASSERT_TRUE(PhraseEditorPanel::ApplyChanges(state));
    EXPECT_EQ(std::string(pooled->definition.name.Text()), "Idea v1");
    EXPECT_EQ(pooled->definition.CountNotes(), 2);
    EXPECT_EQ(track->TrackPhraseCount(), 0);
    EXPECT_EQ(steps, std::vector<std::string>{"Phrase edited"});

    // Removed from the pool meanwhile: nothing is written anywhere.
    delete static_cast<Phrase*>(track->idea.possiblePhrases.RemoveItem(0));
    EXPECT_FALSE(PhraseEditorPanel::ApplyChanges(state));
    EXPECT_EQ(alerts, std::vector<std::string>{"Cannot apply edited phrase: original phrase was deleted!"});
}

TEST_F(PhraseEditorPanelTest, UndoAndRedoStepThroughTheTabsOwnListWithoutTheSelection) {
    Phrase* edited = state.editedPhrase.get();
    edited->flattened.InsertNote(Absolute(60, 0, 128), true);
    PhraseEditorPanel::SyncAfterEdit(state);
    PhraseEditorPanel::InsertBeatBeforeFirst(state);
    ASSERT_EQ(state.editedPhrase->flattened.NoteAt(0).startbeat, 256);

    ASSERT_TRUE(PhraseEditorPanel::Undo(state));
    ASSERT_EQ(state.editedPhrase->flattened.CountNotes(), 1);
    EXPECT_EQ(state.editedPhrase->flattened.NoteAt(0).startbeat, 0);
    EXPECT_EQ(state.editedPhrase->flattened.NoteAt(0).noteflags & PhraseNote::kSelected, 0u);
    ASSERT_TRUE(PhraseEditorPanel::Undo(state));
    EXPECT_EQ(state.editedPhrase->flattened.CountNotes(), 0);
    EXPECT_FALSE(PhraseEditorPanel::Undo(state));
    ASSERT_TRUE(PhraseEditorPanel::Redo(state));
    EXPECT_EQ(state.editedPhrase->flattened.CountNotes(), 1);
    // A new step after an undo drops what could have been redone.
    PhraseEditorPanel::RemoveFirstBeat(state);
    EXPECT_FALSE(PhraseEditorPanel::Redo(state));
}

TEST_F(PhraseEditorPanelTest, TheBeatButtonsShiftTheNotesAndKeepOneBeat) {
    Phrase* edited = state.editedPhrase.get();
    ASSERT_EQ(edited->Length(), 1024);
    edited->flattened.InsertNote(Absolute(60, 0, 128), false);
    edited->flattened.InsertNote(Absolute(62, 768, 128), false);
    PhraseEditorPanel::InsertBeatBeforeFirst(state);
    EXPECT_EQ(edited->Length(), 1280);
    EXPECT_EQ(state.phraseEditor->VisibleEnd(), 1280);
    ASSERT_EQ(edited->flattened.CountNotes(), 2);
    EXPECT_EQ(edited->flattened.NoteAt(0).startbeat, 256);
    EXPECT_EQ(edited->flattened.NoteAt(1).startbeat, 1024);

    // A phrase of one beat keeps it.
    state.editedDefinition.length = 256;
    PhraseEditorPanel::LoadDefinition(state);
    edited = state.editedPhrase.get();
    edited->flattened.InsertNote(Absolute(60, 0, 128), false);
    PhraseEditorPanel::RemoveFirstBeat(state);
    EXPECT_EQ(edited->Length(), 256);
    EXPECT_EQ(edited->flattened.NoteAt(0).startbeat, 0);
}

TEST_F(PhraseEditorPanelTest, APhraseOfPartOfABeatShowsWholeBeats) {
    state.editedDefinition.length = 300;
    PhraseEditorPanel::LoadDefinition(state);
    EXPECT_EQ(state.phraseEditor->VisibleStart(), 0);
    EXPECT_EQ(state.phraseEditor->VisibleEnd(), 512);
    ASSERT_NE(state.lengthSlider, nullptr);
    EXPECT_EQ(state.lengthSlider->value, 1);
}

TEST_F(PhraseEditorPanelTest, ADoubleClickInThePianoRollDrawsANoteOfTheEditedPhrase) {
    TestWindow window(900, 400);
    ShowPage(window);
    PhraseEditorElement* editor = state.phraseEditor;
    editor->SetSnap(64);
    ASSERT_TRUE(window.window->UpdateNow());
    const CxRect frame = editor->Frame();
    ASSERT_GT(frame.Width(), 200.0f);
    const float left = editor->NoteAreaLeft();
    // Beat 1 of the 4-beat phrase, on the row of pitch 64.
    const int32 x = int32(left + float(editor->Zoom()) + 2.0f);
    const int32 y = int32(editor->PitchToY(64.0f) - editor->RowHeight() / 2);
    ASSERT_EQ(editor->RowPitchAtY(float(y), true), 64);
    window.native->InjectClicks(x, y, 1, 2, 0);
    ASSERT_TRUE(window.Settle());
    Phrase* edited = state.editedPhrase.get();
    ASSERT_EQ(edited->flattened.CountNotes(), 1);
    const PhraseNote& note = edited->flattened.NoteAt(0);
    EXPECT_EQ(note.startbeat, 256);
    EXPECT_EQ(note.notelength, 64);
    EXPECT_EQ(note.pitch, 64);
    // The C major context stores it as a chord-relative note, not as a key.
    EXPECT_EQ(note.noteflags & PhraseNote::kAbsolute, 0u);
    editor->Invalidate(0);
    ASSERT_TRUE(window.window->UpdateNow());
    // The note's box against the same row two beats later.
    float l, t, r, b;
    editor->NoteRect(edited, note, &l, &t, &r, &b);
    const int32 row = int32((t + b) / 2);
    EXPECT_NE(window.native->PresentedPixel(int32(l) + 6, row),
              window.native->PresentedPixel(int32(l) + 6 + 2 * editor->Zoom(), row));
    window.window->LockViews();
    editor->ClearContents();
    window.window->UnlockViews();
}

// With "Automatically Extend Phrase" a note dragged longer over the phrase's end lengthens the phrase:
// by a beat for 1 tick over, by two for 200.
TEST_F(PhraseEditorPanelTest, ANoteDraggedOverTheEndGrowsThePhraseByWholeBeats) {
    ASSERT_NE(state.autoExtendPhrase, 0u);
    TestWindow window(1300, 400);
    ShowPage(window);
    PhraseEditorElement* editor = state.phraseEditor;
    Phrase* edited = state.editedPhrase.get();
    NativeWindowHeadless* native = window.native;
    struct Case {
        int32 overhang;
        int32 length;
    };
    int32 pressX = 0;
    for (const Case& c : {Case{1, 1280}, Case{200, 1536}, Case{0, 1024}}) {
        SCOPED_TRACE(c.overhang);
        window.window->LockViews();
        edited->flattened.ClearNotes();
        edited->flattened.InsertNote(Absolute(64, 512, 256), false);
        edited->SetLength(1024);
        editor->SetEditedPhraseLength(1024, false, false);
        // One pixel a tick.
        editor->SetZoom(256);
        state.phraseRuler->Arrange(state.phraseRuler->Frame().Width());
        editor->SetSnap(64);
        window.window->UnlockViews();
        editor->Invalidate(0);
        ASSERT_TRUE(window.window->UpdateNow());
        ASSERT_EQ(editor->Zoom(), 256);
        // Each press somewhere else in the note: two at one place would make a double click.
        const int32 x = int32(editor->NoteAreaLeft()) + 512 + 40 + pressX;
        pressX += 20;
        const int32 y = int32(editor->PitchToY(64.0f) - editor->RowHeight() / 2);
        // Shift drags by single ticks: the note ends 1 or 200 ticks past the phrase's 1024.
        const int32 to = x + 256 + c.overhang;
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count == 1)
                native->InjectMotion(to, y, kModifierShift);
            else if (count == 4)
                native->InjectButton(to, y, 1, false, kModifierShift);
            else
                return;
            WaitUntil([&] { return native->PendingEvents() == 0; });
        });
        native->InjectButton(x, y, 1, true, kModifierShift);
        ASSERT_TRUE(window.Settle());
        ASSERT_EQ(edited->flattened.CountNotes(), 1);
        EXPECT_EQ(edited->flattened.NoteAt(0).startbeat, 512);
        EXPECT_EQ(edited->flattened.NoteAt(0).notelength, 512 + c.overhang);
        EXPECT_EQ(edited->Length(), c.length);
        EXPECT_EQ(editor->VisibleEnd(), c.length);
        // The roll widens with the phrase: the note is drawn to its end.
        window.window->LockViews();
        EXPECT_GE(editor->Frame().right, editor->NoteAreaLeft() + float(c.length));
        window.window->UnlockViews();
    }
    window.window->LockViews();
    editor->ClearContents();
    window.window->UnlockViews();
}

// A longer phrase from the Length slider or from "Insert One Beat Before First" widens the piano roll at
// once: its last beat can be drawn in without resizing the window.
TEST_F(PhraseEditorPanelTest, ALongerLengthWidensThePianoRollAtOnce) {
    TestWindow window(1300, 500);
    ShowPage(window);
    PhraseEditorElement* editor = state.phraseEditor;
    ASSERT_TRUE(window.Settle());
    const auto frameOf = [&](UIView* view) {
        window.window->LockViews();
        const CxRect frame = view->Frame();
        window.window->UnlockViews();
        return frame;
    };
    // The roll reaches the end of its range, drawn at its zoom after the keyboard column.
    const auto coversRange = [&] {
        window.window->LockViews();
        const float end = editor->NoteAreaLeft() +
                          float(int64(editor->VisibleEnd() - editor->VisibleStart()) * editor->Zoom() / 256);
        const bool covered = editor->Frame().right >= end;
        window.window->UnlockViews();
        return covered;
    };
    ASSERT_TRUE(coversRange());
    const float before = frameOf(editor).Width();
    // The page's order: the roll first, then the transport row, then the library row, between 16-pixel
    // margins; the roll takes the height they leave.
    const CxRect roll = frameOf(state.phraseRuler);
    EXPECT_LT(roll.bottom, frameOf(state.playButton).top);
    EXPECT_LT(frameOf(state.playButton).bottom, frameOf(state.applyButton).top);
    EXPECT_EQ(frameOf(state.applyButton).left, 16.0f);
    EXPECT_GT(roll.Height(), 150.0f);

    // Two notches of the wheel over the slider: six beats.
    const CxRect slider = frameOf(state.lengthSlider);
    const CxPoint face(slider.left + slider.Width() / 2, slider.top + slider.Height() / 2);
    ASSERT_TRUE(UIDriver::Wheel(window.window, face));
    ASSERT_TRUE(UIDriver::Wheel(window.window, face));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return state.lengthSlider->value == 6; }))
        << state.lengthSlider->value;
    ASSERT_TRUE(window.Settle());
    EXPECT_EQ(editor->VisibleEnd(), 6 * 256);
    EXPECT_TRUE(coversRange()) << frameOf(editor).Width() << " was " << before;

    const CxRect options = frameOf(state.viewOptionsPopup);
    const int32 x = int32(options.left + options.Width() / 2), y = int32(options.top + options.Height() / 2);
    window.native->InjectMotion(x, y, 0);
    window.native->InjectButton(x, y, UIDriver::kPrimary, true, 0);
    window.native->InjectButton(x, y, UIDriver::kPrimary, false, 0);
    ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
    ASSERT_TRUE(UIDriver::ChooseMenuItem("Insert One Beat Before First"));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->VisibleEnd() == 7 * 256; }));
    ASSERT_TRUE(window.Settle());
    EXPECT_EQ(state.lengthSlider->value, 7);
    EXPECT_TRUE(coversRange()) << frameOf(editor).Width() << " was " << before;
    window.window->InvalidateAll();
    ASSERT_TRUE(window.window->UpdateNow());
    EXPECT_TRUE(SaveScreenshot("phrase-editor-seven-beats", ScreenshotFromPng(window.native->Snapshot())));
}

// In drum rows Ctrl with Alt makes one drum note (no chord stack there), drawn under the pencil, which
// the release takes back.
TEST_F(PhraseEditorPanelTest, CtrlAltInADrumRowMakesOneDrumNoteUnderThePencil) {
    Track* drums = song.CreateTrack(nullptr, 0);
    drums->SetKind(Track::kDrumTrack);
    auto* beat = new Phrase(nullptr);
    beat->SetLength(1024);
    ASSERT_TRUE(drums->AddPhrase(beat, 0));
    PhraseEditorPanel::EditSongEditorPhrase(state, beat, drums, 0);
    TestWindow window(900, 400);
    ShowPage(window);
    PhraseEditorElement* editor = state.phraseEditor;
    editor->SetSnap(64);
    ASSERT_TRUE(window.window->UpdateNow());
    const int32 x = int32(editor->NoteAreaLeft() + float(editor->Zoom()) + 2.0f);
    const CxRect frame = editor->Frame();
    const int32 y = int32((frame.top + frame.bottom) / 2);
    const int32 key = editor->RowPitchAtY(float(y), true);
    ASSERT_GE(key, 0);
    NativeWindowHeadless* native = window.native;
    NativeCursor during = NativeCursor::kArrow;
    {
        // The press runs the length drag; it ends at its first poll.
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count == 1) {
                WaitUntil([&] { return window.window->CurrentCursor() == NativeCursor::kPencil; });
                during = window.window->CurrentCursor();
                native->InjectButton(x, y, 1, false, 0);
            }
        });
        native->InjectButton(x, y, 1, true, kModifierControl | kModifierAlt);
        ASSERT_TRUE(window.Settle());
    }
    EXPECT_EQ(during, NativeCursor::kPencil);
    // Given back on the window's thread.
    EXPECT_TRUE(WaitUntil([&] { return window.window->CurrentCursor() == NativeCursor::kArrow; }));
    Phrase* edited = state.editedPhrase.get();
    ASSERT_EQ(edited->flattened.CountNotes(), 1);
    EXPECT_EQ(edited->flattened.NoteAt(0).noteflags & ~PhraseNote::kSelected, 0x4010u);
    EXPECT_EQ(edited->flattened.NoteAt(0).noteindex, key);
    EXPECT_EQ(edited->flattened.NoteAt(0).startbeat, 256);
    window.window->LockViews();
    editor->ClearContents();
    window.window->UnlockViews();
}

// A band dragged past the right edge of the piano roll scrolls it on by half the distance past the
// edge, and back at the left edge; the band keeps its anchor on the notes it started on.
TEST_F(PhraseEditorPanelTest, ABandNearTheEdgesScrollsThePianoRoll) {
    TestWindow window(600, 400);
    PhraseEditorElement* editor = ShowWidePianoRoll(window);
    UIView* scroller = editor->Parent();
    ASSERT_NE(scroller, nullptr);
    ASSERT_TRUE(scroller->DataRect().IsValid());
    ASSERT_EQ(scroller->ScrollOffset().x, 0.0f);
    const CxRect seen = scroller->Frame();
    const int32 y = int32(editor->PitchToY(64.0f) - editor->RowHeight() / 2);
    const int32 x = int32(editor->NoteAreaLeft()) + 40;
    NativeWindowHeadless* native = window.native;
    float afterRight = 0.0f;
    {
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count == 1) {
                native->InjectMotion(x + 20, y, 0);
            } else if (count == 3) {
                // 60 pixels past the edge's 32-pixel margin.
                native->InjectMotion(int32(seen.right) - 32 + 60, y, 0);
            } else if (count == 8) {
                afterRight = scroller->ScrollOffset().x;
                native->InjectMotion(int32(seen.left) - 40, y, 0);
            } else if (count == 60) {
                native->InjectButton(int32(seen.left) - 40, y, 1, false, 0);
            }
            if (count <= 60)
                WaitUntil([&] { return native->PendingEvents() == 0; });
        });
        native->InjectButton(x, y, 1, true, 0);
        ASSERT_TRUE(window.Settle());
    }
    // Each poll past the edge scrolls 30 pixels on.
    EXPECT_GE(afterRight, 60.0f);
    EXPECT_EQ(std::fmod(afterRight, 30.0f), 0.0f);
    // Back at the left edge it scrolls to the start and no further.
    EXPECT_EQ(scroller->ScrollOffset().x, 0.0f);
    window.window->LockViews();
    editor->ClearContents();
    window.window->UnlockViews();
}

// The pitch column stays at the left of the scrolled piano roll and takes presses there: a drag in it
// scrolls the rows under the vertical-resize cursor, which the release gives back.
TEST_F(PhraseEditorPanelTest, ThePitchColumnOfAScrolledPianoRollScrollsTheRowsUnderItsOwnCursor) {
    TestWindow window(600, 400);
    PhraseEditorElement* editor = ShowWidePianoRoll(window);
    UIView* scroller = editor->Parent();
    ASSERT_NE(scroller, nullptr);
    window.window->LockViews();
    // The first arranges the ruler's data for the new zoom, the second scrolls over it.
    state.phraseRuler->ScrollToX(200);
    state.phraseRuler->ScrollToX(200);
    window.window->UnlockViews();
    ASSERT_EQ(scroller->ScrollOffset().x, 200.0f);
    editor->Invalidate(0);
    ASSERT_TRUE(window.window->UpdateNow());
    const CxRect seen = scroller->Frame();
    const int32 x = int32(seen.left) + 5;
    const int32 y = int32((seen.top + seen.bottom) / 2);
    const int16 bottom = editor->BottomPitch();
    NativeWindowHeadless* native = window.native;
    NativeCursor during = NativeCursor::kArrow;
    {
        SteppedSnooze snooze([&](int32 count, int64) {
            if (count == 2) {
                native->InjectMotion(x, y + int32(4 * editor->RowHeight()), 0);
            } else if (count == 5) {
                // The window's thread shows the cursor.
                WaitUntil([&] { return window.window->CurrentCursor() == NativeCursor::kResizeVertical; });
                during = window.window->CurrentCursor();
                native->InjectButton(x, y + int32(4 * editor->RowHeight()), 1, false, 0);
            }
            if (count <= 5)
                WaitUntil([&] { return native->PendingEvents() == 0; });
        });
        native->InjectButton(x, y, 1, true, 0);
        ASSERT_TRUE(window.Settle());
    }
    EXPECT_EQ(during, NativeCursor::kResizeVertical);
    // Given back on the window's thread.
    EXPECT_TRUE(WaitUntil([&] { return window.window->CurrentCursor() == NativeCursor::kArrow; }));
    EXPECT_GT(editor->BottomPitch(), bottom);
    // A double click in the column fits the rows to the notes again.
    native->InjectClicks(x, y, 1, 2, 0);
    ASSERT_TRUE(window.Settle());
    editor->Invalidate(0);
    ASSERT_TRUE(window.window->UpdateNow());
    EXPECT_EQ(editor->BottomPitch(), bottom);
    window.window->LockViews();
    editor->ClearContents();
    window.window->UnlockViews();
}

// The musician's click and then a quit at once: the selector opens in preview mode for the tab, and its
// destruction, racing the opening of its window, ends.
TEST_F(PhraseEditorPanelTest, TheChordSelectorButtonOpensThePreviewForTheTabAndQuittingThenEnds) {
    TestWindow window(900, 400);
    ShowPage(window);
    Context app("app");
    ChordPaletteHost host;
    host.mainWindow = [&window] { return window.window; };
    host.lockSong = [this] {
        song.GetLock().Lock();
        return &song;
    };
    host.unlockSong = [](Song* locked) { locked->GetLock().Unlock(); };
    auto palette = std::make_unique<ChordPalette>(&app, std::move(host));
    UIWindow* selector = palette->Window();
    // Another source first, so that the click's choice shows.
    CxMessage source(ChordPalette::kPreviewSource);
    source.AddInt32("value", ChordPalette::kPreviewBrowserPhrase);
    selector->PostMessage(&source);
    ASSERT_TRUE(
        UIDriver::WaitUntil([&] { return palette->PreviewKind() == ChordPalette::kPreviewBrowserPhrase; }));
    ASSERT_TRUE(selector->IsHidden());

    window.window->LockViews();
    UIView* button = window.window->FindView("pechordselector");
    const CxRect frame = button != nullptr ? button->Frame() : CxRect();
    window.window->UnlockViews();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(UIDriver::Click(window.window,
                                CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)));
    // Shown is set as the window begins to open: the quit below meets its window thread starting.
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return !selector->IsHidden(); }));
    EXPECT_EQ(palette->Mode(), ChordPalette::kForPreview);
    EXPECT_EQ(palette->PreviewKind(), ChordPalette::kPreviewPhraseEditor);

    std::promise<void> ended;
    std::future<void> done = ended.get_future();
    std::thread closing([&] {
        palette.reset();
        ended.set_value();
    });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the selector's destruction did not end";
        std::fflush(nullptr);
        // The stuck thread cannot be joined: ending here keeps the rest of the run from waiting on it.
        std::_Exit(EXIT_FAILURE);
    }
    closing.join();
}

} // namespace

namespace {

class PhraseEditorSavingTest : public PhraseEditorPanelTest {
protected:
    void SetUp() override {
        PhraseEditorPanelTest::SetUp();
        library = std::make_unique<PhraseDB>(folder.Path().c_str(), PhraseDB::kFactoryFile);
        const std::string custom = folder.Path() + "/Custom";
        ::mkdir(custom.c_str(), 0755);
        library->LoadCustomFolder(custom.c_str());
        state.phraseLibrary = [this] { return library.get(); };
        state.confirm = [this](const char* caption, const char*) {
            questions.push_back(caption);
            return answer;
        };
        state.inform = [this](const char* text) { informed.push_back(text); };
        // 2026-03-04 05:06:07 local time.
        std::tm when{};
        when.tm_year = 126;
        when.tm_mon = 2;
        when.tm_mday = 4;
        when.tm_hour = 5;
        when.tm_min = 6;
        when.tm_sec = 7;
        when.tm_isdst = -1;
        const std::time_t at = std::mktime(&when);
        state.now = [at] { return at; };
        state.editedPhrase->flattened.InsertNote(Absolute(62, 0, 256), false);
    }
    const PhraseDefinition* Stored(const char* name, const char* group) {
        return PhraseDB::DefinitionOf(library->FindByName(name, group));
    }

    TempFolder folder;
    std::unique_ptr<PhraseDB> library;
    std::vector<std::string> questions;
    std::vector<std::string> informed;
    bool answer = true;
};

TEST_F(PhraseEditorSavingTest, SavingStoresTheExpandedNameAndCountsTheFieldUp) {
    state.autoIncrementName = 1;
    struct Case {
        const char* typed;
        const char* stored;
        const char* next;
    };
    for (const Case& c : {Case{"Take 99", "Take 99", "Take 100"}, Case{"Riff", "Riff", "Riff002"},
                          Case{"{date} Jam", "2026-03-04 Jam", "{date} Jam002"}}) {
        PhraseEditorPanel::SetNameText(state, c.typed);
        PhraseEditorPanel::SetGroupText(state, "Mine");
        ASSERT_EQ(PhraseEditorPanel::SaveAs(state), PhraseEditorPanel::SaveResult::kStored) << c.typed;
        const PhraseDefinition* stored = Stored(c.stored, "Mine");
        ASSERT_NE(stored, nullptr) << c.stored;
        ASSERT_EQ(stored->CountNotes(), 1);
        EXPECT_EQ(stored->NoteAt(0).noteflags & PhraseNote::kSelected, 0u);
        EXPECT_EQ(std::string(stored->explanation.Text()), "Added 2026-03-04 05:06:07");
        EXPECT_EQ(std::string(PhraseEditorPanel::NameText(state)), c.next);
    }
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(PhraseEditorSavingTest, APresetIsNeverOverwrittenAndAnotherRecordOnlyAfterOk) {
    state.autoIncrementName = 1;
    auto* preset = new PhraseDefinition();
    preset->name = "Riff";
    preset->length = 512;
    library->StorePhrase(1, preset, "Mine");
    PhraseEditorPanel::SetNameText(state, "Riff");
    PhraseEditorPanel::SetGroupText(state, "Mine");
    ASSERT_EQ(state.editedPhrase->flattened.CountNotes(), 1);
    EXPECT_EQ(PhraseEditorPanel::SaveAs(state), PhraseEditorPanel::SaveResult::kPreset);
    EXPECT_EQ(alerts,
              std::vector<std::string>{
                  "A preset phrase or generator cannot be overwritten.\nPlease choose a different name."});
    // The preset is as it was: no note of the edit, its own length.
    EXPECT_EQ(Stored("Riff", "Mine")->CountNotes(), 0);
    EXPECT_EQ(Stored("Riff", "Mine")->length, 512);
    EXPECT_EQ(std::string(PhraseEditorPanel::NameText(state)), "Riff");

    PhraseEditorPanel::SetNameText(state, "Lead");
    ASSERT_EQ(PhraseEditorPanel::SaveAs(state), PhraseEditorPanel::SaveResult::kStored);
    state.editedPhrase->flattened.InsertNote(Absolute(65, 256, 256), false);
    PhraseEditorPanel::SetNameText(state, "Lead");
    answer = false;
    EXPECT_EQ(PhraseEditorPanel::SaveAs(state), PhraseEditorPanel::SaveResult::kDeclined);
    EXPECT_EQ(questions, std::vector<std::string>{"Name already exists"});
    EXPECT_EQ(Stored("Lead", "Mine")->CountNotes(), 1);
    EXPECT_EQ(std::string(PhraseEditorPanel::NameText(state)), "Lead");
    answer = true;
    EXPECT_EQ(PhraseEditorPanel::SaveAs(state), PhraseEditorPanel::SaveResult::kStored);
    EXPECT_EQ(Stored("Lead", "Mine")->CountNotes(), 2);
}

TEST_F(PhraseEditorSavingTest, ApplyingALibraryRecordStoresTheEditInItsPlace) {
    auto* record = new PhraseDefinition();
    record->name = "Groove";
    record->length = 1024;
    library->StorePhrase(0, record, "Mine");
    PhraseEditorPanel::EditRecord(state, *Stored("Groove", "Mine"), "Mine");
    state.editedPhrase->flattened.InsertNote(Absolute(65, 256, 256), false);
    state.editedPhrase->flattened.SelectNote(0);
    PhraseEditorPanel::SetNameText(state, "Renamed");
    ASSERT_TRUE(PhraseEditorPanel::ApplyChanges(state));
    const PhraseDefinition* stored = Stored("Groove", "Mine");
    ASSERT_NE(stored, nullptr);
    ASSERT_EQ(stored->CountNotes(), 1);
    EXPECT_EQ(stored->NoteAt(0).noteflags & PhraseNote::kSelected, 0u);
    EXPECT_EQ(std::string(stored->explanation.Text()), "Last Edited 2026-03-04 05:06:07");
    EXPECT_EQ(Stored("Renamed", "Mine"), nullptr);
    EXPECT_TRUE(alerts.empty());

    // Deleted in a browser while it was being edited: applying does not bring it back.
    library->DeleteRecord(library->FindByName("Groove", "Mine"));
    ASSERT_EQ(Stored("Groove", "Mine"), nullptr);
    EXPECT_FALSE(PhraseEditorPanel::ApplyChanges(state));
    EXPECT_EQ(Stored("Groove", "Mine"), nullptr);
    EXPECT_EQ(library->CountRecords(), 0);
}

TEST_F(PhraseEditorSavingTest, TheClipboardHoldsOneCopyAndItsFileReadsBackWhenSharing) {
    const std::string path = folder.Path() + "/" + phrase_clipboard::kFileName;
    bool share = false;
    state.shareClipboard = [&share] { return share; };
    state.clipboardFolder = folder.Path();
    ASSERT_TRUE(PhraseEditorPanel::AddToClipboard(state));
    EXPECT_NE(::access(path.c_str(), F_OK), 0);
    share = true;
    ASSERT_TRUE(PhraseEditorPanel::AddToClipboard(state));
    ASSERT_EQ(state.phraseClipboard.size(), 1u);
    EXPECT_EQ(state.phraseClipboard[0]->source, nullptr);
    EXPECT_EQ(state.phraseClipboard[0]->definition.CountNotes(), 1);
    EXPECT_EQ(informed.back(), "Added To Clipboard\nUse Ctrl-V or Ctrl-T to paste in the composition");
    CxBuffer bytes;
    ASSERT_EQ(bytes.LoadFromFile(path.c_str()), 0);
    Phrase back(nullptr);
    ASSERT_EQ(back.ReadChunk(bytes), 0);
    ASSERT_EQ(back.definition.CountNotes(), 1);
    EXPECT_EQ(back.definition.NoteAt(0).pitch, 62);
    EXPECT_EQ(bytes.Remaining(), 0);
    // The composition's paste reads it as its own clipboard file.
    std::vector<std::unique_ptr<Phrase>> pasted;
    ASSERT_TRUE(phrase_clipboard::ReadFile(path.c_str(), pasted));
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0]->definition.NoteAt(0).pitch, 62);
    // A folder that cannot take the file is reported, not passed over.
    state.clipboardFolder = folder.Path() + "/missing";
    EXPECT_FALSE(PhraseEditorPanel::AddToClipboard(state));
    EXPECT_EQ(alerts.size(), 1u);
}

TEST_F(PhraseEditorPanelTest, ANewMappingReexpressesOnlyTheSelectedNotesKeepingTheirPitches) {
    Phrase* edited = state.editedPhrase.get();
    edited->flattened.InsertNote(Absolute(64, 0, 256), false);
    edited->flattened.InsertNote(Absolute(67, 256, 256), false);
    edited->flattened.SelectNote(1);
    PhraseEditorPanel::PhraseChanged(state);
    PhraseEditorPanel::SetNoteMapping(state, kConvertChordSemitones);
    EXPECT_EQ(edited->conversionmode, kConvertChordSemitones);
    ASSERT_EQ(edited->flattened.CountNotes(), 2);
    EXPECT_NE(edited->flattened.NoteAt(0).noteflags & PhraseNote::kAbsolute, 0u);
    EXPECT_EQ(edited->flattened.NoteAt(1).noteflags & PhraseNote::kAbsolute, 0u);
    EXPECT_NE(edited->flattened.NoteAt(1).noteflags & PhraseNote::kSelected, 0u);
    EXPECT_EQ(edited->flattened.NoteAt(1).pitch, 67);
    EXPECT_EQ(edited->flattened.NoteAt(0).pitch, 64);
    // The popup marks the stored mapping; a stored 2 shows as the scale-step choice.
    state.noteMapping = 2;
    UIPopupField* popup = PhraseEditorPanel::MakeNoteMappingPopup(state);
    EXPECT_TRUE(popup->Menu()->ItemAt(2)->IsMarked());
    delete popup;
}

TEST_F(PhraseEditorPanelTest, ResetKeepsTheCompositionTargetAndPersistKeepsTheName) {
    Phrase* target = CompositionPhrase("X", 0);
    PhraseEditorPanel::EditSongEditorPhrase(state, target, track, 0);
    PhraseEditorPanel::SetNameText(state, "Mine");
    state.persistName = 1;
    PhraseEditorPanel::NewPhrase(state);
    EXPECT_EQ(std::string(PhraseEditorPanel::NameText(state)), "Mine");
    EXPECT_EQ(state.editedPhrase->flattened.CountNotes(), 0);
    EXPECT_STREQ(state.applyButton->Label(), "Apply Changes To Phrase In Composition");
    state.persistName = 0;
    PhraseEditorPanel::NewPhrase(state);
    EXPECT_EQ(std::string(PhraseEditorPanel::NameText(state)), "New Phrase");
    EXPECT_EQ(std::string(PhraseEditorPanel::GroupText(state)), "Edited");
}

} // namespace

namespace {

TEST_F(PhraseEditorPanelTest, TheHarmonyRowShowsTheCompositionsChordAndTheEditRendersAgainstIt) {
    // The second bar holds F: a phrase opened there shows it, and its chord-relative note (the chord's
    // first note) sounds as an F.
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(1024);
    phrase->definition.name = "Chords";
    PhraseNote root;
    root.startbeat = 0;
    root.notelength = 256;
    root.noteflags = 0x1;
    root.noteindex = 0;
    phrase->definition.AddNote(root);
    ASSERT_TRUE(track->AddPhrase(phrase, 1024));
    PhraseEditorPanel::EditSongEditorPhrase(state, phrase, track, 1024);
    ASSERT_NE(state.chordController, nullptr);
    EXPECT_EQ(state.chordController->chord.RootPitch(nullptr) % 12, 5);
    const PhraseNote& shown = state.editedPhrase->flattened.NoteAt(0);
    EXPECT_EQ(shown.pitch % 12, 5);

    // Another chord from the controller re-renders the note against it.
    state.chordController->ShowChord(Chord::ChordFromText("G"));
    CxMessage changed(FourCC("PECh"));
    ASSERT_TRUE(PhraseEditorPanel::HandleMessage(state, &changed));
    EXPECT_EQ(state.editedPhrase->flattened.NoteAt(0).pitch % 12, 7);
    EXPECT_EQ(state.phraseEditor->GetChord().RootPitch(nullptr) % 12, 7);
    // Guitar renders against the chord's guitar shape, Keyboard against the chord with an octave.
    PhraseEditorPanel::SetChordType(state, 1);
    Chord guitar;
    state.chordController->chord.RenderVoiced(&state.scaleController->scale, &guitar);
    EXPECT_EQ(state.phraseEditor->GetChord().RootPitch(nullptr), guitar.RootPitch(nullptr));
    PhraseEditorPanel::SetChordType(state, 0);
    EXPECT_EQ(state.editedPhrase->flattened.NoteAt(0).pitch % 12, 7);

    // A chord dropped on the controller ('V2pc') counts on the drop, not while the button is held.
    const Chord dropped = Chord::ChordFromText("D");
    CxMessage held(FourCC("V2pc"));
    held.AddPointer("chordptr", const_cast<Chord*>(&dropped));
    held.AddInt32("mouseup", 1);
    ASSERT_TRUE(PhraseEditorPanel::HandleMessage(state, &held));
    EXPECT_EQ(state.editedPhrase->flattened.NoteAt(0).pitch % 12, 7);
    CxMessage none(FourCC("V2pc"));
    none.AddInt32("mouseup", 0);
    ASSERT_TRUE(PhraseEditorPanel::HandleMessage(state, &none));
    EXPECT_EQ(state.chordController->chord.RootPitch(nullptr) % 12, 7);
    CxMessage drop(FourCC("V2pc"));
    drop.AddPointer("chordptr", const_cast<Chord*>(&dropped));
    drop.AddInt32("mouseup", 0);
    ASSERT_TRUE(PhraseEditorPanel::HandleMessage(state, &drop));
    EXPECT_EQ(state.chordController->chord.RootPitch(nullptr) % 12, 2);
    EXPECT_EQ(state.editedPhrase->flattened.NoteAt(0).pitch % 12, 2);
}

// The main window's handler of its commands, which hands the tab's messages to it.
bool RouteToPanel(void* state, CxMessage* message) {
    return PhraseEditorPanel::HandleMessage(*static_cast<PhraseEditorPanelState*>(state), message);
}

// The harmony row's chord field is the whole picker: a click on its root opens the root menu, and the
// pick reaches the piano roll, which then renders the edit against the new chord.
TEST_F(PhraseEditorPanelTest, TheChordFieldsRootMenuChangesTheEditedChord) {
    TestWindow window(1400, 400);
    window.window->AddHandler(kCxAnyMessage, &RouteToPanel, &state);
    ShowPage(window);
    UIChordController* field = state.chordController;
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(window.window->LockViews());
    // The page's sizes from its controls, as the window's own relayout takes them.
    UIView* page = window.root->ChildAt(0);
    page->RequestRelayout();
    page->CalcSizes();
    page->LayoutTo(1400, 400);
    window.window->UnlockViews();
    ASSERT_TRUE(window.window->UpdateNow());
    ASSERT_TRUE(window.window->LockViews());
    UIView* rootChoice =
        field->RootSelector() != nullptr ? static_cast<UIView*>(field->RootSelector()) : field;
    const CxPoint at = rootChoice->Frame().Center();
    const bool shown = rootChoice->Window() == window.window && rootChoice->Frame().Width() > 0;
    window.window->UnlockViews();
    ASSERT_TRUE(shown);
    window.native->InjectMotion(int32(at.x), int32(at.y), 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
    window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
    const bool opened = UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; });
    EXPECT_TRUE(opened);
    if (opened) {
        EXPECT_TRUE(UIDriver::ChooseMenuItem("D"));
        // The pick comes from the menu's window: the chord is set under the views, maybe after an idle.
        EXPECT_TRUE(UIDriver::WaitUntil([&] {
            if (!UIDriver::WaitIdle(window.window))
                return false;
            const UIViewLock views(window.window);
            return state.phraseEditor->GetChord().RootPitch(nullptr) % 12 == 2;
        }));
    }
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    window.window->RemoveHandler(kCxAnyMessage, &RouteToPanel, &state);
}

// The main window's scale preview command, its controller kept for the test thread.
bool KeepScalePreview(void* asked, CxMessage* message) {
    void* controller = nullptr;
    message->FindPointer("scalecontroller", &controller);
    static_cast<std::atomic<void*>*>(asked)->store(controller);
    return true;
}

// The harmony row's scale field is the whole picker: a click on its scale opens the library's scales and
// a click on its base note the notes; each pick reaches the piano roll, whose scale note then sounds in
// the new scale. Its preview toggle asks the main window for the scale's preview.
TEST_F(PhraseEditorPanelTest, TheScaleFieldsMenusChangeTheEditedScale) {
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(1024);
    phrase->definition.name = "Scale steps";
    PhraseNote third;
    third.startbeat = 0;
    third.notelength = 256;
    third.noteflags = PhraseNote::kScaleNote;
    third.noteindex = 2;
    phrase->definition.AddNote(third);
    ASSERT_TRUE(track->AddPhrase(phrase, 0));
    PhraseEditorPanel::EditSongEditorPhrase(state, phrase, track, 0);
    ASSERT_EQ(state.editedPhrase->flattened.NoteAt(0).pitch % 12, 4) << "E, the third of C Major";
    TestWindow window(1400, 400);
    window.window->AddHandler(kCxAnyMessage, &RouteToPanel, &state);
    ShowPage(window);
    ScaleController* field = state.scaleController;
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(window.window->LockViews());
    UIView* page = window.root->ChildAt(0);
    page->RequestRelayout();
    page->CalcSizes();
    page->LayoutTo(1400, 400);
    window.window->UnlockViews();
    ASSERT_TRUE(window.window->UpdateNow());
    const auto pick = [&](UIView* part, const char* item) {
        ASSERT_TRUE(window.window->LockViews());
        const bool placed = part != nullptr && part->Window() == window.window && part->Frame().Width() > 0;
        const CxPoint at = placed ? part->Frame().Center() : CxPoint();
        window.window->UnlockViews();
        ASSERT_TRUE(placed) << "the field is a picker with this menu";
        window.native->InjectMotion(int32(at.x), int32(at.y), 0);
        window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, true, 0);
        window.native->InjectButton(int32(at.x), int32(at.y), UIDriver::kPrimary, false, 0);
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 1; }));
        ASSERT_TRUE(UIDriver::ChooseMenuItem(item));
        ASSERT_TRUE(UIDriver::WaitUntil([] { return UIMenu::OpenMenuWindows() == 0; }));
    };
    const auto renderedThird = [&] {
        window.window->LockViews();
        const int32 pitch = state.editedPhrase->flattened.NoteAt(0).pitch;
        window.window->UnlockViews();
        return pitch % 12;
    };
    ASSERT_NO_FATAL_FAILURE(pick(field->ScalePopup(), "Minor"));
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        return UIDriver::WaitIdle(window.window) && renderedThird() == 3;
    })) << "E flat, the third of C Minor";
    ASSERT_NO_FATAL_FAILURE(pick(field->BaseSelector(), "D"));
    EXPECT_TRUE(UIDriver::WaitUntil([&] {
        if (!UIDriver::WaitIdle(window.window))
            return false;
        const UIViewLock views(window.window);
        return state.phraseEditor->GetScale().Base() == 2;
    }));
    std::atomic<void*> asked{nullptr};
    window.window->AddHandler(FourCC("PESp"), &KeepScalePreview, &asked);
    ASSERT_TRUE(window.window->LockViews());
    const CxPoint toggle =
        field->PreviewButton() != nullptr ? field->PreviewButton()->Frame().Center() : CxPoint();
    window.window->UnlockViews();
    ASSERT_TRUE(UIDriver::Click(window.window, toggle));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return asked.load() == static_cast<void*>(field); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window.window));
    window.window->RemoveHandler(FourCC("PESp"), &KeepScalePreview, &asked);
    window.window->RemoveHandler(kCxAnyMessage, &RouteToPanel, &state);
}

// The name and group fields are boxes a user sees to type in: each draws its frame after its label, inside
// the window it shares with the buttons of its row, also beside the longest text of the apply button.
TEST_F(PhraseEditorPanelTest, TheNameAndGroupFieldsDrawTheirFramesInsideTheWindow) {
    if (faces == 0)
        GTEST_SKIP() << "no font faces installed";
    PhraseEditorPanel::EditSongEditorPhrase(state, CompositionPhrase("X", 1024), track, 1024);
    ASSERT_STREQ(state.applyButton->Label(), "Apply Changes To Phrase In Composition");
    TestWindow window(800, 500);
    UIView* page = root.release();
    window.window->LockViews();
    page->CalcSizes();
    page->LayoutTo(800, 500);
    window.window->UnlockViews();
    window.Add(page);
    const CxColor border = ColorManager::Resolve(0xEC0000) & 0xFFFFFF;
    for (UITextControlWin32* field : {state.nameField, state.groupField}) {
        ASSERT_NE(field, nullptr);
        SCOPED_TRACE(field->Name());
        CxRect frame, area;
        {
            UIViewLock views(window.window);
            frame = field->Frame();
            area = field->TextArea();
        }
        EXPECT_LE(frame.right, 800) << "the row gives way inside the window";
        const int32 left = int32(area.left) - 1, right = int32(frame.right) - 1;
        const int32 top = int32(frame.top), bottom = int32(frame.bottom) - 1;
        const int32 midX = (left + right) / 2, midY = (top + bottom) / 2;
        const auto at = [&](int32 x, int32 y) { return window.native->PresentedPixel(x, y) & 0xFFFFFF; };
        EXPECT_EQ(at(left, midY), border) << "left edge";
        EXPECT_EQ(at(right, midY), border) << "right edge";
        EXPECT_EQ(at(midX, top), border) << "top edge";
        EXPECT_EQ(at(midX, bottom), border) << "bottom edge";
    }
}

TEST_F(PhraseEditorPanelTest, TheLengthSliderFollowsThePhraseInWholeBeats) {
    ASSERT_NE(state.lengthSlider, nullptr);
    EXPECT_EQ(state.lengthSlider->value, 4);
    PhraseEditorPanel::InsertBeatBeforeFirst(state);
    PhraseEditorPanel::SyncAfterEdit(state);
    EXPECT_EQ(state.lengthSlider->value, 5);
    CxMessage length(FourCC("_PEl"));
    length.AddInt32("length", 300);
    ASSERT_TRUE(PhraseEditorPanel::HandleMessage(state, &length));
    EXPECT_EQ(state.lengthSlider->value, 1);
    // The slider's own change sets the phrase length.
    state.lengthSlider->SetValue(8);
    state.lengthSlider->changeCallback(state.lengthSlider);
    EXPECT_EQ(state.editedPhrase->Length(), 8 * 256);
}

} // namespace
