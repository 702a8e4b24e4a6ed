// The Phrase Editor tab in the running program: a composition phrase opened in it, notes drawn and
// lengthened with the mouse, "Apply Changes" writes them back as a new version that undo takes away; on
// a real X server the tab with the Note inspector open looks as its golden. A take played on the in-memory
// MIDI keyboard becomes the phrase's notes; lane notes and a take applied in the tab reach the saved file.
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"

#include "App/Inspectors/NoteInspector.h"
#include "App/PhraseEditorElement/NoteAudition.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Hosting/LaneNoteInspector.h"
#include "App/Shell/Hosting/PhraseInspectorLink.h"
#include "App/Shell/VARNEditor.h"
#include "App/SongEditor/SongEditor.h"
#include "App/SongEditor/SongEditorContext.h"
#include "App/SongEditor/SongEditorRow.h"
#include "App/SongEditor/TimelineRulerStrip.h"
#include "App/UIPhraseInspector/UIPhraseInspector.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Libraries/PhraseDB.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Session/History.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/Views/UICheckBox.h"
#include "Duolith/Views/UIControl.h"
#include "Duolith/Views/UIView.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuSelector2.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Windows/KeyState.h"
#include "Duolith/Windows/UIViewLock.h"
#include "Platform/MidiPortsMemory.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowHeadless.h"
#include "Platform/NativeWindowX11.h"
#include "support/AbsoluteNote.h"
#include "support/OnXDisplay.h"
#include "support/PaintingThread.h"
#include "support/ProgramHarness.h"
#include "support/ScreenProgram.h"
#include "support/Screenshots.h"
#include "support/SharedMidiPorts.h"
#include "support/UIDriver.h"
#include "support/ViewSearch.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

struct Opened {
    Track* track = nullptr;
    Phrase* phrase = nullptr;
};

// A phrase "X" with one note on the composition's first track, one history step.
Opened AddPhraseX(VARNEditor* editor) {
    Opened opened;
    Song* song = editor->LockCurrentSong();
    if (song == nullptr)
        return opened;
    for (int32 i = 0; i < song->CountTracks() && opened.track == nullptr; ++i) {
        if (song->TrackAt(i)->GetKind() != Track::kAudioTrack && !song->TrackAt(i)->IsHiddenInEditor())
            opened.track = song->TrackAt(i);
    }
    if (opened.track != nullptr) {
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(1024);
        phrase->definition.name = "X";
        phrase->definition.AddNote(Absolute(60, 0, 256));
        if (opened.track->AddPhrase(phrase, 0))
            opened.phrase = phrase;
        else
            delete phrase;
    }
    VARNEditor::UnlockSong(song);
    if (opened.phrase != nullptr)
        editor->AddHistoryStep("Phrase added");
    return opened;
}

// Phrase X added and opened in the Phrase Editor tab as the song editor opens a phrase.
Opened OpenPhraseX(VARNEditor* editor) {
    Opened opened = AddPhraseX(editor);
    if (opened.phrase != nullptr) {
        PhraseEditorPanel::EditSongEditorPhrase(editor->PhraseEditorPanelData(), opened.phrase, opened.track,
                                                0);
        editor->SelectMainTab("Phrase Editor");
    }
    return opened;
}

// The program started as it starts, with phrase X open in the tab and drawn; null if any step failed.
UIWindow* StartWithPhraseX(ProgramHarness& program, Opened* opened) {
    UIWindow* window = program.Start();
    if (window == nullptr || !program.WaitStarted())
        return nullptr;
    *opened = OpenPhraseX(VARNEditor::Instance());
    if (opened->phrase == nullptr || !UIDriver::WaitIdle(window) || !window->UpdateNow())
        return nullptr;
    return window;
}

// The in-memory MIDI keyboard as the program's input: the engine set before the program starts, the
// port chosen in its settings.
std::shared_ptr<MidiPortsMemory> MemoryKeys() {
    auto devices = std::make_shared<MidiPortsMemory>();
    devices->AddInput("Keys: Port 0");
    SetMidiEngine(std::make_unique<RTMidiEngine>(std::make_unique<SharedMidiPorts>(devices), false));
    return devices;
}

void ChooseMemoryKeys(CxSettings& store) {
    store.SetString("midiin", "Keys: Port 0");
}

bool ClickButton(UIWindow* window, UIControl* button) {
    const CxRect frame = button->Frame();
    return UIDriver::Click(window, CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2));
}

// REC on, D and F played and released, REC off; true once the tab holds the take's two notes.
bool RecordTwoKeys(UIWindow* window, PhraseEditorPanelState& panel, MidiPortsMemory& devices) {
    if (panel.recordButton == nullptr || !ClickButton(window, panel.recordButton) ||
        !WaitFor([&] { return ExistingMidiEngine() != nullptr && ExistingMidiEngine()->IsRecording(); }))
        return false;
    for (uint32 message : {0x503E90u, 0x003E80u, 0x504190u, 0x004180u}) {
        if (!devices.Inject(message) || !ExistingMidiEngine()->Dispatcher().WaitUntilIdle(10000000))
            return false;
    }
    return ClickButton(window, panel.recordButton) &&
           WaitFor([&] { return panel.editedPhrase->flattened.CountNotes() == 2; });
}

CxPoint CellCentre(PhraseEditorElement* roll, int32 tick, int32 pitch) {
    return CxPoint(roll->NoteAreaLeft() + float((int64(tick) * roll->Zoom()) >> 8) + 3.0f,
                   roll->PitchToY(float(pitch)) - roll->RowHeight() / 2);
}

