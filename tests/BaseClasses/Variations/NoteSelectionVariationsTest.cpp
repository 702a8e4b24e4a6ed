/*
 * Checks how notes are chosen by kind and parameter, and the variations that remove or split
 * notes. The selection is first tested by itself, as lists of note indices, and then through
 * variations that take the kind as parameter 0 and its argument as parameter 1. Removing short
 * notes works from lengths and shared starts instead. Most tests fill the processed container by
 * hand, run the variation and compare the starts, lengths or pitches that remain.
 */
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using variationtest::ApplyToPhrase;
using variationtest::ApplyToRange;
using variationtest::Lengths;
using variationtest::Made;
using variationtest::Rendered;
using variationtest::Starts;

// Five notes: a three-note chord at 0, then single notes at 512 and 768.
void FillFive(Phrase& phrase) {
    // The pitches all differ, so a list of pitches tells which note is gone even within the chord.
    // The lengths 256, 128 and 64 serve the kinds that test length.
    phrase.processed.length = 1024;
    for (const int32 pitch : {60, 64, 67})
        phrase.processed.AddNote(Rendered(0, 256, pitch));
    phrase.processed.AddNote(Rendered(512, 128, 62));
    phrase.processed.AddNote(Rendered(768, 64, 65));
}

std::vector<int32> Selected(const Phrase& phrase, int32 kind, int32 parameter, bool trackMode = false) {
    IndexList list;
    RandomState random;
    // The seed is fixed, so a random kind gives the same choice in every call.
    SeedRandomState(&random, 7);
    const int32 added = SelectNotes(phrase, kind, parameter, list, trackMode, &random);
    // The list starts empty, so the returned number of added notes must equal its size.
    EXPECT_EQ(added, list.count);
    return std::vector<int32>(list.begin(), list.end());
}

TEST(SelectNotesTest, EachKindChoosesItsNotes) {
    struct Row {
        int32 kind;
        int32 parameter;
        std::vector<int32> expected;
    };
    // Kind 1 picks one note by index and kind 2 all notes of one start. Negative parameters count
    // from the end: -1 is the last, while -6 lies outside the five notes and selects nothing.
    // Kinds 3 and 4 compare with a number of beats of 256 ticks, so 2 means tick 512, and the note
    // exactly there is in neither. Kind 15 takes lengths below its parameter: 64 is chosen, 128 is
    // not.
    const Row rows[] = {
        {0, 0, {0, 1, 2, 3, 4}},
        {1, 0, {0}},
        {1, 4, {4}},
        {1, 5, {}},
        {1, -1, {4}},
        {1, -6, {}},
        {2, 0, {0, 1, 2}},
        {2, -1, {4}},
        {2, 3, {}},
        {3, 2, {0, 1, 2}},
        {4, 2, {4}},
        {5, 0, {0, 1, 2, 3}},
        {9, 0, {4}},
        {10, 0, {0}},
        {11, 0, {4}},
        {12, 0, {0, 1, 2}},
        {15, 128, {4}},
        {16, 0, {0}},
        {13, 0, {0, 1, 2, 3, 4}},
    };
    Phrase phrase(nullptr);
    FillFive(phrase);
    for (const Row& row : rows)
        EXPECT_EQ(Selected(phrase, row.kind, row.parameter), row.expected)
            << row.kind << " " << row.parameter;
}

TEST(SelectNotesTest, StrummingMovesEvenBeatNotesButNotOddOrWholeBeatOnes) {
    Phrase phrase(nullptr);
    phrase.processed.length = 1024;
    for (const int32 start : {0, 256}) {
        for (int32 k = 0; k < 2; ++k) {
            // The second note of each pair sounds 10 ticks late, and its offset records this.
            // Start minus offset gives the nominal start, 0 or 256, which the pair shares.
            PhraseNote note = Rendered(start + 10 * k, 256, 60 + 4 * k);
            note.startoffset = 10 * k;
            phrase.processed.AddNote(note);
        }
    }
    phrase.processed.AddNote(Rendered(320, 64, 70));
    // Even beats test the actual start, odd and whole beats the nominal one.
    EXPECT_EQ(Selected(phrase, 5, 0), std::vector<int32>{0});
    EXPECT_EQ(Selected(phrase, 6, 0), (std::vector<int32>{2, 3}));
    EXPECT_EQ(Selected(phrase, 13, 0), (std::vector<int32>{0, 1, 2, 3}));
    EXPECT_EQ(Selected(phrase, 14, 0), std::vector<int32>{4});
    // Events are numbered by nominal start.
    EXPECT_EQ(Selected(phrase, 2, 1), (std::vector<int32>{2, 3}));
    // In track mode the beat tests take song positions.
    phrase.start = 256;
    // Adding the phrase start of 256 swaps the beats: the pair at 0 moves to the odd beat at 256,
    // and the pair at 256 to the even beat at 512. Of that second pair only the note without an
    // offset passes the even test.
    EXPECT_EQ(Selected(phrase, 5, 0, true), (std::vector<int32>{2}));
    EXPECT_EQ(Selected(phrase, 6, 0, true), (std::vector<int32>{0, 1}));
}

TEST(RemoveNoteTest, RemovesTheSelectedNotes) {
    struct Row {
        int32 kind;
        int32 parameter;
        std::vector<int32> starts;
    };
    // An index outside the phrase, such as 5 with five notes, removes nothing.
    const Row rows[] = {
        {1, 0, {0, 0, 512, 768}}, {1, 5, {0, 0, 0, 512, 768}}, {2, 0, {512, 768}},
        {3, 2, {512, 768}},       {4, 2, {0, 0, 0, 512}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupRemoveNote);
        variation->SetValueAt(0, 0, float(row.kind));
        variation->SetValueAt(1, 0, float(row.parameter));
        Phrase phrase(nullptr);
        FillFive(phrase);
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Starts(phrase), row.starts) << row.kind << " " << row.parameter;
    }
    // A note at exactly two beats is neither before nor after two beats.
    for (const int32 kind : {3, 4}) {
        auto variation = Made(SetupRemoveNote);
        variation->SetValueAt(0, 0, float(kind));
        variation->SetValueAt(1, 0, 2.0f);
        Phrase phrase(nullptr);
        phrase.processed.AddNote(Rendered(512, 64, 60));
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(phrase.processed.CountNotes(), 1) << kind;
    }
}

