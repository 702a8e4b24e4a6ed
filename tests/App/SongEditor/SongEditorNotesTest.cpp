// The song editor's note operations over all its lanes in note editing: the note keys' copy, cut and
// delete, deselecting, and the note mapping, which re-expresses the selected notes and keeps their pitch.
#include "App/Inspectors/NoteInspector.h"
#include "App/PhraseEditorElement/PhraseEditorElement.h"
#include "App/Shell/Hosting/LaneNoteInspector.h"
#include "App/SongEditor/ChordButtonServices.h"
#include "App/SongEditor/SongEditorRow.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Phrases/Phrase.h"
#include "BaseClasses/Song/SongFragment.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/Context.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "SongEditorFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

class SongEditorNotesTest : public SongEditorFixture {
protected:
    void SetUp() override {
        SongEditorFixture::SetUp();
        context.notesCopied = [this](std::unique_ptr<Phrase> phrase) { copied = std::move(phrase); };
        EditNotes();
    }
    void EditNotes() {
        ASSERT_TRUE(window->window->LockViews());
        editor->SetEditMode(1);
        editor->Refresh();
        window->window->UnlockViews();
        Paint();
        steps.clear();
    }
    Phrase* PhraseOf(int32 track) { return song.TrackAt(track)->TrackPhraseAt(0); }
    // As a press selects: under the views and the composition, which the window thread paints under.
    void Select(int32 track, int32 note) {
        Edit([&] { PhraseOf(track)->flattened.NoteAt(note).noteflags |= PhraseNote::kSelected; });
    }
    void Send(uint32 code) {
        CxMessage message(code);
        ASSERT_NE(context.noteCommands, nullptr);
        context.noteCommands->MessageReceived(&message);
    }
    int32 SelectedCount() {
        int32 count = 0;
        for (int32 t = 0; t < song.CountTracks(); ++t)
            for (const PhraseNote& note : PhraseOf(t)->flattened.notes)
                count += (note.noteflags & PhraseNote::kSelected) != 0 ? 1 : 0;
        return count;
    }

    std::unique_ptr<Phrase> copied;
};

TEST_F(SongEditorNotesTest, CopyingFromTwoTracksGivesOnePastedPhraseFromZero) {
    context.noteCommands = context.NoteCommands();
    // The second chord note (tick 256) of the first track's phrase, the third (tick 512) of the second's,
    // whose phrase starts a bar later: each keeps its start within its own phrase.
    Select(0, 1);
    Select(1, 2);
    Send(FourCC("copy"));
    ASSERT_NE(copied, nullptr);
    EXPECT_STREQ(copied->definition.name.Text(), "Pasted");
    ASSERT_EQ(copied->definition.CountNotes(), 2);
    EXPECT_EQ(copied->definition.NoteAt(0).startbeat, 0);
    EXPECT_EQ(copied->definition.NoteAt(1).startbeat, 256);
    EXPECT_EQ(copied->definition.length, 512);
    EXPECT_EQ(copied->length, 512);
    EXPECT_EQ(copied->source, nullptr);
    EXPECT_TRUE(steps.empty());
    // Nothing selected: an empty "Pasted" phrase.
    Edit([&] {
        EXPECT_TRUE(editor->DeselectAll());
        EXPECT_FALSE(editor->DeselectAll());
    });
    Send(FourCC("copy"));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->definition.CountNotes(), 0);
}

TEST_F(SongEditorNotesTest, CutAndDeleteRemoveTheSelectedNotesOfEveryLaneAndRecordTheStepAlways) {
    context.noteCommands = context.NoteCommands();
    const int32 first = PhraseOf(0)->flattened.CountNotes();
    const int32 second = PhraseOf(1)->flattened.CountNotes();
    Select(0, 0);
    Select(1, 1);
    Send(FourCC("cut "));
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->definition.CountNotes(), 2);
    EXPECT_EQ(PhraseOf(0)->definition.CountNotes(), first - 1);
    EXPECT_EQ(PhraseOf(1)->definition.CountNotes(), second - 1);
    EXPECT_EQ(steps, std::vector<std::string>{"Notes deleted"});
    // With nothing selected the step is still recorded.
    Send(FourCC("remo"));
    EXPECT_EQ(PhraseOf(0)->definition.CountNotes(), first - 1);
    EXPECT_EQ(steps, (std::vector<std::string>{"Notes deleted", "Notes deleted"}));
}

