/*
 * Checks the variations that set how loud notes are. On a phrase they write a note's level, from 0
 * to 127; over a track range they leave the level alone and write the velocity factor, the level
 * divided by 127. The tests therefore read levels after ApplyToPhrase, and after ApplyToRange they
 * read factors and check that the levels are still the old ones.
 */
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using variationtest::ApplyToPhrase;
using variationtest::ApplyToRange;
using variationtest::Made;
using variationtest::Rendered;

std::vector<int32> Levels(const Phrase& phrase) {
    std::vector<int32> levels;
    for (const PhraseNote& note : phrase.processed.notes)
        levels.push_back(note.level);
    return levels;
}

// Adds the notes in the order given, sorted or not, and the tests rely on the results lining up
// with that list.
void AddNotesAt(Phrase& phrase, const std::vector<int32>& starts, int32 level = 100) {
    for (const int32 start : starts)
        phrase.processed.AddNote(Rendered(start, 16, 60, level));
}

TEST(VelocityTest, WritesTheLevelOnAPhraseAndTheFactorOverATrack) {
    struct Row {
        float value;
        int32 level;
    };
    for (const Row row : {Row{100, 100}, Row{200, 127}, Row{-5, 0}}) {
        auto variation = Made(SetupVelocity);
        variation->SetValueAt(0, 0, row.value);
        Phrase phrase(nullptr);
        // Begins with other values in both fields, so the checks below show that level and factor
        // are both written.
        PhraseNote note = Rendered(0, 256, 60, -2);
        note.velocity = 0.5f;
        phrase.processed.AddNote(note);
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Levels(phrase), std::vector<int32>{row.level}) << row.value;
        EXPECT_EQ(phrase.processed.notes[0].velocity, 1.0f);
    }
    auto variation = Made(SetupVelocity);
    Phrase a(nullptr);
    AddNotesAt(a, {0}, -2);
    Phrase b(nullptr);
    b.start = 1024;
    AddNotesAt(b, {0}, 90);
    ApplyToRange(*variation, {&a, &b});
    for (const Phrase* phrase : {&a, &b})
        EXPECT_FLOAT_EQ(phrase->processed.notes[0].velocity, 100.0f / 127.0f);
    EXPECT_EQ(Levels(a), std::vector<int32>{-2});
    EXPECT_EQ(Levels(b), std::vector<int32>{90});
}

// The envelope is read at the song position: 256 + 256 = 512 is halfway to 1024 and gives 63.5,
// cut to 63. Read at the note's own tick 256 it would give 31.
TEST(VelocityTest, FollowsAnEnvelopeNoteByNote) {
    auto variation = Made(SetupVelocity);
    // Envelope mode.
    variation->definitions[0].flags &= ~ParameterDefinition::kOneValue;
    variation->SetValueAt(0, 0, 0.0f);
    variation->SetValueAt(0, 1024, 127.0f);
    Phrase phrase(nullptr);
    phrase.start = 256;
    AddNotesAt(phrase, {256});
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(Levels(phrase), std::vector<int32>{63});
}

TEST(VelocityRangeTest, ClassesFollowTheBarAndTheBeat) {
    // Each class gets a minimum of its own and no random range: the level names the class.
    auto variation = Made(SetupVelocityRange);
    // Parameters come in pairs, a minimum in 2c and its random range in 2c + 1. The minimums run
    // from 10 to 50, so level / 10 - 1 gives the class back: 30 is class 2.
    for (int32 c = 0; c < 5; ++c) {
        variation->SetValueAt(2 * c, 0, float(10 * (c + 1)));
        variation->SetValueAt(2 * c + 1, 0, 0.0f);
    }
    struct Row {
        int32 sign;
        int32 origin;
        std::vector<int32> ticks;
        std::vector<int32> classes;
    };
    // With four beats the classes are the bar's start, its middle beat, the other beats, eighths
    // and sixteenths. Notes near a position count as on it: 31 is still the bar's start, 33 is a
    // sixteenth, and 1000 belongs to the next bar. Three beats make a bar of 768 ticks, so 750 is
    // close to the next one. A signature of 0 treats 512 as four beats do. Counted from 0, tick
    // 4096 would lie 256 ticks into such a three-beat bar; the origin makes it a bar's start.
    const Row rows[] = {
        {4,
         0,
         {0, 30, 1000, 1014, 512, 540, 256, 768, 250, 128, 64, 192, 33, 31},
         {0, 0, 0, 0, 1, 1, 2, 2, 2, 3, 4, 4, 4, 0}},
        {3, 0, {512, 750}, {2, 0}},
        {0, 0, {512}, {1}},
        {3, 4096, {4096, 4096 + 256}, {0, 2}},
    };
    for (const Row& row : rows) {
        const uint32 codes[] = {kContextSignature, kContextBarOrigin, 0};
        const int64 values[] = {row.sign, row.origin, 0};
        Phrase phrase(nullptr);
        AddNotesAt(phrase, row.ticks);
        ApplyToPhrase(*variation, phrase, codes, values);
        std::vector<int32> classes;
        for (const int32 level : Levels(phrase))
            classes.push_back(level / 10 - 1);
        EXPECT_EQ(classes, row.classes) << row.sign << " " << row.origin;
    }
}

