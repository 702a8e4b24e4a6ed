// The piano roll's selection and note-list operations that the song editor, the inspectors and the
// phrase editor call from outside: in track form over every listed track, in phrase-list form over the
// element's own phrases.
#include "App/PhraseEditorElement/PhraseEditorElement.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Song/SongTestSupport.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/AbsoluteNote.h"
#include "support/BuiltinFaces.h"
#include "support/TestWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class PianoRollSelectionTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        ModelSettings::ResetAll();
        songtest::Build(song, {songtest::Node("Verse", {songtest::LineOf("V1", {"C", "C", "C", "C"})})});
        first = song.CreateTrack(nullptr, 0);
        second = song.CreateTrack(nullptr, 0);
    }
    void TearDown() override {
        lanes.ClearContents();
        ModelSettings::ResetAll();
        BuiltinFacesTest::TearDown();
    }
    Phrase* Place(Track* track, const char* name, int32 start, int32 length = 1024) {
        auto* phrase = new Phrase(nullptr);
        phrase->SetLength(length);
        phrase->definition.name = name;
        phrase->definition.AddNote(Absolute(60, 0, 128));
        phrase->definition.AddNote(Absolute(64, 256, 128));
        EXPECT_TRUE(track->AddPhrase(phrase, start));
        phrase->PrepareEditBase();
        return phrase;
    }
    static bool Marked(const PhraseDefinition& notes) {
        for (const PhraseNote& note : notes.notes)
            if ((note.noteflags & PhraseNote::kSelected) != 0)
                return true;
        return false;
    }

    StandardHarmonyLibraries libraries;
    Song song;
    Track* first = nullptr;
    Track* second = nullptr;
    PhraseEditorElement lanes{0, PhraseEditorElement::kModeLaneNotes};
};

TEST_F(PianoRollSelectionTest, TrackFormSelectsByNameAndStartAndClearsAllButTheGivenTrack) {
    Phrase* a1 = Place(first, "A", 0);
    Phrase* b1 = Place(first, "B", 1024);
    Phrase* a2 = Place(second, "A", 0);
    Phrase* b2 = Place(second, "B", 2048);
    lanes.AddTrack(first);
    lanes.AddTrack(second);

    // Nothing selected: clearing reports that it changed nothing.
    EXPECT_FALSE(lanes.ClearSelectionExcept(nullptr));

    lanes.SelectPhrasesByName(second, "A");
    EXPECT_TRUE(a2->selected);
    EXPECT_FALSE(a1->selected || b1->selected || b2->selected);
    // By name adds to the selection; no name selects everything.
    lanes.SelectPhrasesByName(nullptr, "B");
    EXPECT_TRUE(a2->selected && b1->selected && b2->selected);
    EXPECT_FALSE(a1->selected);
    lanes.SelectPhrasesByName(nullptr, nullptr);
    EXPECT_TRUE(a1->selected && b1->selected && a2->selected && b2->selected);

    // Clearing all but the first track leaves its phrases and their marks.
    a1->flattened.SelectAll();
    b2->definition.SelectAll();
    b2->flattened.SelectAll();
    EXPECT_TRUE(lanes.ClearSelectionExcept(first));
    EXPECT_TRUE(a1->selected && b1->selected);
    EXPECT_TRUE(Marked(a1->flattened));
    EXPECT_FALSE(a2->selected || b2->selected);
    EXPECT_FALSE(Marked(b2->definition) || Marked(b2->flattened));
    // Marks alone count as a selection that was cleared.
    b2->definition.NoteAt(1).noteflags |= PhraseNote::kSelected;
    EXPECT_TRUE(lanes.ClearSelectionExcept(first));
    EXPECT_FALSE(lanes.ClearSelectionExcept(first));
    EXPECT_TRUE(lanes.ClearSelectionExcept(nullptr));
    EXPECT_FALSE(a1->selected || Marked(a1->flattened));

    // By start: a copy that follows its source is taken with the source's start.
    Phrase* copy = Place(first, "A", 3072);
    copy->source = a1;
    copy->sourcedetached = true;
    lanes.SelectPhrasesStartingIn(first, 0, 512);
    EXPECT_TRUE(a1->selected && copy->selected);
    EXPECT_FALSE(b1->selected || a2->selected);
    lanes.SelectPhrasesStartingIn(nullptr, 1024, 2049);
    EXPECT_TRUE(b1->selected && b2->selected);
    EXPECT_FALSE(a2->selected);

    // The selected phrase of the first track nearest the given one; a tie keeps the first found.
    lanes.ClearSelectionExcept(nullptr);
    EXPECT_EQ(lanes.NearestSelectedPhrase(b1), nullptr);
    b2->selected = true;
    EXPECT_EQ(lanes.NearestSelectedPhrase(b1), nullptr) << "the second track is not searched";
    // The gap runs from the earlier phrase's end to the later one's start: a1 ends where b1 starts.
    a1->selected = true;
    copy->selected = true;
    EXPECT_EQ(lanes.NearestSelectedPhrase(b1), a1);
    // b1 ends at 2048, 1024 before the copy but right where the new phrase starts.
    a1->selected = false;
    Phrase* next = Place(first, "N", 2048);
    next->selected = true;
    EXPECT_EQ(lanes.NearestSelectedPhrase(b1), next);
    copy->source = nullptr;
}

