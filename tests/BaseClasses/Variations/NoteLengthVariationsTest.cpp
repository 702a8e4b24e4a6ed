/*
 * Checks two ways of rewriting note lengths: from the distance to other notes or a fixed choice,
 * and from a continuous value that sets, scales or shifts each length. Notes go into the processed
 * container, the variation runs on a phrase or a track range, and the resulting lengths are
 * compared in container order.
 */
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using variationtest::ApplyToPhrase;
using variationtest::ApplyToRange;
using variationtest::Lengths;
using variationtest::Made;
using variationtest::Rendered;

TEST(AdjustNoteLengthsTest, SustainsToTheNextSameNoteOrGivesEqualLengths) {
    struct Row {
        float option;
        std::vector<int32> starts;
        std::vector<int32> expected;
    };
    // Option 0 holds a note until its pitch returns or the container ends: 600 - 512 = 88 and 1024
    // - 600 = 424. Option 3 does the same but stops at 512. Option 5 gives every note the smallest
    // distance between starts, 96 in the first case, but at least 16; a single note has no
    // distance to measure and gets 10000000.
    const Row rows[] = {
        {0, {}, {512, 768, 88, 424}}, {3, {}, {512, 512, 88, 424}}, {5, {0, 96, 256}, {96, 96, 96}},
        {5, {0, 8}, {16, 16}},        {5, {100}, {10000000}},       {7, {}, {384, 384, 384, 384}},
        {13, {}, {64, 64, 64, 64}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupAdjustNoteLengths);
        variation->SetValueAt(0, 0, row.option);
        Phrase phrase(nullptr);
        phrase.processed.length = 1024;
        // Rows without starts use this common set, where pitch 60 returns twice and 64 never does.
        if (row.starts.empty()) {
            phrase.processed.AddNote(Rendered(0, 64, 60));
            phrase.processed.AddNote(Rendered(256, 64, 64));
            phrase.processed.AddNote(Rendered(512, 64, 60));
            phrase.processed.AddNote(Rendered(600, 64, 60));
        }
        for (const int32 start : row.starts)
            phrase.processed.AddNote(Rendered(start, 64, 60));
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Lengths(phrase), row.expected) << row.option;
    }
}

TEST(AdjustNoteLengthsTest, ANoteAtTheEndKeepsItsLength) {
    auto variation = Made(SetupAdjustNoteLengths);
    Phrase phrase(nullptr);
    phrase.processed.length = 512;
    // The note starts 88 ticks after the container's end, so sustaining it to that end would give
    // a negative length.
    phrase.processed.AddNote(Rendered(600, 64, 60));
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(Lengths(phrase), std::vector<int32>{64});
}

TEST(AdjustNoteLengthsTest, OverATrackSustainsIntoLaterPhrases) {
    auto variation = Made(SetupAdjustNoteLengths);
    Phrase a(nullptr);
    a.length = 1024;
    a.processed.AddNote(Rendered(0, 64, 60));
    a.processed.AddNote(Rendered(512, 64, 62));
    Phrase b(nullptr);
    b.start = 1024;
    b.length = 1024;
    b.processed.AddNote(Rendered(256, 64, 60));
    // Distances are taken in song ticks: the next 60 is at 1024 + 256 = 1280, so the first note
    // sounds on past the end of its own phrase.
    ApplyToRange(*variation, {&a, &b});
    // 60 ends at the next 60 in b; 62 has none and ends with its phrase's source; so does b's note.
    EXPECT_EQ(Lengths(a), (std::vector<int32>{1280, 512}));
    EXPECT_EQ(Lengths(b), std::vector<int32>{768});

    // The shortest division over a track is the smallest of all its phrases, from 4096.
    variation->SetValueAt(0, 0, 5.0f);
    // This puts two starts 64 ticks apart in the second phrase, and the first phrase's notes take
    // that length too.
    b.processed.AddNote(Rendered(320, 64, 62));
    ApplyToRange(*variation, {&a, &b});
    EXPECT_EQ(Lengths(a), (std::vector<int32>{64, 64}));
}

TEST(AdjustNoteLengthsV2Test, OneValueSetsOrChangesEveryLength) {
    struct Row {
        float option;
        float q;
        int32 length;
        int32 expected;
    };
    // Option 0 sets the length, and not in proportion: 0.25 gives 256 but 1 gives 2048. Option 1
    // scales and option 2 shifts, both leaving the length alone at 0.5; for example 600 - 512 =
    // 88. No result falls below 16.
    const Row rows[] = {
        {0, 0.25f, 100, 256}, {0, 0, 100, 16},     {0, 1, 100, 2048},   {1, 0.75f, 100, 450}, {1, 0, 100, 16},
        {1, 0.5f, 100, 100},  {2, 0.25f, 600, 88}, {2, 0.25f, 200, 16}, {2, 0.5f, 200, 200},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupAdjustNoteLengthsV2);
        variation->SetValueAt(0, 0, row.option);
        variation->SetValueAt(1, 0, row.q);
        Phrase phrase(nullptr);
        phrase.processed.AddNote(Rendered(0, row.length, 60));
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Lengths(phrase), std::vector<int32>{row.expected}) << row.option << " " << row.q;
    }
    // The value may follow an envelope note by note.
    auto variation = Made(SetupAdjustNoteLengthsV2);
    variation->definitions[1].flags &= ~ParameterDefinition::kOneValue;
    variation->SetValueAt(1, 0, 0.0f);
    // Halfway, at tick 512, the envelope reads 0.25, which gives 256 as in the table.
    variation->SetValueAt(1, 1024, 0.5f);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(Rendered(0, 100, 60));
    phrase.processed.AddNote(Rendered(512, 100, 60));
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(Lengths(phrase), (std::vector<int32>{16, 256}));
}

} // namespace