// The note keys reach the editor on the main window's looper, while the window thread draws the lanes
// under the view lock and a save or the player reads the phrases under the composition's: a Delete
// waits for each of them before a note goes, and then goes through with its step.
TEST_F(SongEditorNotesTest, TheNoteKeysDeleteWaitsForTheViewsAndTheComposition) {
    context.noteCommands = context.NoteCommands();
    struct Holder {
        const char* what;
        std::function<void()> lock, unlock;
        std::function<int32()> waiters;
    };
    const Holder holders[] = {
        {"views", [&] { ASSERT_TRUE(window->window->LockViews()); }, [&] { window->window->UnlockViews(); },
         [&] { return window->window->ViewLockWaiters(); }},
        {"composition", [&] { song.GetLock().Lock(); }, [&] { song.GetLock().Unlock(); },
         [&] { return song.GetLock().Waiters(); }},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.what);
        steps.clear();
        Select(0, 0);
        const int32 before = PhraseOf(0)->definition.CountNotes();
        holder.lock();
        std::thread looper([&] { Send(FourCC("remo")); });
        EXPECT_TRUE(WaitFor([&] { return holder.waiters() > 0; }, 5));
        EXPECT_EQ(PhraseOf(0)->definition.CountNotes(), before);
        EXPECT_EQ(StepCount(), 0u);
        holder.unlock();
        looper.join();
        Edit([&] { EXPECT_EQ(PhraseOf(0)->definition.CountNotes(), before - 1); });
        EXPECT_EQ(steps, std::vector<std::string>{"Notes deleted"});
    }
}

TEST_F(SongEditorNotesTest, DeselectingOneTrackKeepsItsPhrasesAndClearsEveryNote) {
    Phrase* first = PhraseOf(0);
    Phrase* second = PhraseOf(1);
    Edit([&] { first->selected = second->selected = true; });
    Select(0, 0);
    Select(1, 0);
    Edit([&] { EXPECT_TRUE(editor->DeselectAllExceptTrack(song.TrackAt(0))); });
    EXPECT_TRUE(PhraseOf(0)->selected);
    EXPECT_FALSE(PhraseOf(1)->selected);
    EXPECT_EQ(SelectedCount(), 0);
}

// Deleting lane notes fits each phrase to the notes it has left: it starts at the beat of its first note
// and ends at the beat after its last.
TEST_F(SongEditorNotesTest, DeletedNotesLeaveThePhraseFittedToTheRest) {
    context.noteCommands = context.NoteCommands();
    struct Case {
        const char* what;
        int32 note;
        int32 start;
        int32 length;
    };
    // The chord phrase at 0: notes every beat over two bars.
    for (const Case& c : {Case{"the first", 0, 256, 1792}, Case{"the last", 7, 0, 1792}}) {
        SCOPED_TRACE(c.what);
        Edit([&] {
            Phrase* phrase = PhraseOf(0);
            const std::unique_ptr<Phrase> fresh(tracktest::ChordPhrase(2));
            phrase->definition.CopyFrom(fresh->definition, true);
            phrase->start = 0;
            phrase->SetLength(2048);
            phrase->PrepareEditBase();
        });
        Select(0, c.note);
        Send(FourCC("remo"));
        Edit([&] {
            EXPECT_EQ(PhraseOf(0)->start, c.start);
            EXPECT_EQ(PhraseOf(0)->Length(), c.length);
            EXPECT_EQ(PhraseOf(0)->definition.CountNotes(), 7);
        });
    }
}

