/*
 * Tests the editing operations of a note list: selecting, pasting, moving notes between lists,
 * removing, joining, scaling, transposing, resetting and splitting. Most cases build a small
 * definition, apply one operation and compare the notes' start and end ticks, in list order, with
 * the expected spans. Selection lives in each note's flags, so it travels with a note and is
 * compared separately. Where the order of notes with equal starts or the parts of a split matter,
 * pseudo-random rounds with fixed seeds compare the result with a plain reference or with totals
 * taken beforehand.
 */
#include "BaseClasses/Phrases/GeneratorDescriptor.h"
#include "BaseClasses/Phrases/NoteListTestSupport.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace notelisttest;

// A note, selected when asked.
PhraseNote EditNote(int32 start, int32 length, int16 pitch = 60, bool selected = false) {
    PhraseNote note(start, length, pitch, -1);
    // The constructor puts the third argument into noteindex. The rendered pitch is a separate
    // field and is set to match.
    note.pitch = pitch;
    if (selected)
        note.noteflags |= PhraseNote::kSelected;
    return note;
}

std::vector<bool> Selection(const PhraseDefinition& definition) {
    std::vector<bool> marks;
    for (const PhraseNote& note : definition.notes)
        marks.push_back((note.noteflags & PhraseNote::kSelected) != 0);
    return marks;
}

TEST(NoteListEditingTest, SelectionQueries) {
    Def definition({EditNote(0, 10), EditNote(10, 10), EditNote(20, 10), EditNote(30, 10)});
    EXPECT_EQ(definition.SingleSelectedIndex(), -1);
    EXPECT_EQ(definition.FirstSelectedStart(), -1);
    definition.SelectNote(3);
    EXPECT_EQ(definition.SingleSelectedIndex(), 3);
    definition.SelectNote(definition.CountNotes()); // no clamping: nothing
    definition.SelectNote(-1);
    EXPECT_EQ(definition.CountSelected(), 1);
    // SelectNote adds to the selection and does not replace it, so with notes 1 and 3 marked there
    // is no single index any more and -1 comes back.
    definition.SelectNote(1);
    EXPECT_EQ(definition.SingleSelectedIndex(), -1);
    EXPECT_EQ(definition.FirstSelectedStart(), 10);

    CxList pointers;
    // The list receives pointers into definition.notes, not copies, so they hold only as long as
    // the array's storage does not move.
    EXPECT_EQ(definition.ListSelected(&pointers), 2);
    ASSERT_EQ(pointers.CountItems(), 2);
    EXPECT_EQ(pointers.ItemAt(0), &definition.notes[1]);
    EXPECT_EQ(pointers.ItemAt(1), &definition.notes[3]);

    TArray<SelectedNoteRef> refs;
    int32 a = 0;
    int32 b = 0;
    // The refs carry the two addresses passed in, so a and b have to outlive them.
    EXPECT_EQ(definition.CollectSelectedRefs(refs, &a, &b), 2);
    EXPECT_EQ(refs[0].second, &b);
    EXPECT_EQ(refs[0].first, &a);
    EXPECT_EQ(refs[1].index, 3);

    // Reports whether there were marks and clears them in the same call, so the second call finds
    // none.
    EXPECT_TRUE(definition.TakeMarkFlags());
    EXPECT_FALSE(definition.TakeMarkFlags());
    // An empty definition answers 0, unlike one that has notes but no selection, which answers -1.
    EXPECT_EQ(PhraseDefinition().FirstSelectedStart(), 0);
}

TEST(NoteListEditingTest, MarkClearingNeverRevivesDeletedPlaceholders) {
    Def definition({EditNote(0, 10, 60, true)});
    PhraseNote deleted;
    // The placeholder has no flag but kDeleted. If one of the clearing calls below wiped that bit,
    // an unwanted default note would come back into the list.
    deleted.noteflags = PhraseNote::kDeleted;
    definition.AddNote(deleted);
    EXPECT_EQ(definition.CountSelected(), 1);
    definition.TakeMarkFlags();
    definition.ClearSecondMarks();
    definition.ClearTransientMarks();
    EXPECT_TRUE(definition.notes[1].IsDeleted());
}