// Each run has to begin the random sequence again from the seed, or the second would differ from
// the first. The bounds are the default minimum and that minimum plus its range: 100 + 27 = 127 on
// the first note, 50 + 30 = 80 on the last two.
TEST(VelocityRangeTest, InitialRangesRepeatAtEveryRun) {
    auto variation = Made(SetupVelocityRange);
    variation->definitions[0].random.seed = 99;
    std::vector<int32> first;
    for (int32 run = 0; run < 2; ++run) {
        Phrase phrase(nullptr);
        AddNotesAt(phrase, {0, 512, 256, 128, 64});
        ApplyToPhrase(*variation, phrase);
        const std::vector<int32> levels = Levels(phrase);
        EXPECT_GE(levels[0], 100);
        EXPECT_LE(levels[0], 127);
        EXPECT_GE(levels[1], 80);
        EXPECT_LE(levels[1], 110);
        EXPECT_GE(levels[2], 60);
        EXPECT_LE(levels[2], 90);
        for (const int32 level : {levels[3], levels[4]}) {
            EXPECT_GE(level, 50);
            EXPECT_LE(level, 80);
        }
        if (run == 0)
            first = levels;
        EXPECT_EQ(levels, first);
    }
}

TEST(AccentsTest, AddsAndTakesAccentByPositionInTheBeat) {
    struct Row {
        float a4;
        float a8;
        float a16;
        int32 start;
        int32 level;
        int32 expected;
    };
    // On the beat the first accent is added, 100 + 20 = 120. On the eighth it is taken away and
    // the second one added, 100 - 20 + 10 = 90. Results are held between 0 and 127, the mark -1
    // counts as 127, and 250 is close enough to 256 to be the beat.
    const Row rows[] = {
        {20, 10, -5, 0, 100, 120}, {20, 10, -5, 128, 100, 90}, {20, 10, -5, 64, 100, 85},
        {20, 10, -5, 0, 120, 127}, {20, 0, 0, 128, 5, 0},      {0, 0, 0, 0, -1, 127},
        {20, 0, 0, 250, 100, 120},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupAccents);
        variation->SetValueAt(0, 0, row.a4);
        variation->SetValueAt(1, 0, row.a8);
        variation->SetValueAt(2, 0, row.a16);
        Phrase phrase(nullptr);
        AddNotesAt(phrase, {row.start}, row.level);
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Levels(phrase), std::vector<int32>{row.expected}) << row.start << " " << row.level;
    }
    // Over a track the factor changes and the stored level stays, so runs do not accumulate.
    auto variation = Made(SetupAccents);
    variation->SetValueAt(0, 0, 27.0f);
    Phrase phrase(nullptr);
    AddNotesAt(phrase, {0});
    // Both runs give (100 + 27) / 127 = 1.0. A larger sum would be held at 127 and give the same
    // factor, so it is the level check that shows that nothing piles up.
    for (int32 run = 0; run < 2; ++run) {
        ApplyToRange(*variation, {&phrase});
        EXPECT_EQ(Levels(phrase), std::vector<int32>{100});
        EXPECT_FLOAT_EQ(phrase.processed.notes[0].velocity, 1.0f);
    }
}

