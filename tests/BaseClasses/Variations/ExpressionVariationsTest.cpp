/*
 * Checks how expression settings end up as the velocity factor of rendered notes, and that an
 * audio gain leaves the notes alone. Each test builds a variation, changes its parameters, puts
 * notes straight into a phrase's processed container, runs the variation on the phrase or over a
 * track range, and reads the result from that same container.
 */
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using variationtest::ApplyToPhrase;
using variationtest::ApplyToRange;
using variationtest::Made;
using variationtest::Rendered;

TEST(ExpressionTest, AccentsExpressionAndBackbeatBecomeFactors) {
    struct Row {
        const char* key;
        float value;
        int32 start;
        int32 level;
        float factorBefore;
        float expected;
    };
    // Levels -1, -2 and -3 count as 1.0, 0.8 and 0.6, and positive levels are divided by 127. The
    // expression value scales this as a percentage, and offbeat 20 adds 0.2 on ticks 256 and 768
    // but subtracts it on 512. Results stop at 1.0: expression 200 at level -3 would give 1.2.
    const Row rows[] = {
        {"expression", 100, 0, -1, 1.0f, 1.0f},
        {"expression", 100, 0, -2, 1.0f, 0.8f},
        {"expression", 100, 0, -3, 1.0f, 0.6f},
        {"expression", 100, 0, 100, 1.0f, 100.0f / 127.0f},
        {"expression", 200, 0, -3, 1.0f, 1.0f},
        {"expression", 200, 0, 50, 1.0f, 100.0f / 127.0f},
        {"expression", 0, 0, -1, 1.0f, 0.0f},
        {"offbeat", 20, 256, -1, 1.0f, 1.0f},
        {"offbeat", 20, 512, -1, 1.0f, 0.8f},
        {"offbeat", 20, 768, -2, 1.0f, 1.0f},
        // Before tick 0 a note is never on a backbeat.
        {"offbeat", 20, -768, -2, 1.0f, 0.6f},
        // Factors from earlier steps multiply; impossible ones count as 1.0.
        {"expression", 100, 0, -1, 0.5f, 0.5f},
        {"expression", 100, 0, -1, 25.0f, 1.0f},
        {"expression", 100, 0, -1, -1.0f, 1.0f},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupExpression);
        variation->SetValueByKey(row.key, row.value);
        Phrase phrase(nullptr);
        PhraseNote note = Rendered(row.start, 100, 60, row.level);
        note.velocity = row.factorBefore;
        phrase.processed.AddNote(note);
        ApplyToPhrase(*variation, phrase);
        EXPECT_FLOAT_EQ(phrase.processed.NoteAt(0).velocity, row.expected)
            << row.key << "=" << row.value << " at " << row.start << " level " << row.level;
    }
}

TEST(ExpressionTest, TrackModeReadsTheCurveAtEachNotesSongTick) {
    auto variation = Made(SetupExpression);
    // A curve: each note reads it at its own song tick.
    variation->definitions[0].flags &= ~ParameterDefinition::kOneValue;
    // The late note lies at phrase tick 0 but song tick 1024, so it reads 50 and gets 0.5. Read by
    // phrase position, both notes would get the same factor.
    variation->SetValueAt(0, 1024, 50.0f);
    Phrase early(nullptr);
    early.length = 1024;
    early.processed.AddNote(Rendered(0, 100, 60, -1));
    Phrase late(nullptr);
    late.start = 1024;
    late.processed.AddNote(Rendered(0, 100, 60, -1));
    ApplyToRange(*variation, {&early, &late});
    EXPECT_FLOAT_EQ(early.processed.NoteAt(0).velocity, 1.0f);
    EXPECT_FLOAT_EQ(late.processed.NoteAt(0).velocity, 0.5f);
}

TEST(AudioGainTest, ChangesNothingOnAPhrase) {
    auto variation = Made(SetupAudioGain);
    EXPECT_EQ(variation->GetColor(), 0xFFFFFFFFu);
    // If this value reached the note, its velocity below would no longer be 1.0.
    variation->SetValueAt(0, 0, 0.5f);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(Rendered(0, 100, 60));
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(phrase.processed.CountNotes(), 1);
    EXPECT_FLOAT_EQ(phrase.processed.NoteAt(0).velocity, 1.0f);
    EXPECT_EQ(phrase.processed.NoteAt(0).pitch, 60);
}

} // namespace