TEST(NoteListEditingTest, PasteStopsAtTheFirstNoteBeyondTheLength) {
    Def target({EditNote(512, 10, 60, true)}, 1024);
    const Def source({EditNote(0, 10), EditNote(1024, 10), EditNote(256, 10)});
    // The second source note starts at 1024, which is not below the target's length, so pasting
    // ends there and the note at 256 is left out although it would fit. The pasted note is
    // selected and the old selection is dropped.
    target.PasteNotes(source, 0);
    EXPECT_EQ(Spans(target), (std::vector<Span>{{0, 10}, {512, 522}}));
    EXPECT_EQ(Selection(target), (std::vector<bool>{true, false}));

    // Pasting into itself pastes the notes it held before.
    Def self({EditNote(0, 10)}, 1024);
    // Reading the list while it grows would paste the new note at 100 again at 200 and so on; just
    // one copy is expected.
    self.PasteNotes(self, 100);
    EXPECT_EQ(Spans(self), (std::vector<Span>{{0, 10}, {100, 110}}));
}

TEST(NoteListEditingTest, DuplicateMovesTheSelectionToTheCopies) {
    Def definition({EditNote(0, 10, 60, true), EditNote(10, 10, 62), EditNote(20, 10, 64, true)});
    // Each copy lands directly behind its original, at the same start. The unselected note at 10
    // is not copied.
    definition.DuplicateSelected();
    EXPECT_EQ(Spans(definition), (std::vector<Span>{{0, 10}, {0, 10}, {10, 20}, {20, 30}, {20, 30}}));
    EXPECT_EQ(Selection(definition), (std::vector<bool>{false, true, false, false, true}));
}

TEST(NoteListEditingTest, MovingNotesOutAndBackIn) {
    Def definition({EditNote(0, 10, 60, true), EditNote(100, 10), EditNote(200, 10, 64, true)});
    CxOwningList<PhraseNote> moved;
    // The list owns what it receives and deletes the notes still in it at the end.
    // ExtractUnselected hands the removed notes over to it.
    moved.ownsItems = true;
    definition.ExtractUnselected(moved);
    EXPECT_EQ(Spans(definition), (std::vector<Span>{{0, 10}, {200, 210}}));
    ASSERT_EQ(moved.CountItems(), 1);
    EXPECT_EQ(moved.ItemAt(0)->startbeat, 100);

    CxList borrowed;
    borrowed.AddItem(moved.ItemAt(0));
    PhraseDefinition other;
    // Copies the notes and leaves the list as it was, so the note still belongs to moved and can
    // be taken back below.
    other.InsertNotesFromList(borrowed);
    EXPECT_EQ(moved.CountItems(), 1);
    // Empties the owning list as it puts the notes back, so the pointer in borrowed is not used
    // after this.
    definition.TakeNotesFromList(moved);
    EXPECT_EQ(moved.CountItems(), 0);
    EXPECT_EQ(Spans(definition), (std::vector<Span>{{0, 10}, {100, 110}, {200, 210}}));
    EXPECT_EQ(other.CountNotes(), 1);

    IndexList indexes;
    indexes.Add(2);
    indexes.Add(-4); // clamped to the first note
    // Index 2 is the note at 200 and goes to 1200; the clamped -4 is the note at 0 and goes to
    // 1000. The call also empties the index list.
    other.InsertNotesByIndexes(indexes, definition, 1000);
    EXPECT_EQ(indexes.count, 0);
    EXPECT_EQ(Spans(other), (std::vector<Span>{{100, 110}, {1000, 1010}, {1200, 1210}}));
}

