/*
 * Checks one variation that slices notes by a rhythm pattern and one that reduces a phrase to its
 * rhythm. The pattern is held as points of parameter 0, with a time, a value and a length, and it
 * repeats after the variation's length, counted in quarters of 256 ticks. The tests put notes in a
 * phrase's processed container, apply the variation and compare starts, lengths, levels or note
 * kinds.
 */
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using variationtest::ApplyToPhrase;
using variationtest::Lengths;
using variationtest::Made;
using variationtest::Rendered;
using variationtest::Starts;

// Levels are returned as stored, so a negative one such as -1 shows up in a comparison.
std::vector<int32> Levels(const Phrase& phrase) {
    std::vector<int32> levels;
    for (const PhraseNote& note : phrase.processed.notes)
        levels.push_back(note.level);
    return levels;
}

// One note of 1024 ticks becomes eight of 128. The slices do not inherit the level of 100 from the
// note they are cut from; they carry -1.
TEST(ApplyRhythmTest, TheInitialPatternSlicesAWholeNoteIntoEighths) {
    auto variation = Made(SetupApplyRhythm);
    Phrase phrase(nullptr);
    phrase.processed.length = 1024;
    phrase.processed.AddNote(Rendered(0, 1024, 60, 100));
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(Starts(phrase), (std::vector<int32>{0, 128, 256, 384, 512, 640, 768, 896}));
    EXPECT_EQ(Lengths(phrase), std::vector<int32>(8, 128));
    EXPECT_EQ(Levels(phrase), std::vector<int32>(8, -1));
}

// With join on, the two quarters count as one note of 512 ticks, which the pattern cuts into 384
// and 128. With join off, the first slice ends with its own note at 256, and the second note is
// heard only from the pattern's next point at 384. Sustain stretches the last slice to the
// container's end, 1024 - 384 = 640.
TEST(ApplyRhythmTest, JoinsFirstAndSustainsWhenAsked) {
    struct Row {
        float join;
        float sustain;
        std::vector<int32> starts;
        std::vector<int32> lengths;
    };
    // Two adjacent quarter notes of one pitch under a pattern of a dotted quarter and an eighth per half bar.
    const Row rows[] = {
        {1, 0, {0, 384}, {384, 128}},
        // Without joining the second quarter starts inside the dotted quarter and is dropped as out of
        // rhythm.
        {0, 0, {0, 384}, {256, 128}},
        {1, 1, {0, 384}, {384, 640}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupApplyRhythm);
        // The initial points have to go first, or they could remain beside the two set here. With
        // a length of 2 the pattern lasts 512 ticks, which the points fill exactly: 384 + 128.
        variation->ClearPoints(0);
        variation->SetPoint(0, 0, 100.0f, 384);
        variation->SetPoint(0, 384, 200.0f, 128);
        variation->length = 2;
        variation->SetValueAt(1, 0, row.join);
        variation->SetValueAt(3, 0, row.sustain);
        Phrase phrase(nullptr);
        phrase.processed.length = 1024;
        phrase.processed.AddNote(Rendered(0, 256, 60));
        phrase.processed.AddNote(Rendered(256, 256, 60));
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Starts(phrase), row.starts) << row.join << " " << row.sustain;
        EXPECT_EQ(Lengths(phrase), row.lengths) << row.join << " " << row.sustain;
        // Pattern values are levels: 100 stays, 200 is held to 127.
        EXPECT_EQ(Levels(phrase), (std::vector<int32>{100, 127})) << row.join;
    }
}

// The point at 128 has length 0 and makes no slice. The one at 0 lasts 256 ticks, and a pattern
// length of 1 repeats it at 256, so the note of 512 ticks gives two slices.
TEST(ApplyRhythmTest, PatternPointsWithoutLengthSliceNothing) {
    auto variation = Made(SetupApplyRhythm);
    variation->ClearPoints(0);
    variation->SetPoint(0, 0, -1.0f, 256);
    variation->SetPoint(0, 128, -2.0f, 0);
    variation->length = 1;
    Phrase phrase(nullptr);
    phrase.processed.length = 512;
    phrase.processed.AddNote(Rendered(0, 512, 60));
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(Starts(phrase), (std::vector<int32>{0, 256}));
    EXPECT_EQ(Lengths(phrase), (std::vector<int32>{256, 256}));
}

// The choice sets kind and index of the notes left: 1 and 3 give chord notes 0 and 2, and 4 gives
// index -1, counted from the top. With 5 the index is an absolute pitch, 60, also for the onset at
// 512, whose note came with 70.
TEST(ExtractRhythmTest, OneNoteOfTheChosenKindPerOnset) {
    struct Row {
        float choice;
        uint32 flags;
        int32 index;
    };
    const Row rows[] = {
        {0, PhraseNote::kBassNote, 0},  {1, PhraseNote::kChordNote, 0},
        {3, PhraseNote::kChordNote, 2}, {4, PhraseNote::kChordNote | PhraseNote::kCountFromTop, -1},
        {5, PhraseNote::kAbsolute, 60},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupExtractRhythm);
        variation->SetValueAt(0, 0, row.choice);
        Phrase phrase(nullptr);
        phrase.processed.length = 1024;
        for (const int32 pitch : {60, 64, 67})
            phrase.processed.AddNote(Rendered(0, 256, pitch));
        // This note brings a semitone and an octave offset so that the test can see both cleared;
        // a leftover offset would move the new note away from the chosen one.
        PhraseNote offset = Rendered(512, 128, 70);
        offset.noteoffsetsemi = 3;
        offset.octaveoffset = 1;
        phrase.processed.AddNote(offset);
        ApplyToPhrase(*variation, phrase);
        ASSERT_EQ(Starts(phrase), (std::vector<int32>{0, 512})) << row.choice;
        for (const PhraseNote& note : phrase.processed.notes) {
            EXPECT_EQ(note.noteflags, row.flags) << row.choice;
            EXPECT_EQ(note.noteindex, row.index) << row.choice;
            EXPECT_EQ(note.noteoffsetsemi, 0);
            EXPECT_EQ(note.octaveoffset, 0);
        }
        // The container keeps its own length.
        EXPECT_EQ(phrase.processed.length, 1024);
    }
}

} // namespace