TEST(PhraseEditorProgramTest, NotesDrawnInTheTabAreAppliedAsANewVersionThatUndoTakesBack) {
    ProgramHarness program;
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_EQ(editor->SelectedMainTab(), "Phrase Editor");
    auto* roll = dynamic_cast<PhraseEditorElement*>(window->FindView("manualeditor"));
    ASSERT_NE(roll, nullptr);
    ASSERT_GT(roll->Frame().Width(), 200.0f);
    PhraseEditorPanelState& panel = editor->PhraseEditorPanelData();
    Phrase* edited = panel.editedPhrase.get();
    ASSERT_EQ(edited->flattened.CountNotes(), 1);

    // A double click on beat 2, then the new note's length dragged one beat longer.
    roll->SetSnap(64);
    ASSERT_TRUE(UIDriver::DoubleClick(window, CellCentre(roll, 512, 64)));
    ASSERT_EQ(edited->flattened.CountNotes(), 2);
    const PhraseNote& drawn = edited->flattened.NoteAt(1);
    EXPECT_EQ(drawn.startbeat, 512);
    EXPECT_EQ(drawn.pitch, 64);
    const CxPoint from = CellCentre(roll, 512, 64);
    ASSERT_TRUE(UIDriver::Drag(window, from, CxPoint(from.x + float(roll->Zoom()), from.y)));
    EXPECT_EQ(edited->flattened.NoteAt(1).notelength, 64 + 256);
    // The selected note is in the Note inspector.
    ASSERT_NE(panel.noteInspector, nullptr);
    EXPECT_TRUE(WaitFor([&] { return panel.noteInspector->CountNotes() == 1; }));
    // Left open docked: the program quits with it shown.
    UIInspector::SetAnimationOverrides(panel.noteInspector, 0, 0);
    PhraseEditorPanel::OpenNoteInspector(panel, CxPoint(300, 300));
    EXPECT_TRUE(PanelLinkIsShown(panel.noteInspector->Link()));

    const int32 before = TheHistory().CurrentVersionId();
    ASSERT_NE(panel.applyButton, nullptr);
    EXPECT_STREQ(panel.applyButton->Label(), "Apply Changes To Phrase In Composition");
    const CxRect button = panel.applyButton->Frame();
    ASSERT_TRUE(
        UIDriver::Click(window, CxPoint((button.left + button.right) / 2, (button.top + button.bottom) / 2)));
    EXPECT_EQ(editor->SelectedMainTab(), "Composition");
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(opened.phrase->definition.name.Text(), "X v1");
    ASSERT_EQ(opened.phrase->definition.CountNotes(), 2);
    EXPECT_EQ(opened.phrase->definition.NoteAt(1).startbeat, 512);
    EXPECT_EQ(opened.phrase->definition.NoteAt(1).notelength, 320);
    VARNEditor::UnlockSong(song);
    EXPECT_NE(TheHistory().CurrentVersionId(), before);

    // Undo restores the version before the apply: the phrase of one note named X.
    window->PostWhat(FourCC("HUnd"));
    EXPECT_TRUE(WaitFor([&] { return TheHistory().CurrentVersionId() == before; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    const Phrase* restored = nullptr;
    for (int32 i = 0; i < song->CountTracks() && restored == nullptr; ++i) {
        Track* track = song->TrackAt(i);
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
            const char* name = track->TrackPhraseAt(p)->definition.name.Text();
            if (std::string(name) == "X" || std::string(name) == "X v1")
                restored = track->TrackPhraseAt(p);
        }
    }
    ASSERT_NE(restored, nullptr);
    EXPECT_STREQ(restored->definition.name.Text(), "X");
    EXPECT_EQ(restored->definition.CountNotes(), 1);
    VARNEditor::UnlockSong(song);

    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

// Settings of the keyboard changed while the program runs reach the tab's piano roll at its next use:
// "Highlight Middle C Note" (stored off: C4's key is white; switched on: green) and "Invert Piano Roll
// Scrolling Direction" (the same notch then moves the rows the other way).
TEST(PhraseEditorProgramTest, TheKeyboardFollowsTheHighlightAndWheelSettingsAsTheyChange) {
    ProgramHarness program([](CxSettings& store) { store.SetInt32("highlight_c_note", 0); });
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    auto* roll = dynamic_cast<PhraseEditorElement*>(window->FindView("manualeditor"));
    ASSERT_NE(roll, nullptr);
    NativeWindowHeadless* native = UIDriver::Headless(window);
    ASSERT_NE(native, nullptr);
    auto keyOf = [&](int32 pitch) {
        window->LockViews();
        const CxPoint at(roll->Frame().left + 2.0f, roll->PitchToY(float(pitch)) - roll->RowHeight() / 2);
        window->UnlockViews();
        return native->PresentedPixel(int32(at.x), int32(at.y)) | 0xFF000000u;
    };
    ASSERT_TRUE(window->UpdateNow());
    EXPECT_EQ(keyOf(60), 0xFFFFFFFFu);
    EXPECT_EQ(keyOf(62), 0xFFFFFFFFu);

    editor->settings.highlight_c_note = 1;
    window->LockViews();
    roll->Invalidate(0);
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->UpdateNow());
    EXPECT_EQ(keyOf(60), 0xFF51FF68u);
    EXPECT_EQ(keyOf(62), 0xFFFFFFFFu);

    // One notch towards the user over the notes, before and after the direction is inverted.
    auto notchMoves = [&] {
        window->LockViews();
        const CxRect frame = roll->Frame();
        const int32 before = roll->BottomPitch();
        window->UnlockViews();
        const CxPoint at(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2);
        if (!UIDriver::Wheel(window, at, -kNativeWheelNotch) || !UIDriver::WaitIdle(window))
            return 0;
        window->LockViews();
        const int32 moved = roll->BottomPitch() - before;
        window->UnlockViews();
        return moved;
    };
    const int32 plain = notchMoves();
    EXPECT_GT(plain, 0);
    editor->settings.invert_piano_roll_scrolling_direction = 1;
    EXPECT_EQ(notchMoves(), -plain);
    ASSERT_TRUE(program.Quit());
}

// The settings row's selectors step with their arrows as the top bar's do: a click on the lower arrow
// takes the next entry and reaches the piano roll and the stored setting.
TEST(PhraseEditorProgramTest, TheSnapGridAndChordTypeArrowsStepTheirEntries) {
    ProgramHarness program;
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    PhraseEditorPanelState& panel = editor->PhraseEditorPanelData();
    ASSERT_NE(panel.snapSelector, nullptr);
    ASSERT_NE(panel.gridSelector, nullptr);
    ASSERT_NE(panel.chordTypeSelector, nullptr);
    // The lower half of the arrows at the right end of the face.
    auto lowerArrow = [&](UIMenuSelector2* selector) {
        window->LockViews();
        const CxRect frame = selector->Frame();
        float x = 0, y = 0, width = 0, height = 0;
        selector->GetFaceRect(&x, &y, &width, &height);
        window->UnlockViews();
        return CxPoint(frame.left + x + width - 6, frame.top + y + height * 0.75f);
    };
    window->LockViews();
    panel.snapSelector->SetValue(64);
    panel.gridSelector->SetValue(64);
    panel.chordTypeSelector->SetValue(0);
    window->UnlockViews();
    // An arrow steps while the button is held: the release goes in behind the press.
    for (UIMenuSelector2* selector : {panel.snapSelector, panel.gridSelector, panel.chordTypeSelector})
        ASSERT_TRUE(UIDriver::ClickRow(window, lowerArrow(selector)));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(panel.snapSelector->Value(), 32);
    EXPECT_EQ(PianoRollSettings::Get().phraseEditorSnap, 32);
    EXPECT_EQ(panel.gridSelector->Value(), 32);
    EXPECT_EQ(PianoRollSettings::Get().phraseEditorGrid, 32);
    EXPECT_EQ(panel.chordTypeSelector->Value(), 1);
    EXPECT_EQ(panel.chordType, 1u);
    EXPECT_EQ(window->TextEditState(), UIWindow::kTextEditNone);
    ASSERT_TRUE(program.Quit());
}

// Notes drawn by double clicks while another thread has the window paint the piano roll, as it does whenever
// anything moves: the mouse worker draws them under the views, and the tab's own handling of each
// drawing (the Note inspector's notes, the length, the undo step) on the main looper reads them under the
// views too (ThreadSanitizer reports a read outside them).
// The chord-type selector is as wide as "Keyboard" with room to spare, whatever the font.
TEST(PhraseEditorProgramTest, TheChordTypeSelectorIsWideEnoughForItsLongerItem) {
    ProgramHarness program;
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    PhraseEditorPanelState& panel = VARNEditor::Instance()->PhraseEditorPanelData();
    ASSERT_NE(panel.chordTypeSelector, nullptr);
    ASSERT_TRUE(window->LockViews());
    const float width = panel.chordTypeSelector->Frame().Width();
    window->UnlockViews();
    EXPECT_FLOAT_EQ(width, UIMenu::TextWidth("Keyboard000000"));
    EXPECT_GT(width, UIMenu::TextWidth("Keyboard"));
    ASSERT_TRUE(program.Quit());
}

TEST(PhraseEditorProgramTest, NotesDrawnWhileTheWindowPaintsReachTheNoteInspectorWhole) {
    ProgramHarness program;
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    PhraseEditorPanelState& panel = VARNEditor::Instance()->PhraseEditorPanelData();
    auto* roll = dynamic_cast<PhraseEditorElement*>(window->FindView("manualeditor"));
    ASSERT_NE(roll, nullptr);
    roll->SetSnap(64);
    {
        PaintingThread painter(window, roll);
        const std::pair<int32, int32> cells[] = {{512, 64}, {768, 65}, {256, 67}};
        for (const auto& [tick, pitch] : cells) {
            window->LockViews();
            const CxPoint at = CellCentre(roll, tick, pitch);
            window->UnlockViews();
            EXPECT_TRUE(UIDriver::DoubleClick(window, at)) << tick;
            EXPECT_TRUE(UIDriver::WaitIdle(window)) << tick;
        }
    }
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    window->LockViews();
    EXPECT_EQ(panel.editedPhrase->flattened.CountNotes(), 4);
    const bool inspected = panel.noteInspector != nullptr && panel.noteInspector->CountNotes() == 1;
    window->UnlockViews();
    EXPECT_TRUE(inspected);
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

TEST(PhraseEditorProgramTest, DragsInThePitchColumnScrollOrZoomTheRows) {
    ProgramHarness program;
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    auto* roll = dynamic_cast<PhraseEditorElement*>(window->FindView("manualeditor"));
    ASSERT_NE(roll, nullptr);
    const CxRect frame = roll->Frame();
    const CxPoint from(frame.left + 5, (frame.top + frame.bottom) / 2);
    // Dragging down shows higher pitches.
    const int16 bottom = roll->BottomPitch();
    ASSERT_TRUE(UIDriver::Drag(window, from, CxPoint(from.x, from.y + 4 * roll->RowHeight()), 6));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_GT(roll->BottomPitch(), bottom);
    // With Ctrl a downward drag makes the rows shorter, a step per move.
    const float height = roll->RowHeight();
    ASSERT_TRUE(UIDriver::Drag(window, from, CxPoint(from.x, from.y + 40), 4, kModifierControl));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_LT(roll->RowHeight(), height);
    ASSERT_TRUE(program.Quit());
}

// A secondary press on a note of the tab's piano roll selects it and opens the Note inspector there,
// showing that note; nothing else in the window opens it.
TEST(PhraseEditorProgramTest, ASecondaryPressOnANoteOpensTheNoteInspectorWithIt) {
    ProgramHarness program(&ProgramHarness::WithoutPanelAnimation);
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    PhraseEditorPanelState& panel = VARNEditor::Instance()->PhraseEditorPanelData();
    auto* roll = dynamic_cast<PhraseEditorElement*>(window->FindView("manualeditor"));
    ASSERT_NE(roll, nullptr);
    ASSERT_NE(panel.noteInspector, nullptr);
    ASSERT_FALSE(PanelLinkIsShown(panel.noteInspector->Link()));
    ASSERT_TRUE(UIDriver::Click(window, CellCentre(roll, 0, 60), UIDriver::kSecondary));
    ASSERT_TRUE(WaitFor([&] { return PanelLinkIsShown(panel.noteInspector->Link()); }));
    EXPECT_EQ(panel.noteInspector->CountNotes(), 1);
    EXPECT_NE(panel.editedPhrase->flattened.NoteAt(0).noteflags & PhraseNote::kSelected, 0);
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

TEST(PhraseEditorProgramTest, KeysOnTheTabUndoItsOwnStepsAndEditItsNotes) {
    ProgramHarness program;
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    auto* roll = dynamic_cast<PhraseEditorElement*>(window->FindView("manualeditor"));
    ASSERT_NE(roll, nullptr);
    PhraseEditorPanelState& panel = editor->PhraseEditorPanelData();
    const int32 version = TheHistory().CurrentVersionId();
    auto notes = [&] { return panel.editedPhrase->flattened.CountNotes(); };

    roll->SetSnap(64);
    ASSERT_TRUE(UIDriver::DoubleClick(window, CellCentre(roll, 512, 64)));
    ASSERT_EQ(notes(), 2);
    // Ctrl+Z and Ctrl+Y walk the tab's steps; the composition's history stays where it was.
    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    EXPECT_TRUE(WaitFor([&] { return notes() == 1; }));
    ASSERT_TRUE(UIDriver::Key(window, 'y', kNativeControl));
    EXPECT_TRUE(WaitFor([&] { return notes() == 2; }));
    EXPECT_EQ(TheHistory().CurrentVersionId(), version);

    // The tab's note commands: Ctrl+A selects every note, Delete removes them, Ctrl+Z brings them back.
    ASSERT_TRUE(UIDriver::Key(window, 'a', kNativeControl));
    EXPECT_TRUE(WaitFor([&] { return panel.editedPhrase->flattened.CountSelected() == 2; }));
    ASSERT_TRUE(UIDriver::Key(window, 0xFFFF));
    EXPECT_TRUE(WaitFor([&] { return notes() == 0; }));
    ASSERT_TRUE(UIDriver::Key(window, 'z', kNativeControl));
    EXPECT_TRUE(WaitFor([&] { return notes() == 2; }));
    EXPECT_EQ(TheHistory().CurrentVersionId(), version);

    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

TEST(PhraseEditorProgramTest, SaveAsWithAutoIncrementStoresThePhraseInTheLibrary) {
    ProgramHarness program;
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_NE(gPhraseDB, nullptr);
    PhraseEditorPanelState& panel = editor->PhraseEditorPanelData();
    auto centre = [](UIView* view) {
        const CxRect frame = view->Frame();
        return CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    };
    PhraseEditorPanel::SetNameText(panel, "Riff");
    PhraseEditorPanel::SetGroupText(panel, "Mine");
    ASSERT_NE(panel.autoIncrementBox, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, centre(panel.autoIncrementBox)));
    EXPECT_TRUE(WaitFor([&] { return panel.autoIncrementName == 1; }));
    UIView* save = nullptr;
    for (UIView* view = panel.autoIncrementBox; view != nullptr && save == nullptr; view = view->Parent())
        for (int32 i = 0; i < view->CountChildren() && save == nullptr; ++i)
            if (auto* control = dynamic_cast<UIControl*>(view->ChildAt(i));
                control != nullptr && control->Label() != nullptr &&
                std::string(control->Label()) == "Save As")
                save = control;
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(UIDriver::Click(window, centre(save)));
    EXPECT_TRUE(WaitFor([&] { return gPhraseDB->FindByName("Riff", "Mine") != nullptr; }));
    EXPECT_EQ(std::string(PhraseEditorPanel::NameText(panel)), "Riff002");
    const PhraseDefinition* stored = PhraseDB::DefinitionOf(gPhraseDB->FindByName("Riff", "Mine"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->CountNotes(), 1);

    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

TEST(PhraseEditorProgramTest, PlayPreviewsThePhraseOnItsTracksInstrumentAndPopsUpAtTheEnd) {
    ProgramHarness program;
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    PhraseEditorPanelState& panel = editor->PhraseEditorPanelData();
    ASSERT_NE(panel.playButton, nullptr);
    // Opened from its track, the phrase previews on the track's own instrument.
    ASSERT_GE(panel.previewInstrumentIndex, 0);
    const CxRect frame = panel.playButton->Frame();
    ASSERT_TRUE(
        UIDriver::Click(window, CxPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2)));
    ASSERT_TRUE(WaitFor([] { return PhraseEditorPanel::PreviewPlaying(); }));
    // The follow step on the main looper sets the button under the views when the preview ends.
    const auto played = [&] {
        const UIViewLock views(window);
        return panel.playButton->Value();
    };
    EXPECT_EQ(played(), 1);
    // The ruler's follower polls the preview's position while it plays.
    TimelineRulerStrip* strip = panel.phraseRuler->Strip();
    ASSERT_TRUE(WaitFor([&] { return strip->FollowRounds() > 0; }));
    // Four beats at the tab's tempo; then the follow step gives the button back and pauses the follower.
    ASSERT_TRUE(WaitFor([&] { return !PhraseEditorPanel::PreviewPlaying() && played() == 0; }, 20));
    EXPECT_EQ(panel.phraseRuler->Position(), 0);
    EXPECT_TRUE(WaitFor([&] { return !strip->FollowerActive(); }));

    // A Ctrl drag of 100 pixels to the right on the ruler doubles the piano roll's zoom.
    ASSERT_TRUE(window->LockViews());
    const int32 zoom = panel.phraseEditor->Zoom();
    const CxPoint from(strip->TickX(512), strip->Frame().top + 8);
    window->UnlockViews();
    ASSERT_TRUE(UIDriver::Drag(window, from, CxPoint(from.x + 100, from.y), 4, kModifierControl));
    EXPECT_EQ(panel.phraseEditor->Zoom(), std::min(2 * zoom, 400));

    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

TEST(PhraseEditorProgramTest, ATakeRecordedInTheTabIsAppliedToThePhrase) {
    const std::shared_ptr<MidiPortsMemory> devices = MemoryKeys();
    ProgramHarness program(ChooseMemoryKeys);
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    ASSERT_EQ(devices->OpenInputName(), "Keys: Port 0");
    PhraseEditorPanelState& panel = editor->PhraseEditorPanelData();
    ASSERT_NE(panel.recordButton, nullptr);
    ASSERT_TRUE(panel.recordHintShown);
    EXPECT_FALSE(panel.recordHintShown());

    ASSERT_TRUE(RecordTwoKeys(window, panel, *devices));
    EXPECT_EQ(panel.editedPhrase->flattened.NoteAt(0).pitch, 62);
    EXPECT_EQ(panel.editedPhrase->flattened.NoteAt(1).pitch, 65);
    // The first REC showed the hint and stored so in the metronome's "recmsgshown".
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_TRUE(panel.recordHintShown());

    ASSERT_TRUE(ClickButton(window, panel.applyButton));
    EXPECT_EQ(editor->SelectedMainTab(), "Composition");
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    EXPECT_STREQ(opened.phrase->definition.name.Text(), "X v1");
    ASSERT_EQ(opened.phrase->definition.CountNotes(), 2);
    EXPECT_EQ(opened.phrase->definition.NoteAt(1).pitch, 65);
    VARNEditor::UnlockSong(song);

    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

// The whole path: notes double-clicked into a lane in note editing and dragged up a semitone, a phrase
// opened in the tab, a take recorded into it and applied; the saved file holds both, undo takes the take
// back.
// Note editing switched on; the first lane of a track that holds notes (null when none is shown).
const SongEditorRow* NoteEditingLane(UIWindow* window, SongEditor* view) {
    if (!window->LockViews())
        return nullptr;
    view->SetEditMode(1);
    view->Refresh();
    window->UnlockViews();
    if (!window->UpdateNow())
        return nullptr;
    const UIViewLock views(window);
    for (int32 i = 0; i < view->CountRows(); ++i) {
        const SongEditorRow& candidate = view->RowAt(i);
        if (candidate.kind == kTrackRow && candidate.pianoRoll != nullptr && candidate.track != nullptr &&
            candidate.track->GetKind() != Track::kAudioTrack)
            return &candidate;
    }
    return nullptr;
}

// The middle of the row at beat 9, read under the views: painting places the lanes.
CxPoint AtBeatNine(UIWindow* window, SongEditor* view, const SongEditorRow& row) {
    const UIViewLock views(window);
    const CxRect rect = view->RowWindowRect(row);
    const float x = float(row.x) + 6.0f + 2048.0f * float(view->Zoom()) / 256.0f - view->ScrollOffset().x;
    return CxPoint(x + 2, (rect.top + rect.bottom) / 2);
}

// A point inside the phrase's first note on the lane, a few pixels in from its left end, read under the
// views.
// A copy of the first note, read under the window's lock (the lanes mark the notes as they draw).
PhraseNote FirstNote(UIWindow* window, const PhraseDefinition& notes) {
    const UIViewLock views(window);
    return notes.NoteAt(0);
}

CxPoint InFirstNote(UIWindow* window, PhraseEditorElement* lane, Phrase* phrase) {
    const UIViewLock views(window);
    float l = 0, t = 0, r = 0, b = 0;
    lane->NoteRect(phrase, phrase->flattened.NoteAt(0), &l, &t, &r, &b);
    return CxPoint(l + 3, (t + b) / 2);
}

TEST(PhraseEditorProgramTest, LaneNotesAndATakeAppliedInTheTabReachTheSavedFileAndUndoTakesTheTakeBack) {
    const std::shared_ptr<MidiPortsMemory> devices = MemoryKeys();
    ProgramHarness program(ChooseMemoryKeys);
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    const std::string path = program.Documents() + "/scenario.qvCOMP";
    Track* track = nullptr;
    {
        Song* song = editor->LockCurrentSong();
        ASSERT_NE(song, nullptr);
        song->SetFilePath(path.c_str());
        VARNEditor::UnlockSong(song);
    }
    const SongEditorRow* row = NoteEditingLane(window, view);
    ASSERT_NE(row, nullptr);
    track = row->track;
    PhraseEditorElement* lane = row->pianoRoll;
    const int32 phrasesBefore = track->TrackPhraseCount();

    // A double click at beat 9 makes a note in a new phrase; it is dragged one row up.
    ASSERT_TRUE(UIDriver::DoubleClick(window, AtBeatNine(window, view, *row)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return track->TrackPhraseCount() == phrasesBefore + 1; }));
    Phrase* drawn = nullptr;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i) {
        if (track->TrackPhraseAt(i)->flattened.CountNotes() == 1 && track->TrackPhraseAt(i)->Start() >= 2048)
            drawn = track->TrackPhraseAt(i);
    }
    ASSERT_NE(drawn, nullptr);
    const int32 pitch = drawn->flattened.NoteAt(0).pitch;
    ASSERT_TRUE(window->UpdateNow());
    const CxPoint from = InFirstNote(window, lane, drawn);
    ASSERT_TRUE(UIDriver::Drag(window, from, CxPoint(from.x, from.y - lane->RowHeight()), 6));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return drawn->flattened.NoteAt(0).pitch == pitch + 1; }));
    // The note as stored, relative to the harmony as the lane made it.
    const int32 movedIndex = drawn->definition.NoteAt(0).noteindex;

    // Phrase X double-clicked in the arranging mode opens in the tab; a take of two keys recorded and
    // applied.
    const Opened opened = AddPhraseX(editor);
    ASSERT_NE(opened.phrase, nullptr);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->LockViews());
    view->SetEditMode(0);
    view->Refresh();
    window->UnlockViews();
    ASSERT_TRUE(window->UpdateNow());
    CxRect block;
    {
        // Painting places the lanes: the block is found under the views.
        const UIViewLock views(window);
        const SongEditorRow* xRow = nullptr;
        for (int32 i = 0; i < view->CountRows() && xRow == nullptr; ++i) {
            if (view->RowAt(i).kind == kTrackRow && view->RowAt(i).track == opened.track)
                xRow = &view->RowAt(i);
        }
        ASSERT_NE(xRow, nullptr);
        ASSERT_NE(xRow->pianoRoll, nullptr);
        block = xRow->pianoRoll->PhraseRect(opened.phrase);
    }
    ASSERT_TRUE(UIDriver::DoubleClick(window, CxPoint(block.left + 20, block.bottom - 6)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return editor->SelectedMainTab() == "Phrase Editor"; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    ASSERT_TRUE(window->UpdateNow());
    PhraseEditorPanelState& panel = editor->PhraseEditorPanelData();
    EXPECT_EQ(std::string(PhraseEditorPanel::NameText(panel)), "X");
    ASSERT_TRUE(RecordTwoKeys(window, panel, *devices));
    const int32 beforeApply = TheHistory().CurrentVersionId();
    ASSERT_TRUE(ClickButton(window, panel.applyButton));
    EXPECT_EQ(editor->SelectedMainTab(), "Composition");

    // Ctrl+S: the file holds the moved note and the take as "X v1".
    ASSERT_TRUE(UIDriver::Key(window, 's', kNativeControl));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return std::filesystem::exists(path); }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Song saved;
    ASSERT_EQ(saved.Load(path.c_str()), 0);
    bool movedNote = false;
    bool take = false;
    for (int32 i = 0; i < saved.CountTracks(); ++i) {
        for (int32 p = 0; p < saved.TrackAt(i)->TrackPhraseCount(); ++p) {
            const Phrase* phrase = saved.TrackAt(i)->TrackPhraseAt(p);
            if (phrase->Start() >= 2048 && phrase->definition.CountNotes() == 1)
                movedNote = movedNote || phrase->definition.NoteAt(0).noteindex == movedIndex;
            if (std::string(phrase->definition.name.Text()) == "X v1" && phrase->definition.CountNotes() == 2)
                take = phrase->definition.NoteAt(1).pitch == 65;
        }
    }
    EXPECT_TRUE(movedNote);
    EXPECT_TRUE(take);

    // Undo: X as it was before the apply, the moved note still moved.
    window->PostWhat(FourCC("HUnd"));
    EXPECT_TRUE(WaitFor([&] { return TheHistory().CurrentVersionId() == beforeApply; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    Song* song = editor->LockCurrentSong();
    ASSERT_NE(song, nullptr);
    bool restoredX = false;
    bool stillMoved = false;
    for (int32 i = 0; i < song->CountTracks(); ++i) {
        for (int32 p = 0; p < song->TrackAt(i)->TrackPhraseCount(); ++p) {
            const Phrase* phrase = song->TrackAt(i)->TrackPhraseAt(p);
            if (std::string(phrase->definition.name.Text()) == "X")
                restoredX = phrase->definition.CountNotes() == 1 && phrase->definition.NoteAt(0).pitch == 60;
            if (phrase->Start() >= 2048 && phrase->flattened.CountNotes() == 1)
                stillMoved = phrase->flattened.NoteAt(0).pitch == pitch + 1;
        }
    }
    VARNEditor::UnlockSong(song);
    EXPECT_TRUE(restoredX);
    EXPECT_TRUE(stillMoved);

    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

// Switches changed while the program runs reach the lanes' piano rolls at once: "Move Playback Position
// For Click On The Workspace" unticked keeps the playhead where it is on a click on an empty lane, and the
// top bar's preview menu silences or sounds the notes a click selects, draws or moves.
TEST(PhraseEditorProgramTest, TheWorkspaceClickAndPreviewSwitchesReachTheLanesAtOnce) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    const SongEditorRow* row = NoteEditingLane(window, view);
    ASSERT_NE(row, nullptr);
    const CxPoint empty = AtBeatNine(window, view, *row);
    ASSERT_EQ(editor->prefs.clickmove, 1);
    // The press waits for the pointer to move (a band) or the button to come up: the release goes behind it.
    ASSERT_TRUE(UIDriver::ClickRow(window, empty));
    EXPECT_TRUE(WaitFor([&] { return view->Playhead() == 2048; }));
    // As the Miscellaneous page's check box writes it.
    editor->prefs.clickmove = 0;
    ASSERT_TRUE(UIDriver::ClickRow(window, CxPoint(empty.x + float(view->Zoom()), empty.y)));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_EQ(view->Playhead(), 2048);

    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->previewField, nullptr);
    UIMenu* menu = context->previewField->Menu();
    auto choose = [&](int32 index) {
        window->LockViews();
        context->previewField->selectionFunctionObject(context->previewField, menu->ItemAt(index));
        window->UnlockViews();
    };
    ASSERT_TRUE(NoteAudition::Allows(NoteAudition::kSelection));
    // "Disable Phrase And Note Preview", then on again.
    choose(0);
    EXPECT_FALSE(NoteAudition::Allows(NoteAudition::kSelection));
    EXPECT_FALSE(NoteAudition::Allows(NoteAudition::kCreation));
    choose(0);
    EXPECT_TRUE(NoteAudition::Allows(NoteAudition::kSelection));
    // "Preview Notes For Selection" off leaves the others on.
    choose(7);
    EXPECT_FALSE(NoteAudition::Allows(NoteAudition::kSelection));
    EXPECT_TRUE(NoteAudition::Allows(NoteAudition::kCreation));
    EXPECT_TRUE(NoteAudition::Allows(NoteAudition::kMoving));
    ASSERT_TRUE(program.Quit());
}

// In the song editor's note editing the keys of the workspace act on the lane pressed last: the arrows
// move its selected notes a step up and a beat right, Ctrl+D and Ctrl+A deselect and select them all.
TEST(PhraseEditorProgramTest, InNoteEditingTheArrowsAndSelectAllActOnTheLanePressedLast) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    const SongEditorRow* row = NoteEditingLane(window, view);
    ASSERT_NE(row, nullptr);
    Track* track = row->track;
    const int32 phrasesBefore = track->TrackPhraseCount();
    ASSERT_TRUE(UIDriver::DoubleClick(window, AtBeatNine(window, view, *row)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return track->TrackPhraseCount() == phrasesBefore + 1; }));
    Phrase* drawn = nullptr;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        if (track->TrackPhraseAt(i)->flattened.CountNotes() == 1 && track->TrackPhraseAt(i)->Start() >= 2048)
            drawn = track->TrackPhraseAt(i);
    ASSERT_NE(drawn, nullptr);
    const auto note = [&] {
        const UIViewLock views(window);
        return drawn->flattened.NoteAt(0);
    };
    const PhraseNote before = note();
    const int32 beforeStart = drawn->Start() + before.startbeat;
    const auto start = [&] {
        const UIViewLock views(window);
        return drawn->Start() + drawn->flattened.NoteAt(0).startbeat;
    };
    ASSERT_NE(before.noteflags & PhraseNote::kSelected, 0);
    constexpr uint32_t kUp = 0xFF52;
    constexpr uint32_t kRight = 0xFF53;
    ASSERT_TRUE(UIDriver::Key(window, kUp));
    // One note step up: for a note of the chord, its next chord note.
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return note().pitch > before.pitch; })) << note().pitch;
    ASSERT_TRUE(UIDriver::Key(window, kRight));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return start() == beforeStart + 256; })) << start();
    ASSERT_TRUE(UIDriver::Key(window, 'd', kNativeControl, std::string(1, char(4))));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return (note().noteflags & PhraseNote::kSelected) == 0; }));
    ASSERT_TRUE(UIDriver::Key(window, 'a', kNativeControl, std::string(1, char(1))));
    EXPECT_TRUE(UIDriver::WaitUntil([&] { return (note().noteflags & PhraseNote::kSelected) != 0; }));
    ASSERT_TRUE(program.Quit());
    EXPECT_EQ(program.Status(), 0);
}