TEST(NoteListEditingTest, BulkInsertionMatchesInsertingOneByOne) {
    uint32 seed = 777;
    const auto next = [&](int32 range) {
        // The unsigned product wraps by definition, so the sequence is the same everywhere. The
        // low bits of such a generator repeat quickly, hence the shift by 8.
        seed = seed * 1103515245u + 12345u;
        return int32((seed >> 8) % uint32(range));
    };
    for (int32 round = 0; round < 40; ++round) {
        PhraseDefinition target;
        PhraseDefinition expected;
        for (int32 i = 0; i < 30; ++i) {
            // Thirty notes share just 20 possible starts, so equal starts are certain and the
            // order among them is put to the test.
            PhraseNote note = EditNote(32 * next(20), 10);
            // The level serves as a name tag: 0 to 29 for the notes already there and 100 to 119
            // for the added ones, all within int8. Notes with equal starts could not be told apart
            // otherwise.
            note.level = int8(i);
            target.AddNote(note);
        }
        target.SortNotes();
        // Every fifth round puts a deleted placeholder among the sorted notes. It goes in after
        // the sort so that it stays at index 10.
        if (round % 5 == 0) {
            PhraseNote deleted;
            deleted.noteflags = PhraseNote::kDeleted;
            target.notes.Insert(deleted, 10);
        }
        // Copied after the placeholder is in, so both lists start out identical.
        expected.notes = target.notes;
        CxList list;
        std::vector<PhraseNote> added;
        for (int32 i = 0; i < 20; ++i) {
            PhraseNote note = EditNote(32 * next(20), 20);
            note.level = int8(100 + i);
            added.push_back(note);
        }
        // The pointers are taken only once the vector is complete, because push_back may move its
        // elements and leave earlier pointers dangling.
        for (PhraseNote& note : added) {
            list.AddItem(&note);
            expected.InsertNote(note, false);
        }
        target.InsertNotesFromList(list);
        // Must stop the test on a mismatch, as the loop below indexes both lists by the same
        // count.
        ASSERT_EQ(target.CountNotes(), expected.CountNotes()) << "round " << round;
        for (int32 i = 0; i < target.CountNotes(); ++i) {
            ASSERT_EQ(target.notes[i].startbeat, expected.notes[i].startbeat) << "round " << round;
            ASSERT_EQ(target.notes[i].level, expected.notes[i].level) << "round " << round << " note " << i;
        }
    }
}

TEST(NoteListEditingTest, Removals) {
    struct Case {
        const char* name;
        void (*apply)(PhraseDefinition&);
        std::vector<int32> keptStarts;
    };
    static const Case kCases[] = {
        {"by indexes 1, 3",
         [](PhraseDefinition& d) {
             // Each entry has its position in the list subtracted, since earlier removals have
             // moved the later notes down: 1 - 0 removes the start 10, then 3 - 1 = 2 removes the
             // start 30. This relies on ascending entries.
             IndexList list;
             list.Add(1);
             list.Add(3);
             d.RemoveNotesByIndexes(list);
         },
         {0, 20, 40}},
        {"by indexes, outside ignored",
         [](PhraseDefinition& d) {
             // Entry 4 removes the start 40. The second becomes 9 - 1 = 8, which lies outside the
             // four notes left and is skipped.
             IndexList list;
             list.Add(4);
             list.Add(9);
             d.RemoveNotesByIndexes(list);
         },
         {0, 10, 20, 30}},
        {"by indexes not ascending: entry minus position",
         [](PhraseDefinition& d) {
             // Entry 3 removes the start 30, then 1 - 1 = 0 removes the start 0, so the note at 10
             // survives.
             IndexList list;
             list.Add(3);
             list.Add(1);
             d.RemoveNotesByIndexes(list);
         },
         {10, 20, 40}},
        {"at a tick", [](PhraseDefinition& d) { d.RemoveNotesAt(20); }, {0, 10, 30, 40}},
        {"from a tick", [](PhraseDefinition& d) { d.RemoveNotesFrom(20); }, {0, 10}},
        {"derived notes",
         [](PhraseDefinition& d) {
             d.notes[0].noteflags |= PhraseNote::kDerived;
             d.RemoveDerivedNotes();
         },
         {10, 20, 30, 40}},
    };
    for (const Case& c : kCases) {
        // Every case gets five fresh notes, with index i starting at 10 * i, so no case sees the
        // removals of another.
        Def definition({EditNote(0, 5), EditNote(10, 5), EditNote(20, 5), EditNote(30, 5), EditNote(40, 5)});
        c.apply(definition);
        std::vector<int32> starts;
        for (const PhraseNote& note : definition.notes)
            starts.push_back(note.startbeat);
        EXPECT_EQ(starts, c.keptStarts) << c.name;
    }
}