// A phrase changed outside the lanes (an undo, a page) is fitted to its notes when the lanes are made
// again; a note still where it was in the composition stays selected though the phrase now starts later.
TEST_F(SongEditorNotesTest, ARebuildKeepsTheSelectionByTheNotesPlaceInTheComposition) {
    Select(0, 2);
    Edit([&] { PhraseOf(0)->definition.RemoveNote(0); });
    Edit([&] { editor->Refresh(); });
    Paint();
    Edit([&] {
        Phrase* phrase = PhraseOf(0);
        EXPECT_EQ(phrase->start, 256);
        std::vector<int32> selected;
        for (const PhraseNote& note : phrase->flattened.notes)
            if ((note.noteflags & PhraseNote::kSelected) != 0)
                selected.push_back(phrase->start + note.startbeat);
        EXPECT_EQ(selected, std::vector<int32>{512});
    });
}

// Notes selected in note editing are let go when it ends: back in note editing a Delete would otherwise
// take notes picked long before, which nothing showed in the meantime.
TEST_F(SongEditorNotesTest, LeavingNoteEditingLetsGoOfTheSelectedNotes) {
    context.noteCommands = context.NoteCommands();
    const int32 first = PhraseOf(0)->definition.CountNotes();
    Select(0, 0);
    Select(1, 1);
    // An edit of them commits the edited notes, selection bits and all, into the phrases.
    Edit([&] {
        PhraseOf(0)->ConvertToEdited(true);
        PhraseOf(1)->ConvertToEdited(true);
    });
    ASSERT_TRUE(window->window->LockViews());
    editor->SetEditMode(0);
    window->window->UnlockViews();
    EXPECT_EQ(SelectedCount(), 0);
    for (int32 t = 0; t < song.CountTracks(); ++t)
        for (const PhraseNote& note : PhraseOf(t)->definition.notes)
            EXPECT_EQ(note.noteflags & PhraseNote::kSelected, 0u) << t;
    EditNotes();
    Send(FourCC("remo"));
    EXPECT_EQ(PhraseOf(0)->definition.CountNotes(), first);
}

// Forgetting the phrase with selected notes: all piano rolls but the kept one, and every one when all
// is deselected; a reset asks every piano roll to fit its rows afresh.
TEST_F(SongEditorNotesTest, PianoRollsForgetTheirNotePhraseAndRefitTheirRows) {
    const std::vector<PhraseEditorElement*>& rolls = editor->PianoRolls();
    ASSERT_GE(rolls.size(), 2u);
    Select(0, 0);
    Select(1, 0);
    {
        // Painting reads each roll's focused phrase under the views.
        UIViewLock views(window->window);
        for (PhraseEditorElement* roll : rolls)
            roll->UpdateFocusPhrase();
        ASSERT_EQ(rolls[0]->focusPhrase, PhraseOf(0));
        ASSERT_EQ(rolls[1]->focusPhrase, PhraseOf(1));
        editor->ClearActivePhraseExcept(rolls[0]);
        EXPECT_EQ(rolls[0]->focusPhrase, PhraseOf(0));
        EXPECT_EQ(rolls[1]->focusPhrase, nullptr);
    }
    EXPECT_EQ(SelectedCount(), 2);
    // As a press deselects: under the views and the composition.
    Edit([&] { EXPECT_TRUE(editor->DeselectAll()); });
    EXPECT_EQ(rolls[0]->focusPhrase, nullptr);

    // The window's painting resets the layout flag it reads: it waits while the test holds the views.
    ASSERT_TRUE(window->window->LockViews());
    for (PhraseEditorElement* roll : rolls) {
        roll->pendingBottomPitch = 40;
        roll->pendingRowHeight = 9.0f;
        roll->layoutDirty = 0;
    }
    editor->ResetElementHover();
    for (PhraseEditorElement* roll : rolls) {
        EXPECT_EQ(roll->pendingBottomPitch, -1);
        EXPECT_EQ(roll->pendingRowHeight, -1.0f);
        EXPECT_EQ(roll->layoutDirty, 1);
    }
    window->window->UnlockViews();
}

