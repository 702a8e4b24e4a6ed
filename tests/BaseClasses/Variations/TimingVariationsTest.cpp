/*
 * Checks the variations that move notes in time. Each test sets up a descriptor, writes its
 * parameters at tick 0 by slot number, puts rendered notes into a phrase's processed container and
 * runs the variation on the phrase or over a track range. The result is read back from the same
 * container, so starts are relative to the phrase, while the quantize grid is counted in song
 * ticks.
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

// Selection 2 has a step of 64 ticks, so 97 goes to 128; an amount of 50 moves it by half of those
// 31 ticks, cut to 112. Selection 6 steps by 170 and reaches 510, not 512. The phrase at 256 puts
// its note at song tick 500, which goes to 510 and so to 254 in the phrase.
TEST(QuantizeTest, PullsStartsTowardTheGridByTheAmount) {
    struct Row {
        int32 selection;
        float amount;
        int32 phraseStart;
        int32 start;
        int32 expected;
    };
    const Row rows[] = {
        {2, 100, 0, 70, 64},
        {2, 100, 0, 97, 128},
        {2, 50, 0, 97, 112},
        // A remainder of exactly half a tuplet step rounds down.
        {9, 100, 0, 96, 0},
        {9, 100, 0, 97, 192},
        // Tuplet grids are counted from each block and not closed at its end.
        {6, 100, 0, 500, 510},
        {7, 100, 0, 250, 255},
        {8, 100, 0, 250, 252},
        // Tuplet blocks are song positions: a phrase at 256 still finds the grid of its bar.
        {6, 100, 256, 244, 254},
        {2, 0, 0, 97, 97},
        {0, 100, 0, 100, 0},
        {11, 100, 0, 1100, 1024},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupQuantize);
        variation->SetValueAt(0, 0, float(row.selection));
        variation->SetValueAt(1, 0, row.amount);
        Phrase phrase(nullptr);
        phrase.start = row.phraseStart;
        phrase.processed.AddNote(Rendered(row.start, 64, 60));
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Starts(phrase), std::vector<int32>{row.expected}) << row.selection << " " << row.start;
    }
}

TEST(QuantizeTest, AStartPulledBeforeThePhraseStaysAtZero) {
    auto variation = Made(SetupQuantize);
    variation->SetValueAt(0, 0, 9.0f);
    Phrase phrase(nullptr);
    // Song position 205 lies in the block at 0, whose grid point 192 is before the phrase.
    phrase.start = 200;
    phrase.processed.AddNote(Rendered(5, 64, 60));
    ApplyToPhrase(*variation, phrase);
    // The grid point 192 would be -8 in the phrase; the start is held at 0 instead.
    EXPECT_EQ(Starts(phrase), std::vector<int32>{0});
}

TEST(HumanizeTest, RepeatsFromItsSeedAndDrawsNothingAtZero) {
    const auto humanized = [](float position, float length, float velocity, uint32 seed) {
        auto phrase = std::make_unique<Phrase>(nullptr);
        auto variation = Made(SetupHumanize);
        variation->SetValueAt(0, 0, position);
        variation->SetValueAt(1, 0, length);
        variation->SetValueAt(2, 0, velocity);
        variation->definitions[0].random.seed = seed;
        for (int32 i = 0; i < 16; ++i)
            phrase->processed.AddNote(Rendered(64 + 128 * i, 100, 60, -1));
        ApplyToPhrase(*variation, *phrase);
        return phrase;
    };
    const auto plain = humanized(0, 0, 0, 5);
    EXPECT_EQ(Starts(*plain)[3], 64 + 128 * 3);
    EXPECT_EQ(plain->processed.notes[0].level, -1);

    const auto a = humanized(100, 100, 100, 5);
    const auto b = humanized(100, 100, 100, 5);
    EXPECT_EQ(variationtest::RawNotes(a->processed), variationtest::RawNotes(b->processed));
    EXPECT_NE(Starts(*a), Starts(*plain));
    for (const PhraseNote& note : a->processed.notes) {
        // Starts stood 64 ticks into cells of 128 and move by at most 32, so the division still
        // finds a note's own cell: 200 gives 200 - 128 - 64 = 8.
        EXPECT_LE(std::abs(note.startbeat - (note.startbeat / 128) * 128 - 64), 32);
        EXPECT_GE(note.notelength, 50);
        EXPECT_LT(note.notelength, 150);
        // A strong accent starts from 127.
        EXPECT_GE(note.level, 64);
        EXPECT_LE(note.level, 127);
    }
}

// An amount of 50 is a shift of 128 ticks, so -100 moves notes back by 256. The note at 0 then
// ends at 0 and goes; the one at 128 keeps the 128 ticks that remain after the phrase's start.
TEST(DelayNotesTest, ShiftsEveryNoteAndCutsWhenAsked) {
    auto later = Made(SetupDelayNotes);
    later->SetValueAt(0, 0, 50.0f);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(Rendered(0, 256, 60));
    phrase.processed.AddNote(Rendered(128, 256, 62));
    ApplyToPhrase(*later, phrase);
    EXPECT_EQ(Starts(phrase), (std::vector<int32>{128, 256}));

    auto earlier = Made(SetupDelayNotes);
    earlier->SetValueAt(0, 0, -100.0f);
    earlier->SetValueAt(1, 0, 1.0f);
    Phrase cut(nullptr);
    cut.processed.AddNote(Rendered(0, 256, 60));
    cut.processed.AddNote(Rendered(128, 256, 62));
    ApplyToPhrase(*earlier, cut);
    EXPECT_EQ(Starts(cut), std::vector<int32>{0});
    EXPECT_EQ(Lengths(cut), std::vector<int32>{128});

    // Past the source length a positive delay cuts at its end.
    later->SetValueAt(1, 0, 1.0f);
    Phrase a(nullptr);
    a.length = 512;
    a.processed.AddNote(Rendered(0, 256, 60));
    a.processed.AddNote(Rendered(448, 64, 62));
    Phrase b(nullptr);
    b.start = 512;
    b.length = 512;
    b.processed.AddNote(Rendered(0, 64, 60));
    // The note at 448 would start at 576, past the 512 ticks of its phrase, and is dropped, not
    // handed on to the next phrase.
    ApplyToRange(*later, {&a, &b});
    EXPECT_EQ(Starts(a), std::vector<int32>{128});
    EXPECT_EQ(Starts(b), std::vector<int32>{128});
}

} // namespace
