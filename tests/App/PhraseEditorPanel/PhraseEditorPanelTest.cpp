// The Phrase Editor tab's panel: naming on apply and save, the beat buttons, opening a composition phrase
// and writing it back, the refusals when the target is gone, and editing in its piano roll on a headless
// window.
#include "App/PhraseEditorPanel/PhraseEditorPanel.h"

#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/SongEditor/SongEditorContext.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "Duolith/Views/UIView.h"
#include "support/AbsoluteNote.h"
#include "support/BuiltinFaces.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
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
                         Case{"{date} Jam", "{date} Jam002"}})
        EXPECT_EQ(PhraseEditorPanel::AutoIncrement(c.name), c.next) << c.name;
    EXPECT_EQ(PhraseEditorPanel::NoteColoringFromSetting(1), 139u);
    EXPECT_EQ(PhraseEditorPanel::NoteColoringFromSetting(12), 12u);
}

class PhraseEditorPanelTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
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

TEST_F(PhraseEditorPanelTest, ApplyingToADeletedPhraseChangesNothing) {
    Phrase* target = CompositionPhrase("X", 0);
    PhraseEditorPanel::EditSongEditorPhrase(state, target, track, 0);
    track->RemovePhrase(target, true, true);
    EXPECT_FALSE(PhraseEditorPanel::ApplyChanges(state));
    EXPECT_EQ(alerts, std::vector<std::string>{"Cannot apply edited phrase: original phrase was deleted!"});
    EXPECT_TRUE(steps.empty());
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
}

TEST_F(PhraseEditorPanelTest, ADoubleClickInThePianoRollDrawsANoteOfTheEditedPhrase) {
    TestWindow window(900, 400);
    UIView* page = root.release();
    window.window->LockViews();
    page->MoveTo(CxPoint(0, 0), false);
    page->ResizeTo(900, 400, false);
    page->Layout(900, 400);
    window.window->UnlockViews();
    window.Add(page);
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
    for (int32 press = 0; press < 2; ++press) {
        window.native->InjectButton(x, y, 1, true, 0);
        window.native->InjectButton(x, y, 1, false, 0);
    }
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

} // namespace