TEST(PhraseEditorProgramTest, TheSongEditorsNoteInspectorEditsTheLaneSelectionAndOpensOnASecondaryPress) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    ASSERT_NE(editor->LaneNotes(), nullptr);
    NoteInspector* inspector = editor->LaneNotes()->Inspector();
    EXPECT_EQ(inspector->Mode(), 1);
    EXPECT_NE(inspector, editor->PhraseEditorPanelData().noteInspector);
    const SongEditorRow* row = NoteEditingLane(window, view);
    ASSERT_NE(row, nullptr);
    Track* track = row->track;
    PhraseEditorElement* lane = row->pianoRoll;
    const int32 phrasesBefore = track->TrackPhraseCount();
    ASSERT_TRUE(UIDriver::DoubleClick(window, AtBeatNine(window, view, *row)));
    ASSERT_TRUE(UIDriver::WaitUntil([&] { return track->TrackPhraseCount() == phrasesBefore + 1; }));
    // The new note is the lane's selection, which the inspector shows (its notes are set under the views).
    ASSERT_TRUE(viewsearch::WaitUnderViewLock(window, [&] { return inspector->CountNotes() == 1; }));
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    // The inspector and the notes it shows are the window's: read under its lock, the notes through
    // const access (the lanes mark them as they draw).
    Phrase* drawn = nullptr;
    {
        const UIViewLock views(window);
        drawn = inspector->Notes()[0].phrase;
        EXPECT_EQ(inspector->GetTrack(), track);
    }
    ASSERT_NE(drawn, nullptr);
    const int32 version = TheHistory().CurrentVersionId();
    {
        const UIViewLock views(window);
        CxMessage medium(FourCC("medi"));
        inspector->MessageReceived(&medium);
        EXPECT_EQ(std::as_const(drawn->flattened).NoteAt(0).level, -2);
        EXPECT_EQ(std::as_const(drawn->definition).NoteAt(0).level, -2);
    }
    EXPECT_TRUE(WaitFor([&] { return TheHistory().CurrentVersionId() != version; }));
    // The step's own messages (the lane's selection shown again) are through before the choice empties
    // the inspector.
    ASSERT_TRUE(UIDriver::WaitIdle(window));

    // A note mapping choice in the top bar re-expresses the note, sounding as before, and empties the
    // inspector; an edit made then, with no note shown, is still a step of its own.
    auto* context = dynamic_cast<SongEditorContext*>(view->Target());
    ASSERT_NE(context, nullptr);
    ASSERT_NE(context->noteMappingField, nullptr);
    UIMenu* mappings = context->noteMappingField->Menu();
    ASSERT_NE(mappings, nullptr);
    const int32 sounding = FirstNote(window, drawn->flattened).pitch;
    for (int32 index : {2, 5}) {
        SCOPED_TRACE(index);
        const UIViewLock views(window);
        context->noteMappingField->selectionFunctionObject(context->noteMappingField,
                                                           mappings->ItemAt(index));
        EXPECT_EQ(inspector->CountNotes(), 0);
        EXPECT_EQ(std::as_const(drawn->flattened).NoteAt(0).pitch, sounding);
    }
    EXPECT_EQ(FirstNote(window, drawn->definition).noteflags & PhraseNote::kAbsolute, PhraseNote::kAbsolute);
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    const int32 beforeEmptyEdit = TheHistory().CurrentVersionId();
    ASSERT_TRUE(window->LockViews());
    CxMessage weak(FourCC("weak"));
    inspector->MessageReceived(&weak);
    window->UnlockViews();
    EXPECT_TRUE(WaitFor([&] { return TheHistory().CurrentVersionId() != beforeEmptyEdit; }));

    // A secondary press on the note opens the panel.
    ASSERT_TRUE(window->UpdateNow());
    ASSERT_TRUE(UIDriver::Click(window, InFirstNote(window, lane, drawn), UIDriver::kSecondary));
    EXPECT_TRUE(WaitFor([&] { return PanelLinkIsShown(inspector->Link()); }));
    ASSERT_TRUE(program.Quit());
}