// The tick under a point snaps and counts from the row's start; the chord box under x is found only
// with y inside the row, a box's right edge belonging to the next one.
TEST_F(SongEditorNotesTest, RowTicksAndChordBoxesUnderAPoint) {
    const SongEditorRow* master = editor->FindRow(kMasterTrackRow);
    ASSERT_NE(master, nullptr);
    ASSERT_TRUE(master->sectionBlocks);
    ASSERT_GE(master->sectionBlocks->size(), 3u);
    const float inside = float(master->y + 1);
    const SongEditorRow* row = nullptr;
    const float twoBeats = float(editor->HeaderWidth() + 2 * editor->Zoom());
    EXPECT_EQ(editor->RowTickAt(twoBeats, inside, &row), master->startTick + 512);
    EXPECT_EQ(row, master);
    EXPECT_EQ(editor->RowTickAt(twoBeats, float(editor->ContentHeight() + 500), &row), -1);
    EXPECT_EQ(row, nullptr);

    const SectionBlock& second = (*master->sectionBlocks)[1];
    struct Case {
        float x, y;
        const SectionBlock* box;
        int32 index;
    };
    for (const Case& c : {Case{float(second.x), inside, &second, 1},
                          Case{float(second.x + second.width - 1), inside, &second, 1},
                          Case{float(second.x + second.width), inside, &(*master->sectionBlocks)[2], 2},
                          Case{float(second.x), float(master->y + master->height), nullptr, -1},
                          Case{float(second.x), float(master->y - 1), nullptr, -1}}) {
        int32 index = -1;
        EXPECT_EQ(editor->SectionBoxAt(*master, c.x, c.y, &index), c.box) << c.x << "," << c.y;
        EXPECT_EQ(index, c.index);
    }
}

// An E4 over the C major and over the A minor chord keeps sounding E4 as a chord note counted in scale
// steps and back as an absolute note; a selected note past every section is left as it is, the others
// still converted.
TEST_F(SongEditorNotesTest, TheNoteMappingReExpressesSelectedNotesAndKeepsTheirPitch) {
    Track* track = song.TrackAt(0);
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(1024);
    PhraseNote e4;
    e4.startbeat = 0;
    e4.notelength = 256;
    e4.noteflags = PhraseNote::kAbsolute;
    e4.noteindex = 64;
    phrase->definition.AddNote(e4);
    // Far past the composition's end.
    PhraseNote outside = e4;
    outside.startbeat = 200000;
    phrase->definition.AddNote(outside);
    // Over the Am section: E is one of its chord notes.
    Edit([&] { ASSERT_TRUE(track->AddPhrase(phrase, 4096)); });
    // Over the first C: E is its third.
    auto* overC = new Phrase(nullptr);
    overC->SetLength(1024);
    overC->definition.AddNote(e4);
    Edit([&] { ASSERT_TRUE(track->AddPhrase(overC, 0)); });
    EditNotes();
    ASSERT_EQ(phrase->flattened.CountNotes(), 2);
    ASSERT_EQ(overC->flattened.CountNotes(), 1);
    Edit([&] {
        for (Phrase* each : {phrase, overC})
            for (PhraseNote& note : each->flattened.notes)
                note.noteflags |= PhraseNote::kSelected;
    });

    struct Step {
        int32 mode;
        bool absolute;
    };
    for (const Step& step : {Step{3, false}, Step{6, true}}) {
        steps.clear();
        editor->SetSelectedNoteKind(step.mode);
        EXPECT_EQ(steps, std::vector<std::string>{"Notes changed"}) << step.mode;
        EXPECT_EQ(PianoRollSettings::Get().noteConversion, step.mode);
        for (Phrase* each : {phrase, overC}) {
            const PhraseNote& converted = each->flattened.NoteAt(0);
            EXPECT_EQ((converted.noteflags & PhraseNote::kAbsolute) != 0, step.absolute) << step.mode;
            EXPECT_EQ(converted.pitch, 64) << step.mode;
            EXPECT_NE(converted.noteflags & PhraseNote::kSelected, 0u) << step.mode;
        }
        // The note outside every section kept its absolute form.
        EXPECT_NE(phrase->flattened.NoteAt(1).noteflags & PhraseNote::kAbsolute, 0u) << step.mode;
        EXPECT_EQ(phrase->flattened.NoteAt(1).noteindex, 64) << step.mode;
    }
    PianoRollSettings::Get().noteConversion = 3;
}

