/*
 * Tests the arpeggio generator on two levels: the index pattern a shape gives for a number of
 * keys, and the indexes written to the notes of a phrase when that pattern is run over them.
 * Arpeggio goes through Process, with settings and a fixed seed; Pattern calls the pattern builder
 * directly. The last test turns to filling the gaps between notes, where lengths and levels matter
 * instead of indexes.
 */
#include "BaseClasses/Generators/Arpeggiator.h"

#include "tests/BaseClasses/Generators/GeneratorTestSupport.h"

#include <gtest/gtest.h>

namespace {

// The indexes the Arpeggiator gives count onsets, one per eighth.
std::vector<int32> Arpeggio(int32 shape, int32 keys, int32 count, int32 retrigger = 0) {
    GeneratorDescriptor arpeggiator = Defined(DefineArpeggiator);
    arpeggiator.InitValue(0, float(shape));
    arpeggiator.InitValue(1, float(keys));
    arpeggiator.InitValue(2, float(retrigger));
    // Each call builds a new descriptor with this same seed, so two calls with equal arguments
    // draw the same random shapes.
    arpeggiator.definitions[1].random.seed = 0x5151u;
    auto phrase = PhraseOfLength(count * 128);
    for (int32 i = 0; i < count; ++i)
        phrase->definition.AddNote(RhythmEvent(i * 128, 128, -1));
    arpeggiator.Process(phrase.get(), nullptr, nullptr);
    std::vector<int32> indexes;
    for (const PhraseNote& note : phrase->definition.notes) {
        EXPECT_EQ(note.noteflags, 0x801u);
        indexes.push_back(note.noteindex);
    }
    return indexes;
}

std::vector<int32> Pattern(int32 shape, int32 n) {
    // The builder gets no random state here, so even the shuffled shape must work without one.
    const ArpeggioPattern pattern = BuildArpeggioPattern(shape, n, nullptr);
    return std::vector<int32>(pattern.indexes.begin(), pattern.indexes.end());
}

} // namespace

TEST(ArpeggiatorTest, ShapeTable) {
    struct Row {
        int32 shape;
        int32 n;
        std::vector<int32> pattern;
    };
    // Shapes 8, 10 and 12 run a pattern forwards and then back without repeating either end. Over
    // 4 keys, shape 8 goes 0, 3, 1, 2 and returns through 1, 3; the next round supplies the 0.
    // Shape 15 gives the same order as shape 0, and a single key gives one index.
    const std::vector<Row> rows = {
        {0, 3, {0, 1, 2}},
        {1, 4, {3, 2, 1, 0}},
        {6, 5, {0, 4, 1, 3, 2}},
        {6, 4, {0, 3, 1, 2}},
        {7, 5, {2, 3, 1, 4, 0}},
        {8, 4, {0, 3, 1, 2, 1, 3}},
        {8, 5, {0, 4, 1, 3, 2, 3, 1, 4}},
        {9, 4, {0, 3, 1, 3, 2, 3}},
        {10, 4, {0, 3, 1, 3, 2, 3, 2, 3, 1, 3}},
        {11, 3, {0, 1, 0, 2}},
        {12, 4, {0, 1, 0, 2, 0, 3, 0, 2, 0, 1}},
        {12, 5, {0, 1, 0, 2, 0, 3, 0, 4, 0, 3, 0, 2, 0, 1}},
        {15, 3, {0, 1, 2}},
        {4, 1, {0}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Pattern(row.shape, row.n), row.pattern) << row.shape << " over " << row.n;
}

TEST(ArpeggiatorTest, Travel) {
    EXPECT_EQ(Arpeggio(0, 3, 7), (std::vector<int32>{0, 1, 2, 0, 1, 2, 0}));
    // Shape 2 turns without repeating its ends, a cycle of 4 onsets over 3 keys; shape 3 plays
    // each end twice, a cycle of 6.
    EXPECT_EQ(Arpeggio(2, 3, 9), (std::vector<int32>{0, 1, 2, 1, 0, 1, 2, 1, 0}));
    EXPECT_EQ(Arpeggio(3, 3, 10), (std::vector<int32>{0, 1, 2, 2, 1, 0, 0, 1, 2, 2}));
    EXPECT_EQ(Arpeggio(4, 3, 7), (std::vector<int32>{2, 1, 0, 1, 2, 1, 0}));
    EXPECT_EQ(Arpeggio(6, 5, 7), (std::vector<int32>{0, 4, 1, 3, 2, 0, 4}));
    EXPECT_EQ(Arpeggio(13, 1, 3), (std::vector<int32>{0, 0, 0}));
    // Retrigger every 4 beats: the pattern starts again at 1024 and 2048.
    const std::vector<int32> restarted = Arpeggio(0, 3, 24, 4);
    // Eight eighths fill the 4 beats. Without the restart, onset 8 would be 8 % 3 = 2 and onset 16
    // would be 1; onset 7 shows that the pattern is cut off in mid-round.
    EXPECT_EQ(restarted[8], 0);
    EXPECT_EQ(restarted[9], 1);
    EXPECT_EQ(restarted[16], 0);
    EXPECT_EQ(restarted[7], 1);
}

TEST(ArpeggiatorTest, RandomShapesRepeatUntilReseeded) {
    for (const int32 shape : {13, 14}) {
        const std::vector<int32> first = Arpeggio(shape, 5, 40);
        EXPECT_EQ(Arpeggio(shape, 5, 40), first);
        // Only shape 14 is a walk that moves one index at a time, so the loop condition skips
        // shape 13.
        for (size_t i = 1; i < first.size() && shape == 14; ++i)
            EXPECT_EQ(std::abs(first[i] - first[i - 1]), 1);
    }
    std::vector<int32> shuffled = Pattern(13, 6);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<int32>{0, 1, 2, 3, 4, 5}));
}