TEST(PhraseEditorProgramTest, PasteInTheSongEditorsNoteInspectorPutsTheClipboardAtThePlayheadAndMovesItOn) {
    ProgramHarness program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    VARNEditor* editor = VARNEditor::Instance();
    auto* view = dynamic_cast<SongEditor*>(window->FindView("SongView"));
    ASSERT_NE(view, nullptr);
    const SongEditorRow* row = NoteEditingLane(window, view);
    ASSERT_NE(row, nullptr);
    Track* track = row->track;
    PhraseEditorElement* lane = row->pianoRoll;
    PhraseInspectorLink* link = PhraseInspectorLink::Get();
    ASSERT_TRUE(link != nullptr && link->Page() != nullptr);
    auto countNotes = [track] {
        int32 count = 0;
        for (int32 p = 0; p < track->TrackPhraseCount(); ++p)
            count += track->TrackPhraseAt(p)->flattened.CountNotes();
        return count;
    };
    auto paste = [&] {
        ASSERT_TRUE(window->LockViews());
        editor->LaneNotes()->Show(lane);
        CxMessage message(FourCC("past"));
        editor->LaneNotes()->Inspector()->MessageReceived(&message);
        window->UnlockViews();
    };
    const int32 before = countNotes();
    ASSERT_TRUE(window->LockViews());
    view->MovePlayheadTo(1024, false);
    link->Page()->TakeClipboardPhrase(nullptr);
    window->UnlockViews();
    // An empty clipboard pastes nothing and leaves the playhead.
    paste();
    EXPECT_EQ(countNotes(), before);
    EXPECT_EQ(view->Playhead(), 1024);

    // Four notes, the last at 768 for 256: they land from the playhead, which moves on to 2048.
    auto copied = std::make_unique<Phrase>(nullptr);
    for (int32 i = 0; i < 4; ++i)
        copied->definition.AddNote(Absolute(60 + i, i * 256, 256));
    copied->SetLength(1024);
    ASSERT_TRUE(window->LockViews());
    link->Page()->TakeClipboardPhrase(std::move(copied));
    window->UnlockViews();
    const int32 version = TheHistory().CurrentVersionId();
    paste();
    EXPECT_EQ(countNotes(), before + 4);
    EXPECT_EQ(view->Playhead(), 2048);
    bool found = false;
    for (int32 p = 0; p < track->TrackPhraseCount(); ++p) {
        const Phrase* phrase = track->TrackPhraseAt(p);
        for (int32 n = 0; n < phrase->flattened.CountNotes(); ++n)
            found |= phrase->Start() + phrase->flattened.NoteAt(n).startbeat == 1024 + 768 &&
                     phrase->flattened.NoteAt(n).pitch == 63;
    }
    EXPECT_TRUE(found) << "the last note starts 768 after the playhead";
    EXPECT_TRUE(WaitFor([&] { return TheHistory().CurrentVersionId() != version; }));
    ASSERT_TRUE(program.Quit());
}