TEST(VelocityGeneratorTest, FunctionsGiveTheLevelsOfTheirShapes) {
    struct Row {
        float function;
        float frequency;
        float amplitude;
        float offset;
        float linearity;
        int32 length;
        std::vector<int32> starts;
        std::vector<int32> levels;
    };
    // A value is multiplied by 127 and cut to a whole number: 0.5 gives 63, and a top just under
    // 1.0 gives 126. Function 2 falls and stands at 0.75 after a quarter of a beat, hence 95.
    // Function 4 spans the phrase, so tick 1024 of 2048 gives 0.5. At amplitude 0 the middle
    // remains and the offset is added to it: 0.5 + 0.5 = 1.0.
    const Row rows[] = {
        // The initial sine: 0.5 at the start, the top at two and a half beats.
        {0, 0.1f, 1, 0, 0, 1024, {0, 640}, {63, 126}},
        {3, 1, 1, 0, 0, 1024, {0, 128}, {0, 127}},
        {2, 1, 1, 0, 0, 1024, {0, 64}, {127, 95}},
        {4, 0.1f, 1, 0, 0, 2048, {0, 1024}, {0, 63}},
        {0, 0.1f, 0, 1, 0, 1024, {0, 300}, {127, 127}},
        {0, 0.1f, 0, 1, 0.5f, 1024, {0}, {127}},
        {0, 0.1f, 0, 0.5f, 0, 1024, {0}, {127}},
        {0, 0.1f, 0, 0, -0.5f, 1024, {0}, {1}},
        {0, 0.1f, 0, 0, 0.5f, 1024, {0}, {125}},
        // A function index outside the five gives the middle.
        {7, 0.1f, 1, 1, 0, 1024, {0}, {63}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupVelocityGenerator);
        variation->SetValueAt(0, 0, row.function);
        variation->SetValueAt(2, 0, row.frequency);
        variation->SetValueAt(3, 0, row.amplitude);
        variation->SetValueAt(5, 0, row.offset);
        variation->SetValueAt(6, 0, row.linearity);
        Phrase phrase(nullptr);
        phrase.length = row.length;
        AddNotesAt(phrase, row.starts);
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Levels(phrase), row.levels) << row.function << " " << row.linearity;
    }
}

TEST(VelocityGeneratorTest, SamplesTheGraphOnlyAfterAChange) {
    auto variation = Made(SetupVelocityGenerator);
    Phrase phrase(nullptr);
    phrase.length = 1024;
    AddNotesAt(phrase, {0});
    ApplyToPhrase(*variation, phrase);
    // Four beats: a point every 32 ticks up to 1024, the marks cleared and the length kept for the panel.
    ASSERT_EQ(variation->slots[1].count, 33);
    int32 tick = 0;
    float value = 0.0f;
    int32 length = 0;
    variation->GetPoint(1, 32, &tick, &value, &length);
    EXPECT_EQ(tick, 1024);
    EXPECT_EQ(variation->definitions[0].flags & ParameterDefinition::kChanged, 0u);
    EXPECT_FLOAT_EQ(variation->definitions[1].randomLow2, 4.0f);

    // A change of the graph alone does not resample; a change of the phase does.
    variation->definitions[1].flags |= ParameterDefinition::kChanged;
    phrase.length = 2048;
    ApplyToPhrase(*variation, phrase);
    // A graph sampled again for 2048 ticks would have 65 points, so 33 shows that the old one was
    // kept.
    EXPECT_EQ(variation->slots[1].count, 33);
    variation->definitions[4].flags |= ParameterDefinition::kChanged;
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(variation->slots[1].count, 65);

    // Over a track the factor follows the song position; without a song the function spans 16 beats.
    Phrase later(nullptr);
    later.start = 640;
    AddNotesAt(later, {0}, 90);
    // Marked as changed so that the track run samples again, now over 16 beats: 4096 / 32 + 1 =
    // 129 points. The note's song tick 640 is the top of the sine, hence the factor of 1.0.
    variation->definitions[0].flags |= ParameterDefinition::kChanged;
    ApplyToRange(*variation, {&later});
    EXPECT_NEAR(later.processed.notes[0].velocity, 1.0f, 1e-5f);
    EXPECT_EQ(Levels(later), std::vector<int32>{90});
    EXPECT_EQ(variation->slots[1].count, 129);
}

} // namespace