TEST(RemoveNoteTest, RandomNoteIsTheSameAtEveryRunAndEmptyPhrasesStayEmpty) {
    auto variation = Made(SetupRemoveNote);
    variation->SetValueAt(0, 0, 7.0f);
    std::vector<int32> first;
    // One variation object serves all three runs, so random state carried over from one run to the
    // next could change the choice.
    for (int32 run = 0; run < 3; ++run) {
        Phrase phrase(nullptr);
        FillFive(phrase);
        ApplyToPhrase(*variation, phrase);
        ASSERT_EQ(phrase.processed.CountNotes(), 4);
        if (run == 0)
            first = variationtest::Pitches(phrase);
        EXPECT_EQ(variationtest::Pitches(phrase), first);
    }
    for (void (*setup)(GeneratorDescriptor&) : {SetupRemoveNote, SetupDoubleNote, SetupRemoveShortNotes}) {
        auto each = Made(setup);
        // For removing and doubling, 0 selects every note, so an empty phrase must also pass
        // through the widest selection.
        each->SetValueAt(0, 0, 0.0f);
        Phrase empty(nullptr);
        ApplyToPhrase(*each, empty);
        EXPECT_EQ(empty.processed.CountNotes(), 0) << each->GetName();
    }
}

TEST(DoubleNoteTest, SplitsIntoHalvesAndLimitsTrackRunsToTheRange) {
    auto variation = Made(SetupDoubleNote);
    variation->SetValueAt(0, 0, 0.0f);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(Rendered(0, 255, 60));
    ApplyToPhrase(*variation, phrase);
    // Half of 255 is 127 with the remainder dropped. Both halves get 127 ticks and the pair ends
    // at 254, one tick before the original note did.
    EXPECT_EQ(Starts(phrase), (std::vector<int32>{0, 127}));
    EXPECT_EQ(Lengths(phrase), (std::vector<int32>{127, 127}));

    // Over a track range only notes that start inside the range are split.
    Phrase inside(nullptr);
    inside.processed.AddNote(Rendered(0, 256, 60));
    inside.processed.AddNote(Rendered(2048, 256, 62));
    CxList list;
    list.AddItem(&inside);
    TrackRange range;
    range.phrases = &list;
    range.firstTick = 0;
    range.endTick = 1024;
    ProcessTarget target;
    target.range = &range;
    // The range is passed to Process directly here, so the flag that marks a run over a range is
    // set by hand first.
    variation->flags |= GeneratorDescriptor::kRunningOverRange;
    variation->Process(target, nullptr, nullptr);
    EXPECT_EQ(Starts(inside), (std::vector<int32>{0, 128, 2048}));
}

TEST(DoubleNoteTest, AOneTickNoteIsNotSplitIntoNotesWithoutLength) {
    auto variation = Made(SetupDoubleNote);
    variation->SetValueAt(0, 0, 0.0f);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(Rendered(0, 1, 60));
    ApplyToPhrase(*variation, phrase);
    // Half of one tick rounds down to 0, so the note stays whole.
    EXPECT_EQ(Lengths(phrase), std::vector<int32>{1});
}

TEST(RemoveShortNotesTest, RemovesNotesBelowTheMinimumAndTheShortestAtOneStart) {
    struct Row {
        float minimum;
        float shortestAtOnset;
        std::vector<int32> lengths;
    };
    // The minimum itself is allowed: with 128 the notes of 128 ticks stay and the one of 127 goes.
    // The second parameter works even with a minimum of 0 and takes one note from the three that
    // start together.
    const Row rows[] = {
        {0, 0, {256, 128, 128, 127, 300}},
        {128, 0, {256, 128, 128, 300}},
        // The first of the two equal 128-tick notes goes; a note alone at its start never does.
        {0, 1, {256, 128, 127, 300}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupRemoveShortNotes);
        variation->SetValueAt(0, 0, row.minimum);
        variation->SetValueAt(1, 0, row.shortestAtOnset);
        Phrase phrase(nullptr);
        for (const int32 length : {256, 128, 128})
            phrase.processed.AddNote(Rendered(0, length, 60 + length / 64));
        phrase.processed.AddNote(Rendered(512, 127, 60));
        phrase.processed.AddNote(Rendered(768, 300, 60));
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Lengths(phrase), row.lengths) << row.minimum << " " << row.shortestAtOnset;
    }
    // Over a track range every visited phrase is cleaned.
    auto variation = Made(SetupRemoveShortNotes);
    variation->SetValueAt(0, 0, 100.0f);
    Phrase a(nullptr);
    a.processed.AddNote(Rendered(0, 50, 60));
    Phrase b(nullptr);
    b.start = 1024;
    b.processed.AddNote(Rendered(0, 60, 60));
    b.processed.AddNote(Rendered(128, 200, 60));
    ApplyToRange(*variation, {&a, &b});
    // Both the 50-tick and the 60-tick note are under the minimum of 100, so the first phrase ends
    // up empty and the second keeps only its 200-tick note.
    EXPECT_EQ(a.processed.CountNotes(), 0);
    EXPECT_EQ(Lengths(b), std::vector<int32>{200});
}

} // namespace