// "Add To Clipboard" fills the clipboard that Ctrl-V and Ctrl-T in the composition paste from, not
// only the tab's own.
TEST(PhraseEditorProgramTest, AddToClipboardGivesTheCompositionsPasteThePhrase) {
    ProgramHarness program;
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    PhraseInspectorLink* link = PhraseInspectorLink::Get();
    ASSERT_TRUE(link != nullptr && link->Page() != nullptr);
    ASSERT_TRUE(window->LockViews());
    link->Page()->TakeClipboardPhrase(nullptr);
    window->UnlockViews();
    UIControl* add = viewsearch::Labelled(window, window->RootView(), "Add To Clipboard");
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(ClickButton(window, add));
    ASSERT_TRUE(WaitFor([&] {
        UIViewLock views(window);
        return link->Page()->CountClipboardPhrases() == 1;
    }));
    {
        UIViewLock views(window);
        const Phrase* copied = link->Page()->ClipboardPhraseAt(0);
        ASSERT_NE(copied, nullptr);
        EXPECT_STREQ(copied->definition.name.Text(), "X");
        ASSERT_EQ(copied->definition.CountNotes(), 1);
        EXPECT_EQ(copied->definition.NoteAt(0).pitch, opened.phrase->definition.NoteAt(0).pitch);
        EXPECT_EQ(copied->track, nullptr);
    }
    ASSERT_TRUE(program.Quit());
}