TEST_F(PianoRollSelectionTest, NearestSelectedPhraseKeepsTheFirstOfEqualGaps) {
    Phrase* before = Place(first, "A", 0);
    Phrase* middle = Place(first, "M", 2048, 512);
    Phrase* after = Place(first, "B", 3584, 512);
    lanes.AddTrack(first);
    before->selected = true;
    after->selected = true;
    // Both lie 1024 ticks from the middle phrase: one before its start, one after its end.
    EXPECT_EQ(lanes.NearestSelectedPhrase(middle), before);
    before->selected = false;
    EXPECT_EQ(lanes.NearestSelectedPhrase(middle), after);
}

TEST_F(PianoRollSelectionTest, DeletingTakesOnlyTheEditedMarksAndNotesAreFoundByTheirStart) {
    Phrase* a = Place(first, "A", 0);
    Phrase* b = Place(first, "B", 2048);
    lanes.AddTrack(first);
    lanes.SetVisibleRange(2048, 4096);
    a->definition.SelectAll();
    a->flattened.NoteAt(1).noteflags |= PhraseNote::kSelected;
    b->flattened.NoteAt(0).noteflags |= PhraseNote::kSelected;
    EXPECT_EQ(lanes.CountSelectedNotes(nullptr), 2);
    std::vector<PhraseEditorElement::NoteRef> refs;
    EXPECT_EQ(lanes.CollectSelectedNotes(&refs), 2);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].phrase, a);
    EXPECT_EQ(refs[0].definition, &a->flattened);
    EXPECT_EQ(refs[0].index, 1);
    lanes.DeleteSelectedNotes();
    EXPECT_EQ(a->flattened.CountNotes(), 1);
    EXPECT_EQ(b->flattened.CountNotes(), 1);
    // The main notes keep their marks and count again once the element reads them.
    EXPECT_EQ(a->definition.CountNotes(), 2);
    EXPECT_TRUE(Marked(a->definition));
    lanes.SetMode(PhraseEditorElement::kModeTrackLane);
    EXPECT_EQ(lanes.CountSelectedNotes(nullptr), 2);
    lanes.SetMode(PhraseEditorElement::kModeLaneNotes);

    // Within the view from 2048: b's remaining note starts at 2048 + 256.
    Phrase* found = nullptr;
    int32 index = -1;
    EXPECT_TRUE(lanes.FindNoteStartingAt(&found, &index, 256));
    EXPECT_EQ(found, b);
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(lanes.FindNoteStartingAt(&found, &index, 0));
    EXPECT_FALSE(lanes.FindNoteStartingAt(nullptr, &index, 256));
    // a lies before the view.
    lanes.SetVisibleRange(1024, 4096);
    EXPECT_FALSE(lanes.FindNoteStartingAt(&found, &index, -1024));
}

TEST_F(PianoRollSelectionTest, TheMainNotesFitTheirPhraseInWholeBeatsAndTheEditedOnesStay) {
    Phrase* a = Place(first, "A", 1024, 1024);
    lanes.AddTrack(first);
    // One main note a tick past the end: the phrase grows a beat; the edited notes are as they were.
    a->definition.AddNote(Absolute(67, 1000, 25));
    const int32 edited = a->flattened.CountNotes();
    EXPECT_TRUE(lanes.FitPhrasesToMainNotes());
    EXPECT_EQ(a->Length(), 1280);
    EXPECT_EQ(a->definition.length, 1280);
    EXPECT_EQ(a->definition.CountNotes(), 3);
    EXPECT_EQ(a->flattened.CountNotes(), edited);
    EXPECT_FALSE(lanes.FitPhrasesToMainNotes());
}

