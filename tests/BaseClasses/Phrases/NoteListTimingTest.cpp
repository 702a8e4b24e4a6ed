/*
 * Pins the tick arithmetic of operations that shift, cut or reshape a note list. Apart from the
 * snapping checks at the end, a test builds a definition, runs the operation in place and reads
 * back spans, levels or offsets. The numbers rest on a beat of 256 ticks, and spans are start and
 * end, so a changed start shows up in both. Humanize draws from fixed seeds when it gets no state,
 * which is what makes exact results testable.
 */
#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Phrases/NoteListTestSupport.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "BaseClasses/Phrases/TimeGrid.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace notelisttest;

TEST(NoteListTimingTest, CuttingToTheSpan) {
    // The first note would end at 1280 and is cut to 1024; the one starting exactly at 1024 goes.
    // The note of pitch -1000 goes too, although it lies wholly inside the span.
    Def atLength({Note(768, 512, 60), Note(1024, 76, 62), Note(0, 100, -1000)});
    atLength.CutAtLength(1024);
    EXPECT_EQ(Spans(atLength), (std::vector<Span>{{768, 1024}}));

    // A note from -128 to 128 keeps only its part from 0 on, while one ending before 0 is dropped.
    Def beforeStart({Note(-128, 256, 60), Note(-256, 128, 60), Note(10, 10, 60)});
    beforeStart.CutBeforeStart();
    EXPECT_EQ(Spans(beforeStart), (std::vector<Span>{{0, 128}, {10, 20}}));
}

TEST(NoteListTimingTest, RotateNotes) {
    Def rotated({Note(0, 128), Note(768, 128), Note(896, 128)}, 1024);
    // Starts move by 256 modulo 1024, so 768 becomes 0 and 896 becomes 128. The list comes back in
    // start order, with the former first note last.
    EXPECT_TRUE(rotated.RotateNotes(256, 1024, 256));
    EXPECT_EQ(Spans(rotated), (std::vector<Span>{{0, 128}, {128, 256}, {256, 384}}));
    EXPECT_FALSE(rotated.RotateNotes(100, 1024, 256)); // rounds to 0
    EXPECT_EQ(rotated.notes[0].startbeat, 0);

    // Far-off starts wrap into the phrase too, and a phrase without a length is left alone.
    Def far({Note(-9000, 10)}, 1024);
    // -9000 + 256 is -8744, and adding nine lengths of 1024 gives 472; a plain C++ remainder would
    // stay negative.
    far.RotateNotes(256, 1024, 256);
    EXPECT_EQ(far.notes[0].startbeat, 472);
    EXPECT_FALSE(far.RotateNotes(256, 0, 256));
    EXPECT_EQ(far.notes[0].startbeat, 472);
}

TEST(NoteListTimingTest, HumanizeWithoutAStateRepeatsItself) {
    const auto build = [](PhraseDefinition& definition) {
        definition.AddNote(Note(1000, 256, 60, -2));
        definition.AddNote(Note(2000, 256, 60, 50));
        definition.AddNote(Note(3000, 256, 60, 100));
    };
    PhraseDefinition first;
    PhraseDefinition second;
    build(first);
    build(second);
    // Set on one definition only, to show that changing the level also resets velocity to 1.
    first.notes[0].velocity = 0.3f;
    first.Humanize(100.0f, 100.0f, 100.0f, nullptr);
    second.Humanize(100.0f, 100.0f, 100.0f, nullptr);
    // The passes draw from their fixed seeds: starts 0.866623, 0.407108, 0.199407 (with smoothing),
    // lengths 0.850992, levels 0.650776 for the first note.
    EXPECT_EQ(Spans(first)[0].first, 1011);
    EXPECT_EQ(Spans(first)[1].first, 2008);
    EXPECT_EQ(Spans(first)[2].first, 2988);
    EXPECT_EQ(first.notes[0].notelength, 256 + 89);
    // The stored level -2 counts as 101 before the random part is added, so the result is 120.
    EXPECT_EQ(first.notes[0].level, 101 + 19);
    EXPECT_EQ(first.notes[0].velocity, 1.0f);
    for (int32 i = 0; i < 3; ++i) {
        EXPECT_EQ(first.notes[i].startbeat, second.notes[i].startbeat);
        EXPECT_EQ(first.notes[i].notelength, second.notes[i].notelength);
        EXPECT_EQ(first.notes[i].level, second.notes[i].level);
    }

    PhraseDefinition untouched;
    build(untouched);
    untouched.notes[0].velocity = 0.3f;
    // With zero amounts even the negative level and the velocity stay as stored.
    untouched.Humanize(0.0f, 0.0f, 0.0f, nullptr);
    EXPECT_EQ(untouched.notes[0].startbeat, 1000);
    EXPECT_EQ(untouched.notes[0].level, -2);
    EXPECT_EQ(untouched.notes[0].velocity, 0.3f);

    // A given state is shared by the passes and advances.
    RandomState state;
    SeedRandomState(&state, 1234);
    PhraseDefinition seeded;
    build(seeded);
    seeded.Humanize(0.0f, 0.0f, 100.0f, &state);
    EXPECT_NE(state.current, 1234u);
    for (const PhraseNote& note : seeded.notes) {
        EXPECT_GE(note.level, 0);
        EXPECT_LE(note.level, 127);
    }
}