TEST(ArpeggiatorTest, FillBetweenNotes) {
    GeneratorDescriptor arpeggiator = Defined(DefineArpeggiator);
    arpeggiator.InitValue(1, 1.0f);
    arpeggiator.InitValue(3, 1.0f);
    auto phrase = PhraseOfLength(1024);
    phrase->definition.AddNote(RhythmEvent(0, 100, -1));
    phrase->definition.AddNote(RhythmEvent(512, 100, -2));
    arpeggiator.Process(phrase.get(), nullptr, nullptr);
    // With one key both notes share an index, so each gap is filled up to the next note or the end
    // of the phrase: 100 + 412 = 512 and 612 + 412 = 1024.
    EXPECT_EQ(EventsOf(phrase->definition),
              (std::vector<Event>{{0, 100, -1}, {100, 412, 100}, {512, 100, -2}, {612, 412, 100}}));

    // An overlap ends the filling of that index; with velocity 0 a filler keeps its note's level.
    arpeggiator.InitValue(4, 0.0f);
    // The note at 200 starts before the first one ends at 300. One filler then runs from 300 to
    // the phrase end, 300 + 724 = 1024, straight past the note at 600, and nothing is added behind
    // that note.
    auto overlapping = PhraseOfLength(1024);
    overlapping->definition.AddNote(RhythmEvent(0, 300, -1));
    overlapping->definition.AddNote(RhythmEvent(200, 100, -3));
    overlapping->definition.AddNote(RhythmEvent(600, 100, -2));
    arpeggiator.Process(overlapping.get(), nullptr, nullptr);
    EXPECT_EQ(EventsOf(overlapping->definition),
              (std::vector<Event>{{0, 300, -1}, {200, 100, -3}, {300, 724, -1}, {600, 100, -2}}));

    // With no notes there is no gap to start from, so filling adds nothing to an empty phrase.
    auto empty = PhraseOfLength(1024);
    arpeggiator.Process(empty.get(), nullptr, nullptr);
    EXPECT_EQ(empty->definition.CountNotes(), 0);
}