// The tab's note copy and paste share the composition's phrase clipboard: notes copied here paste with
// Ctrl-V in the composition, and a phrase copied there pastes its notes here.
TEST(PhraseEditorProgramTest, TheTabsNoteCopyAndPasteShareTheCompositionsPhraseClipboard) {
    ProgramHarness program;
    Opened opened;
    UIWindow* window = StartWithPhraseX(program, &opened);
    ASSERT_NE(window, nullptr);
    PhraseInspectorLink* link = PhraseInspectorLink::Get();
    ASSERT_TRUE(link != nullptr && link->Page() != nullptr);
    PhraseEditorPanelState& panel = VARNEditor::Instance()->PhraseEditorPanelData();
    ASSERT_NE(panel.noteInspector, nullptr);
    auto send = [&](uint32 code) {
        UIViewLock views(window);
        CxMessage message(code);
        panel.noteInspector->MessageReceived(&message);
    };
    {
        UIViewLock views(window);
        link->Page()->TakeClipboardPhrase(nullptr);
        panel.editedPhrase->flattened.SelectNote(0);
    }
    send(FourCC("Clip"));
    {
        UIViewLock views(window);
        ASSERT_EQ(link->Page()->CountClipboardPhrases(), 1);
        const Phrase* copied = link->Page()->ClipboardPhraseAt(0);
        ASSERT_EQ(copied->definition.CountNotes(), 1);
        EXPECT_EQ(copied->definition.NoteAt(0).pitch, panel.editedPhrase->flattened.NoteAt(0).pitch);

        // A phrase of two notes copied in the composition.
        auto other = std::make_unique<Phrase>(nullptr);
        other->definition.AddNote(Absolute(72, 0, 256));
        other->definition.AddNote(Absolute(74, 256, 256));
        other->SetLength(512);
        link->Page()->TakeClipboardPhrase(std::move(other));
    }
    send(FourCC("past"));
    std::vector<int32> pitches;
    {
        UIViewLock views(window);
        for (int32 i = 0; i < panel.editedPhrase->flattened.CountNotes(); ++i)
            pitches.push_back(panel.editedPhrase->flattened.NoteAt(i).pitch);
    }
    EXPECT_NE(std::find(pitches.begin(), pitches.end(), 72), pitches.end());
    EXPECT_NE(std::find(pitches.begin(), pitches.end(), 74), pitches.end());
    ASSERT_TRUE(program.Quit());
}
} // namespace