// The Note inspector's edit with no lane to show (none chosen yet, or the lane chosen gone) has nothing to
// re-render, and is still one "Notes changed" step; with its lane it is one step too.
// The note keys' delete empties the note inspector that showed the notes: an edit there afterwards
// reaches none of the notes left (it went to the note that took the deleted one's place).
TEST_F(SongEditorNotesTest, DeletedNotesLeaveTheNoteInspector) {
    context.noteCommands = context.NoteCommands();
    Context parent("lanes");
    LaneNoteInspector notes(&parent, &context);
    context.laneNotes = [&notes](CxMessage* message) { return notes.Handle(message); };
    ASSERT_FALSE(editor->PianoRolls().empty());
    PhraseEditorElement* lane = editor->PianoRolls().front();
    Select(0, 0);
    CxMessage selection(FourCC("Sel!"));
    selection.AddPointer("editor", lane);
    ASSERT_TRUE(notes.Handle(&selection));
    ASSERT_EQ(notes.Inspector()->CountNotes(), 1);
    const int32 count = PhraseOf(0)->flattened.CountNotes();
    Send(FourCC("remo"));
    ASSERT_EQ(PhraseOf(0)->flattened.CountNotes(), count - 1);
    EXPECT_EQ(notes.Inspector()->CountNotes(), 0);
    notes.Inspector()->SetLocked(true);
    for (const PhraseNote& note : PhraseOf(0)->flattened.notes)
        EXPECT_EQ(note.noteflags & PhraseNote::kIgnoreTranspose, 0u);
    context.laneNotes = nullptr;
}

TEST_F(SongEditorNotesTest, AnInspectorEditWithoutALaneIsStillOneNotesChangedStep) {
    Context parent("lanes");
    LaneNoteInspector notes(&parent, &context);
    steps.clear();
    notes.Inspector()->SetLocked(true);
    EXPECT_EQ(steps, std::vector<std::string>{"Notes changed"});

    ASSERT_FALSE(editor->PianoRolls().empty());
    PhraseEditorElement* lane = editor->PianoRolls().front();
    Select(0, 0);
    CxMessage selection(FourCC("Sel!"));
    selection.AddPointer("editor", lane);
    ASSERT_TRUE(notes.Handle(&selection));
    ASSERT_EQ(notes.Element(), lane);
    steps.clear();
    notes.Inspector()->SetLocked(true);
    EXPECT_EQ(steps, std::vector<std::string>{"Notes changed"});
    EXPECT_NE(PhraseOf(0)->flattened.NoteAt(0).noteflags & PhraseNote::kIgnoreTranspose, 0u);
}