// An amount read from a file may be far beyond 100 %: the levels still land in 0 to 127.
TEST(NoteListTimingTest, HumanizeHoldsHugeAmountsToTheLevelRange) {
    PhraseDefinition loud;
    loud.AddNote(Note(1000, 256, 60, -2));
    loud.AddNote(Note(2000, 256, 60, 50));
    // The first note's draw points upward (+19 at 100 %), so a huge amount has to stop at 127 and
    // not wrap in the narrow level type.
    loud.Humanize(0.0f, 0.0f, 1e9f, nullptr);
    EXPECT_EQ(loud.notes[0].level, 127);
    for (const PhraseNote& note : loud.notes) {
        EXPECT_GE(note.level, 0);
        EXPECT_LE(note.level, 127);
    }
}

TEST(NoteListTimingTest, DottedPairs) {
    Def eighths({Note(0, 128), Note(128, 128), Note(256, 128), Note(384, 128)});
    // Within each 256-tick pair the first note gains 64 ticks and the second starts 64 later,
    // keeping its end.
    eighths.MakeDottedPairs(2);
    EXPECT_EQ(Spans(eighths), (std::vector<Span>{{0, 192}, {192, 256}, {256, 448}, {448, 512}}));

    Def quarters({Note(0, 256), Note(256, 256)});
    quarters.MakeDottedPairs(4); // the unit plus a quarter: 128 + 64
    EXPECT_EQ(Spans(quarters), (std::vector<Span>{{0, 448}, {448, 512}}));

    Def offGrid({Note(128, 128), Note(256, 128)});
    // This pair starts at 128, off the 256-tick pair grid, so it stays; a unit of 0 changes
    // nothing either.
    offGrid.MakeDottedPairs(2);
    offGrid.MakeDottedPairs(0);
    EXPECT_EQ(Spans(offGrid), (std::vector<Span>{{128, 256}, {256, 384}}));
}

TEST(NoteListTimingTest, BeatAlignmentAndTrimming) {
    Def aligned({Note(300, 150), Note(400, 300)});
    // The first start, 300, rounds down to 256, which is the shift returned. The last end becomes
    // 444 and the length rounds up to 512.
    EXPECT_EQ(aligned.AlignToBeats(), 256);
    EXPECT_EQ(aligned.length, 512);
    EXPECT_EQ(Spans(aligned), (std::vector<Span>{{44, 194}, {144, 444}}));

    Def trimmed({Note(300, 150), Note(400, 300)});
    // Trimming shifts by the exact first start, so the length is 700 - 300 = 400, without
    // rounding.
    EXPECT_EQ(trimmed.TrimToNotes(), 300);
    EXPECT_EQ(trimmed.length, 400);
    EXPECT_EQ(trimmed.notes[0].startbeat, 0);

    Def empty({}, 77);
    EXPECT_EQ(empty.AlignToBeats(), 0);
    EXPECT_EQ(empty.TrimToNotes(), 0);
    EXPECT_EQ(empty.length, 77);
}

TEST(NoteListTimingTest, AnticipationsAreAssigned) {
    Def notes({Note(250, 10), Note(232, 10), Note(1020, 10), Note(512, 10)});
    notes.MarkAnticipations(24);
    // 250 lies 6 ticks before 256. 232 lies exactly 24 before it and gets 0, so the tolerance
    // itself is excluded.
    const std::vector<int32> expected = {-6, 0, -4, 0};
    for (int32 pass = 0; pass < 2; ++pass) {
        for (int32 i = 0; i < notes.CountNotes(); ++i)
            EXPECT_EQ(notes.notes[i].startoffset, expected[size_t(i)]) << "pass " << pass << " note " << i;
        notes.MarkAnticipations(24); // a second run changes nothing
    }
    // Counted from an origin (the phrase's place in the song).
    Def placed({Note(0, 10)});
    // 0 + 250 lies 6 before the beat at 256; the nominal start is the start minus the offset, 0 +
    // 6.
    placed.MarkAnticipations(24, 250);
    EXPECT_EQ(placed.notes[0].startoffset, -6);
    EXPECT_EQ(placed.notes[0].NominalStart(), 6);
}

TEST(NoteListTimingTest, SnapToNextBeat) {
    EXPECT_EQ(SnapToNextBeat(1020, 24), 1024);
    EXPECT_EQ(SnapToNextBeat(1000, 24), 1000);
    EXPECT_EQ(SnapToNextBeat(1024, 24), 1024);
    EXPECT_EQ(SnapToNextBeat(-2, 24), 0);
    ScopedModelSetting setting(ModelSetting::kMidiAnalysisAllowedImprecision, 40);
    // A tolerance of -1 takes the setting's 40 instead, so 1000, 24 ticks short of the beat, now
    // snaps.
    EXPECT_EQ(SnapToNextBeat(1000, -1), 1024);
}

} // namespace