TEST(NoteListEditingTest, JoinWithNeighbour) {
    Def forward({EditNote(0, 256), EditNote(512, 256), EditNote(300, 100), EditNote(260, 10, 62)});
    // Of the later notes, the one at 260 has another pitch and the one at 512 is further away, so
    // note 0 takes in 300 to 400 and ends at 400. List order does not matter for the choice.
    forward.JoinWithNeighbour(0, false);
    EXPECT_EQ(Spans(forward), (std::vector<Span>{{0, 400}, {512, 768}, {260, 270}}));

    Def tooFar({EditNote(200, 500), EditNote(1000, 100)});
    // The gap between 700 and 1000 is 300 ticks and stays open, whereas the 200 ticks between 800
    // and 1000 in the next case are closed.
    tooFar.JoinWithNeighbour(1, true);
    EXPECT_EQ(tooFar.CountNotes(), 2);

    Def backward({EditNote(0, 100), EditNote(600, 200), EditNote(1000, 100)});
    backward.JoinWithNeighbour(2, true);
    EXPECT_EQ(Spans(backward), (std::vector<Span>{{0, 100}, {600, 1100}}));

    Def overlapping({EditNote(0, 256), EditNote(100, 256)});
    // The second note starts at 100, before the first ends at 256, so there is no gap to close and
    // both stay.
    overlapping.JoinWithNeighbour(0, false);
    EXPECT_EQ(overlapping.CountNotes(), 2);
}

TEST(NoteListEditingTest, ScaleTiming) {
    struct Case {
        int32 startCode, lengthCode;
        bool selectedOnly;
        PhraseNote note;
        Span expected;
    };
    // Codes 2 and 3 multiply, -2 and -3 divide with the remainder dropped, and 0 and 1 change
    // nothing. For -3, 301 becomes 100 and 31 becomes 10, which is raised to 16, so the note ends
    // at 116. The minimum does not touch an unscaled length: the note of 2 ticks keeps it.
    const Case kCases[] = {
        {2, 2, false, EditNote(256, 128), {512, 768}},
        {-2, -2, false, EditNote(257, 20), {128, 144}}, // 10 ticks are raised to 16
        {3, 3, false, EditNote(100, 10), {300, 330}},
        {-3, -3, false, EditNote(301, 31), {100, 116}},
        {1, 1, false, EditNote(5, 2), {5, 7}}, // nothing at all
        {0, 2, false, EditNote(50, 100), {50, 250}},
    };
    for (const Case& c : kCases) {
        Def definition({c.note});
        definition.ScaleTiming(c.startCode, c.lengthCode, c.selectedOnly);
        EXPECT_EQ(Spans(definition)[0], c.expected) << c.startCode << "/" << c.lengthCode;
    }
    // From the first selected note, and only the selected notes.
    Def selected({EditNote(0, 64), EditNote(256, 64, 60, true), EditNote(512, 64, 60, true)});
    // Starts are measured from the first selected note at 256: 256 + (512 - 256) * 2 = 768. Length
    // code 1 keeps the 64 ticks.
    selected.ScaleTiming(2, 1, true);
    EXPECT_EQ(Spans(selected), (std::vector<Span>{{0, 64}, {256, 320}, {768, 832}}));
}

TEST(NoteListEditingTest, TransposeNotes) {
    PhraseNote relative;
    relative.noteflags = PhraseNote::kChordNote;
    PhraseNote pinned(0, 10, 60, -1);
    pinned.noteflags |= PhraseNote::kIgnoreTranspose;
    struct Case {
        int32 semitones;
        int8 octave, semi, absolute;
    };
    // A chord note has no fixed pitch, so whole octaves go to its octave offset and other shifts
    // to its semitone offset: 24 gives 2 octaves, 7 gives 7 semitones and 300 gives 25 octaves.
    // The plain note is moved itself, 60 + 24 = 84, and 360 is held at 127. The pinned note keeps
    // 60.
    const Case kCases[] = {{24, 2, 0, 84}, {7, 0, 7, 67}, {-12, -1, 0, 48}, {300, 25, 0, 127}};
    for (const Case& c : kCases) {
        Def definition({relative, EditNote(0, 10, 60), pinned});
        definition.TransposeNotes(c.semitones);
        EXPECT_EQ(definition.notes[0].octaveoffset, c.octave) << c.semitones;
        EXPECT_EQ(definition.notes[0].noteoffsetsemi, c.semi) << c.semitones;
        EXPECT_EQ(definition.notes[1].noteindex, c.absolute) << c.semitones;
        EXPECT_EQ(definition.notes[2].noteindex, 60) << c.semitones;
    }
    // The 8-bit fields stay in range instead of wrapping.
    Def high({EditNote(0, 10, 120)});
    // 120 + 12 = 132 does not fit an int8 and would turn into -124.
    high.TransposeNotes(12);
    EXPECT_EQ(high.notes[0].noteindex, 127);
}