// "Move Notes To New Phrase" in the Note inspector of a lane takes the selected notes out into a new
// phrase "New" on the lane's track and is one "Notes created" step, recorded through the lane's context.
TEST_F(SongEditorNotesTest, MovingNotesToANewPhraseIsOneNotesCreatedStep) {
    PhraseEditorElement::SetEditRecorder([](Context* owner, int32 kind) {
        if (auto* lanes = dynamic_cast<SongEditorContext*>(owner))
            lanes->RecordEditUndoStep(kind);
    });
    Context parent("lanes");
    LaneNoteInspector notes(&parent, &context);
    ASSERT_FALSE(editor->PianoRolls().empty());
    PhraseEditorElement* lane = editor->PianoRolls().front();
    Select(0, 1);
    CxMessage selection(FourCC("Sel!"));
    selection.AddPointer("editor", lane);
    ASSERT_TRUE(notes.Handle(&selection));
    Track* track = song.TrackAt(0);
    const int32 phrases = track->TrackPhraseCount();
    Phrase* source = PhraseOf(0);
    const int32 count = source->flattened.CountNotes();
    steps.clear();
    CxMessage move(FourCC("2New"));
    notes.Inspector()->MessageReceived(&move);
    PhraseEditorElement::SetEditRecorder(nullptr);
    EXPECT_EQ(steps, std::vector<std::string>{"Notes created"});
    EXPECT_EQ(source->flattened.CountNotes(), count - 1);
    ASSERT_EQ(track->TrackPhraseCount(), phrases + 1);
    bool found = false;
    for (int32 i = 0; i < track->TrackPhraseCount(); ++i)
        found = found || (track->TrackPhraseAt(i)->flattened.name == "New" &&
                          track->TrackPhraseAt(i)->flattened.CountNotes() == 1);
    EXPECT_TRUE(found);
}

// The Note inspector's paste puts the clipboard's notes into the lane at the playhead, which then stands
// past the latest end among them, also when an earlier note outlasts the last one.
TEST_F(SongEditorNotesTest, APasteMovesThePlayheadPastTheLatestNoteEnd) {
    Context parent("lanes");
    LaneNoteInspector notes(&parent, &context);
    context.notesToPaste = [] {
        auto phrase = std::make_unique<Phrase>(nullptr);
        phrase->SetLength(1024);
        for (const auto& [start, length] : {std::pair{0, 1024}, std::pair{256, 128}}) {
            PhraseNote note;
            note.noteflags = PhraseNote::kAbsolute;
            note.noteindex = 60;
            note.startbeat = start;
            note.notelength = length;
            phrase->definition.AddNote(note);
        }
        return phrase;
    };
    ASSERT_FALSE(editor->PianoRolls().empty());
    PhraseEditorElement* lane = editor->PianoRolls().front();
    CxMessage selection(FourCC("Sel!"));
    selection.AddPointer("editor", lane);
    ASSERT_TRUE(notes.Handle(&selection));
    editor->MovePlayheadTo(2048, false);
    CxMessage paste(FourCC("past"));
    notes.Inspector()->MessageReceived(&paste);
    EXPECT_EQ(editor->Playhead(), 2048 + 1024);
    context.notesToPaste = nullptr;
}

} // namespace

namespace {

// The chord selector opens for a chord box's section just inside the box's bottom-left corner, scrolled
// or not; without a selector to open, or for a section that is gone, nothing is asked.
TEST_F(SongEditorNotesTest, TheChordSelectorOpensForABoxAtItsBottomLeftCorner) {
    ChordButtonServices& services = ChordButtonServices::Get();
    const auto saved = services.openSelector;
    std::vector<std::pair<SongFragment*, CxPoint>> opened;
    services.openSelector = [&](SongFragment* section, CxPoint at) { opened.emplace_back(section, at); };
    SongFragment* section = song.FragmentAt(1024, -1);
    const CxRect box(100, 20, 228, 60);
    EXPECT_EQ(editor->EditedSection(), nullptr);
    editor->OpenChordSelectorForSection(section, box);
    SongFragment gone;
    editor->OpenChordSelectorForSection(&gone, box);
    // The box's section stays the edited one; a section that is gone does not replace it.
    EXPECT_EQ(editor->EditedSection(), section);
    services.openSelector = nullptr;
    editor->OpenChordSelectorForSection(section, box);
    services.openSelector = saved;
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, section);
    const CxRect frame = editor->Frame();
    const CxPoint corner = window->window->ConvertToScreen(
        CxPoint(frame.left + 101 - std::floor(editor->ScrollOffset().x + 0.499f), frame.top + 61));
    EXPECT_EQ(opened[0].second.x, corner.x);
    EXPECT_EQ(opened[0].second.y, corner.y);
}

} // namespace