namespace {

TEST(PhraseEditorProgramTest, TheTabWithTheNoteInspectorOpenLooksAsItsGolden) {
    ScreenProgram screen(CxRect(100, 100, 900, 600));
    if (!screen.SkipReason().empty())
        GTEST_SKIP() << screen.SkipReason();
    XvfbServer& server = screen.server;
    ProgramHarness& program = *screen.program;
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    auto* native = dynamic_cast<NativeWindowX11*>(window->Native());
    ASSERT_NE(native, nullptr);
    VARNEditor* editor = VARNEditor::Instance();
    const Opened opened = OpenPhraseX(editor);
    ASSERT_NE(opened.phrase, nullptr);
    PhraseEditorPanelState& panel = editor->PhraseEditorPanelData();
    ASSERT_NE(panel.noteInspector, nullptr);
    // The drawn note selected, the inspector opened at once (no fade) below it.
    if (window->LockViews()) {
        panel.editedPhrase->flattened.InsertNote(Absolute(64, 512, 256), false);
        panel.editedPhrase->flattened.SelectNote(1);
        panel.phraseEditor->RenderEdited(panel.editedPhrase.get());
        panel.phraseEditor->SetDirty();
        window->UnlockViews();
    }
    UIInspector::SetAnimationOverrides(panel.noteInspector, 0, 0);
    PhraseEditorPanel::OpenNoteInspector(panel, CxPoint(200, 300));
    ASSERT_TRUE(WaitFor([&] { return PanelLinkIsShown(panel.noteInspector->Link()); }));
    window->InvalidateAll();
    ASSERT_TRUE(window->UpdateNow());
    TempFolder scratch;
    Screenshot shot;
    ASSERT_TRUE(WaitFor([&] {
        return TakeScreenshot(server.Display(), native->WindowId(), scratch.Path() + "/shot.xwd", shot);
    }));
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 500);
    EXPECT_EQ("", CompareWithGolden("phrase-editor", shot));
    ASSERT_TRUE(NativeWindowX11::SendCloseRequest(native->WindowId()));
    ASSERT_TRUE(program.WaitEnded());
}

} // namespace