TEST(NoteListEditingTest, PerNoteResets) {
    PhraseNote note = EditNote(0, 10);
    // Every field starts away from its reset value, so a reset that did nothing would show.
    note.noteoffsetsemi = 3;
    note.velocity = 0.5f;
    note.articulation1 = 5;
    note.artihash1 = 6;
    note.articulation2 = 7;
    note.artihash2 = 8;
    note.controllerset = 9;
    note.articulationset = 10;
    Def definition({note});
    definition.SetAbsolutePitch(50);
    definition.ClearSemitoneOffsets();
    definition.ResetVelocities();
    // Clears the first articulation with its hash and both set numbers; the second articulation
    // keeps 7 and 8.
    definition.ResetArticulations();
    const PhraseNote& reset = definition.notes[0];
    EXPECT_EQ(reset.noteindex, 50);
    EXPECT_EQ(reset.noteoffsetsemi, 0);
    EXPECT_EQ(reset.velocity, 1.0f);
    EXPECT_EQ(reset.articulation1, PhraseNote::kNoArticulation);
    EXPECT_EQ(reset.artihash1, 0);
    EXPECT_EQ(reset.articulation2, 7u);
    EXPECT_EQ(reset.artihash2, 8);
    EXPECT_EQ(reset.controllerset, 0);
    EXPECT_EQ(reset.articulationset, 0);

    Def generated({note});
    // The notes of a generated phrase are not edited by these calls: the index stays 60 and the
    // hash stays 6.
    generated.flags = PhraseDefinition::kGenerated;
    generated.SetAbsolutePitch(50);
    generated.ResetArticulations();
    EXPECT_EQ(generated.notes[0].noteindex, 60);
    EXPECT_EQ(generated.notes[0].artihash1, 6);
}

TEST(NoteListEditingTest, DetachGeneratorLeavesPlainNotes) {
    PhraseNote marked = EditNote(0, 10);
    marked.noteflags |= PhraseNote::kEditMark;
    Def plain({marked});
    plain.flags = PhraseDefinition::kForceRegenerate;
    // The phrase is not marked as generated, so nothing happens: even the flag and the edit mark
    // that detaching clears further down are kept.
    plain.DetachGenerator();
    EXPECT_EQ(plain.flags, PhraseDefinition::kForceRegenerate);
    EXPECT_NE(plain.notes[0].noteflags & PhraseNote::kEditMark, 0u);

    Def generated({marked});
    generated.name = "Rodave Variruv";
    // Turns on every bit except kAudio, so a bit that detaching fails to clear is seen.
    generated.flags = 0xFFFFFFFFu & ~PhraseDefinition::kAudio;
    generated.generator = std::make_unique<GeneratorDescriptor>();
    generated.rgenerator = std::make_unique<GeneratorDescriptor>();
    generated.DetachGenerator();
    EXPECT_EQ(generated.flags & 0xCC140u, 0u);
    EXPECT_EQ(generated.flags & PhraseDefinition::kForceRegenerate, 0u);
    EXPECT_EQ(generated.generator, nullptr);
    EXPECT_EQ(generated.rgenerator, nullptr);
    EXPECT_EQ(generated.notes[0].noteflags & PhraseNote::kEditMark, 0u);
    EXPECT_EQ(generated.CountNotes(), 1);
}

TEST(NoteSplittingTest, SplitNote) {
    Def definition({EditNote(0, 512, 60, true), EditNote(100, 10)});
    // The second part goes directly behind the first in the list, ahead of the note at 100, so the
    // list is not sorted here. The last argument passes the selection on to the second part.
    definition.SplitNote(0, 256, true);
    EXPECT_EQ(Spans(definition), (std::vector<Span>{{0, 256}, {256, 512}, {100, 110}}));
    EXPECT_EQ(Selection(definition), (std::vector<bool>{false, true, false}));

    // Only a tick strictly inside the note splits it. At 0 or 256 one part would have no length,
    // and -5 and 512 lie outside.
    for (const int32 tick : {-5, 0, 128, 256, 512}) {
        Def edge({EditNote(0, 256)});
        edge.SplitNote(0, tick, false);
        EXPECT_EQ(edge.CountNotes(), tick == 128 ? 2 : 1) << tick;
    }
    Def last({EditNote(0, 10), EditNote(20, 100)});
    last.SplitNote(5, 50, false); // clamped to the last note, appended after it
    EXPECT_EQ(Spans(last), (std::vector<Span>{{0, 10}, {20, 50}, {50, 120}}));
}