namespace {

// Each chord selector is given the section's chord with its own bass; its check box is on only when the
// section's chord had that bass already. A section that is gone gives nothing.
TEST_F(SongEditorNotesTest, TheSectionsChordGoesToEveryChordSelectorWithTheSelectorsBass) {
    struct Given {
        int16 bass = 0;
        bool checked = false;
        int32 calls = 0;
        Chord chord;
    };
    SongFragment* section = song.FragmentAt(1024, -1);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(section->GetChord(), nullptr);
    const int16 sectionBass = section->GetChord()->bass;
    std::vector<Given> given(2);
    given[0].bass = sectionBass;
    given[1].bass = int16((sectionBass + 5 + 12) % 12);
    for (Given& one : given) {
        context.chordSelectors.push_back({[&one] { return one.bass; }, [&one](bool on) { one.checked = on; },
                                          [&one](const Chord& chord) {
                                              one.chord = chord;
                                              ++one.calls;
                                          }});
    }
    editor->ApplyChordToSelectors(section);
    SongFragment gone;
    editor->ApplyChordToSelectors(&gone);
    editor->ApplyChordToSelectors(nullptr);
    context.chordSelectors.clear();
    for (const Given& one : given) {
        SCOPED_TRACE(one.bass);
        EXPECT_EQ(one.calls, 1);
        EXPECT_EQ(one.checked, one.bass == sectionBass);
        EXPECT_EQ(one.chord.bass, one.bass);
        EXPECT_EQ(one.chord.base, section->GetChord()->base);
        EXPECT_EQ(one.chord.notecount, section->GetChord()->notecount);
    }
}

} // namespace

namespace {

// A selected phrase sounds on its track after the previous sound is cut, unless previews are off, the
// phrase is audio or the composition plays; no phrase cuts the sound only while stopped.
TEST_F(SongEditorNotesTest, ASelectedPhraseIsPreviewedOnItsTrackWhenPreviewsAreOn) {
    std::map<std::string, int32> preferences;
    SongEditorSettings::Get().preferenceSlot = [&](const char* key) -> int32* { return &preferences[key]; };
    bool playing = false;
    std::vector<std::string> heard;
    context.playing = [&] { return playing; };
    context.allNotesOff = [&] { heard.emplace_back("off"); };
    context.previewPhrase = [&](Phrase* phrase, Track* track) {
        heard.emplace_back(phrase->definition.name.Text() +
                           std::string(track == song.TrackAt(0) ? "@0" : "@?"));
    };
    Phrase phrase(nullptr);
    phrase.definition.name = "P";
    phrase.track = song.TrackAt(0);
    struct Case {
        const char* what;
        bool selected, audio, playing;
        int32 enable, flags;
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases{
        {"previewed", true, false, false, 1, 1, {"off", "P@0"}},
        {"not selected", false, false, false, 1, 1, {}},
        {"previews off", true, false, false, 0, 1, {}},
        {"phrase previews off", true, false, false, 1, 2, {}},
        {"audio phrase", true, true, false, 1, 1, {}},
        {"playing", true, false, true, 1, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        heard.clear();
        phrase.selected = c.selected;
        phrase.definition.flags = c.audio ? PhraseDefinition::kAudio : 0;
        playing = c.playing;
        preferences["enablepreview"] = c.enable;
        preferences["phrasepreview"] = c.flags;
        editor->HandlePhraseSelectionChanged(&phrase);
        EXPECT_EQ(heard, c.heard);
    }
    heard.clear();
    playing = false;
    editor->HandlePhraseSelectionChanged(nullptr);
    playing = true;
    editor->HandlePhraseSelectionChanged(nullptr);
    EXPECT_EQ(heard, std::vector<std::string>{"off"});
    SongEditorSettings::Get().preferenceSlot = nullptr;
    context.playing = nullptr;
    context.allNotesOff = nullptr;
    context.previewPhrase = nullptr;
}

} // namespace