// Phrase-list form: the edited phrase's length with and without fitting, and absolute notes given back
// to the harmony.
class PianoRollEditedPhraseTest : public BuiltinFacesTest {
protected:
    void SetUp() override {
        BuiltinFacesTest::SetUp();
        ModelSettings::ResetAll();
        window = std::make_unique<TestWindow>(600, 300);
        editor = new PhraseEditorElement(0, PhraseEditorElement::kModePhraseEditor);
        edited.SetLength(1024);
        edited.flattened.AddNote(Absolute(60, 0, 256));
        edited.flattened.AddNote(Absolute(62, 512, 512));
        edited.flattened.AddNote(Absolute(64, 900, 100));
        edited.flattened.length = 1024;
        editor->AddPhrase(&edited);
        editor->SetVisibleRange(0, 1024);
        window->window->LockViews();
        editor->MoveTo(CxPoint(0, 0), false);
        editor->ResizeTo(600, 300, false);
        window->window->UnlockViews();
        window->Add(editor);
        window->window->AddHandler(FourCC("_PEl"), &Heard, this);
    }
    void TearDown() override {
        window->window->RemoveHandler(FourCC("_PEl"), &Heard, this);
        window->window->LockViews();
        editor->ClearContents();
        window->window->UnlockViews();
        window.reset();
        ModelSettings::ResetAll();
        BuiltinFacesTest::TearDown();
    }
    static bool Heard(void* cookie, CxMessage* message) {
        auto* self = static_cast<PianoRollEditedPhraseTest*>(cookie);
        void* phrase = nullptr;
        int32 length = -1;
        message->FindPointer("phrase", &phrase);
        message->FindInt32("length", &length);
        std::lock_guard guard(self->heardLock);
        self->heard.emplace_back(phrase, length);
        return true;
    }
    void Length(int32 length, bool fit, bool notify) {
        window->window->LockViews();
        editor->SetEditedPhraseLength(length, fit, notify);
        window->window->UnlockViews();
        ASSERT_TRUE(WaitUntil([this] { return window->window->IsIdle(); }));
    }

    StandardHarmonyLibraries libraries;
    std::unique_ptr<TestWindow> window;
    PhraseEditorElement* editor = nullptr;
    Phrase edited{nullptr};
    std::mutex heardLock;
    std::vector<std::pair<void*, int32>> heard;
};

TEST_F(PianoRollEditedPhraseTest, ALengthWithFittingCutsTheNotesEvenWhenNotesGrowThePhrase) {
    editor->SetGrowPhraseWithNotes(1);
    Length(768, true, true);
    EXPECT_EQ(edited.Length(), 768);
    EXPECT_EQ(edited.flattened.length, 768);
    EXPECT_EQ(editor->VisibleStart(), 0);
    EXPECT_EQ(editor->VisibleEnd(), 768);
    // The note from 900 is gone, the one from 512 ends at the new end.
    ASSERT_EQ(edited.flattened.CountNotes(), 2);
    EXPECT_EQ(edited.flattened.NoteAt(1).startbeat, 512);
    EXPECT_EQ(edited.flattened.NoteAt(1).notelength, 256);
    {
        std::lock_guard guard(heardLock);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].first, &edited);
        EXPECT_EQ(heard[0].second, 768);
    }
    // The setting is the editor's again: a note past the end now grows the phrase.
    window->window->LockViews();
    edited.flattened.AddNote(Absolute(65, 700, 100));
    EXPECT_TRUE(editor->FitPhrasesToNotes());
    window->window->UnlockViews();
    EXPECT_EQ(edited.Length(), 1024);

    // Without fitting the notes stay; without notice nothing is posted.
    Length(256, false, false);
    EXPECT_EQ(edited.Length(), 256);
    EXPECT_EQ(edited.flattened.CountNotes(), 3);
    std::lock_guard guard(heardLock);
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(PianoRollEditedPhraseTest, MarkedAbsoluteNotesBecomeRelativeToTheHarmonyAtTheSamePitch) {
    static constexpr int16 kSteps[7] = {0, 2, 4, 5, 7, 9, 11};
    static constexpr int16 kTriad[3] = {0, 4, 7};
    const Chord chord = Chord::ChordFromNotes("C", 3, kTriad, 0, -1, false);
    window->window->LockViews();
    editor->SetChord(&chord);
    editor->SetScale(Scale("C major", 7, kSteps));
    edited.flattened.NoteAt(0).noteflags |= PhraseNote::kSelected;
    edited.flattened.NoteAt(2).noteflags |= PhraseNote::kSelected;
    editor->RelativiseSelectedNotes();
    window->window->UnlockViews();
    for (const int32 i : {0, 2}) {
        const PhraseNote& note = edited.flattened.NoteAt(i);
        EXPECT_EQ(note.noteflags & PhraseNote::kAbsolute, 0u) << i;
        EXPECT_NE(note.noteflags & PhraseNote::kSelected, 0u) << i;
    }
    EXPECT_EQ(edited.flattened.NoteAt(0).pitch, 60);
    EXPECT_EQ(edited.flattened.NoteAt(2).pitch, 64);
    // The unmarked note stays absolute.
    EXPECT_NE(edited.flattened.NoteAt(1).noteflags & PhraseNote::kAbsolute, 0u);
}

} // namespace