TEST(NoteSplittingTest, SplitNotesAt) {
    struct Case {
        const char* name;
        std::vector<int32> ticks;
        bool selectedOnly;
        std::vector<Span> expected;
    };
    // With two ticks each finds its own note: 64 cuts the one from 0 to 256 and 300 the one from
    // 256 to 384. With selectedOnly the first note is unselected, so tick 128 has no effect.
    const Case kCases[] = {
        {"one tick", {128}, false, {{0, 128}, {128, 256}, {256, 384}}},
        {"at a start or end nothing", {256}, false, {{0, 256}, {256, 384}}},
        {"two ticks", {64, 300}, false, {{0, 64}, {64, 256}, {256, 300}, {300, 384}}},
        {"selected only", {128, 300}, true, {{0, 256}, {256, 300}, {300, 384}}},
    };
    for (const Case& c : kCases) {
        Def definition({EditNote(0, 256), EditNote(256, 128, 62, true)});
        IndexList ticks;
        for (const int32 tick : c.ticks)
            ticks.Add(tick);
        definition.SplitNotesAt(ticks, c.selectedOnly);
        EXPECT_EQ(Spans(definition), c.expected) << c.name;
    }
    // Three parts from two ticks in a note (0, 512): the second part is split at the later tick.
    Def three({EditNote(0, 512)});
    IndexList ticks;
    ticks.Add(128);
    ticks.Add(384);
    three.SplitNotesAt(ticks, false);
    EXPECT_EQ(Spans(three), (std::vector<Span>{{0, 128}, {128, 384}, {384, 512}}));
}

TEST(NoteSplittingTest, SplittingKeepsEveryNotesDuration) {
    // Property over random phrases (fixed seed): the parts of each note cover exactly the note.
    uint32 seed = 12345;
    const auto next = [&](int32 range) {
        seed = seed * 1103515245u + 12345u;
        return int32((seed >> 8) % uint32(range));
    };
    for (int32 round = 0; round < 50; ++round) {
        PhraseDefinition definition;
        int64 total = 0;
        int64 original[40] = {};
        for (int32 i = 0; i < 40; ++i) {
            // The added 1 keeps every length at 1 or more, which the check for empty parts after
            // splitting depends on.
            PhraseNote note = EditNote(next(4096), 1 + next(1024), int16(40 + next(40)));
            // Uses the index as the note's identity, 0 to 39. Both parts of a split carry it, so
            // the lengths can be summed per original note below.
            note.noteindex = int8(i);
            total += note.notelength;
            original[i] = note.notelength;
            definition.AddNote(note);
        }
        definition.SortNotes();
        IndexList ticks;
        // The ticks come in no order and may repeat, fall on a note's edge or hit no note at all.
        for (int32 k = 0; k < 6; ++k)
            ticks.Add(next(5000));
        definition.SplitNotesAt(ticks, false);
        int64 after = 0;
        int64 perNote[40] = {};
        for (const PhraseNote& note : definition.notes) {
            // A part without length would leave both sums correct, so it has to be caught
            // separately.
            ASSERT_GT(note.notelength, 0);
            after += note.notelength;
            perNote[note.noteindex] += note.notelength;
        }
        EXPECT_EQ(after, total) << "round " << round;
        for (int32 i = 0; i < 40; ++i)
            ASSERT_EQ(perNote[i], original[i]) << "round " << round << " note " << i;
        // SplitNote on its own may leave a later start ahead of an earlier one, so SplitNotesAt
        // has to restore the order by start.
        for (int32 i = 1; i < definition.CountNotes(); ++i)
            ASSERT_LE(definition.notes[i - 1].startbeat, definition.notes[i].startbeat);
    }
}

} // namespace
