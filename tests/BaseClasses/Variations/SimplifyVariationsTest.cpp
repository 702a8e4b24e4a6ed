/*
 * Checks a variation that thins a phrase by dropping its least important onsets, and one that sets
 * or clears a flag on chord notes. The thinning scores the onsets by timing and note kind, removes
 * the lowest and repeats this for the number of steps set, while a track range passes through as
 * it is. The tests compare the starts, lengths and flags that remain.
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

// Four adjacent notes fill the phrase without gaps, so a removed onset leaves exactly 128 ticks
// that other notes may grow by.
void FourEighths(Phrase& phrase) {
    phrase.length = 512;
    for (const int32 start : {0, 128, 256, 384})
        phrase.processed.AddNote(Rendered(start, 128, 60));
}

// In the first step the onsets at 128 and 384 tie at 104, and the earlier one goes. The scores are
// worked out anew for the second step, when 384 is the lowest. The notes at 0 and 256 end at 128
// and 384, so both grow by the gap of 128 ticks to 256. Zero steps change nothing.
TEST(SimplifyPhraseTest, RemovesTheLeastImportantOnsetStepByStep) {
    struct Row {
        float steps;
        std::vector<int32> starts;
        std::vector<int32> lengths;
    };
    const Row rows[] = {
        // Scores 248, 104, 176, 104: the onset at 128 goes, and 248 is not below 176, so nothing grows.
        {1, {0, 256, 384}, {128, 128, 128}},
        // Then 464, 176, 104: the last onset goes and the notes ending in [128, 384] grow by its gap.
        {2, {0, 256}, {256, 256}},
        {0, {0, 128, 256, 384}, {128, 128, 128, 128}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupSimplifyPhrase);
        variation->SetValueAt(0, 0, row.steps);
        Phrase phrase(nullptr);
        FourEighths(phrase);
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Starts(phrase), row.starts) << row.steps;
        EXPECT_EQ(Lengths(phrase), row.lengths) << row.steps;
    }
}

// The initial step count removes one onset, and the starts left tell which. In the first call the
// chord note at 128 goes; in the second the absolute note at 128 stays and the scale note at 384
// goes. The table above drops the earlier of two equal scores, so losing 384 here comes from the
// kind and not from the order.
TEST(SimplifyPhraseTest, ChordAndScaleNotesWeighTheirOnsets) {
    // Two off-beat onsets of equal timing: a chord note with a semitone offset is the least important,
    // a plain scale note next, an absolute note the most.
    const auto survivor = [](uint32 firstFlags, int8 firstOffset, uint32 secondFlags) {
        auto variation = Made(SetupSimplifyPhrase);
        Phrase phrase(nullptr);
        phrase.length = 1024;
        phrase.processed.AddNote(Rendered(0, 128, 60));
        PhraseNote first = Rendered(128, 128, 62);
        first.noteflags = firstFlags;
        first.noteoffsetsemi = firstOffset;
        phrase.processed.AddNote(first);
        phrase.processed.AddNote(Rendered(256, 128, 60));
        PhraseNote second = Rendered(384, 128, 64);
        second.noteflags = secondFlags;
        phrase.processed.AddNote(second);
        phrase.processed.AddNote(Rendered(512, 512, 60));
        ApplyToPhrase(*variation, phrase);
        return Starts(phrase);
    };
    EXPECT_EQ(survivor(PhraseNote::kChordNote, 1, PhraseNote::kScaleNote),
              (std::vector<int32>{0, 256, 384, 512}));
    EXPECT_EQ(survivor(PhraseNote::kAbsolute, 0, PhraseNote::kScaleNote),
              (std::vector<int32>{0, 128, 256, 512}));
}

// The first phrase has two notes but a single onset, so nothing can be thinned even with 5 steps.
// The second would lose notes as a single phrase, yet over a range all four stay.
TEST(SimplifyPhraseTest, LeavesSingleNotesAndTracksAlone) {
    auto variation = Made(SetupSimplifyPhrase);
    variation->SetValueAt(0, 0, 5.0f);
    Phrase single(nullptr);
    single.length = 512;
    single.processed.AddNote(Rendered(0, 128, 60));
    single.processed.AddNote(Rendered(0, 128, 64));
    ApplyToPhrase(*variation, single);
    EXPECT_EQ(single.processed.CountNotes(), 2);
    Phrase track(nullptr);
    FourEighths(track);
    ApplyToRange(*variation, {&track});
    EXPECT_EQ(track.processed.CountNotes(), 4);
}

// The chord note comes in with the flag in the opposite state, so both passes need a real change.
// Comparing the whole flag word shows that the chord kind is kept.
TEST(ShowHideChordNotesTest, SetsOrClearsTheHideFlagOnly) {
    for (const bool hide : {false, true}) {
        auto variation = Made(SetupShowHideChordNotes);
        variation->SetValueAt(0, 0, hide ? 1.0f : 0.0f);
        Phrase phrase(nullptr);
        PhraseNote chordNote = Rendered(0, 128, 60);
        chordNote.noteflags = PhraseNote::kChordNote | (hide ? 0u : PhraseNote::kHideMissing);
        phrase.processed.AddNote(chordNote);
        // Were the flags of this note overwritten instead of left alone, a deleted note would come
        // back.
        PhraseNote removed = Rendered(128, 128, 60);
        removed.noteflags = PhraseNote::kDeleted;
        phrase.processed.AddNote(removed);
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(phrase.processed.notes[0].noteflags,
                  PhraseNote::kChordNote | (hide ? PhraseNote::kHideMissing : 0u));
        // A slot marked for removal stays marked.
        EXPECT_TRUE(phrase.processed.notes[1].IsDeleted());
    }
}

} // namespace
