/*
 * Checks two variations: one cuts rests out of a phrase, the other moves chord notes to other
 * octaves and doubles them. Rests are set by key in units of 32 ticks, an eighth of a beat, and
 * are judged by the starts and lengths of the notes left. The spread tests build notes that carry
 * a chord index and an octave offset, then read them back as sorted tuples. Both variations are
 * run on a single phrase and over a track range.
 */
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace {

using variationtest::ApplyToPhrase;
using variationtest::ApplyToRange;
using variationtest::Lengths;
using variationtest::Made;
using variationtest::Rendered;
using variationtest::Starts;

// The initial rest covers ticks 0 to 256. The note at -64 is cut where the rest begins and keeps
// 64 of its 128 ticks, and the note at 0 lies inside and goes. The note from 128 to 384 outlasts
// the rest: with restart on it begins again at 256 with the remaining 128 ticks, with restart off
// it is dropped whole.
TEST(RestsTest, InitialRestEmptiesTheFirstBeat) {
    for (const bool restart : {false, true}) {
        auto variation = Made(SetupRests);
        variation->SetValueByKey("restart", restart ? 1.0f : 0.0f);
        Phrase phrase(nullptr);
        phrase.processed.AddNote(Rendered(-64, 128, 60));
        phrase.processed.AddNote(Rendered(0, 128, 62));
        phrase.processed.AddNote(Rendered(128, 256, 64));
        // Silent notes go wherever they lie.
        phrase.processed.AddNote(Rendered(600, 100, PhraseNote::kSilentPitch));
        ApplyToPhrase(*variation, phrase);
        if (restart) {
            EXPECT_EQ(Starts(phrase), (std::vector<int32>{-64, 256}));
            EXPECT_EQ(Lengths(phrase), (std::vector<int32>{64, 128}));
        } else {
            EXPECT_EQ(Starts(phrase), std::vector<int32>{-64});
            EXPECT_EQ(Lengths(phrase), std::vector<int32>{64});
        }
    }
}

// A start of 3 and a length of 1 rest from 96 to 128, which takes the note at 96 and leaves the
// one at 128. A start of 3.95 gives 126.4 ticks, rounded down to 126: the note at 96 has begun
// before that and stays, and the one at 128 goes. The rounding thus comes after the change to
// ticks; cutting 3.95 itself to 3 would remove the note at 96.
TEST(RestsTest, ValuesCountEighthsOfABeatRoundedDown) {
    struct Row {
        float start;
        float length;
        std::vector<int32> kept;
    };
    // Notes at 0, 96, 128, 256 (32 ticks each) and a silent one.
    const Row rows[] = {
        {3.95f, 1, {0, 96, 256, 600}},
        {3, 1, {0, 128, 256, 600}},
        {0, 0, {0, 96, 128, 256, 600}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupRests);
        variation->SetValueByKey("start", row.start);
        variation->SetValueByKey("length", row.length);
        Phrase phrase(nullptr);
        for (const int32 start : {0, 96, 128, 256})
            phrase.processed.AddNote(Rendered(start, 32, 60));
        phrase.processed.AddNote(Rendered(600, 32, PhraseNote::kSilentPitch));
        ApplyToPhrase(*variation, phrase);
        std::vector<int32> expected = row.kept;
        // A rest that is cut takes the silent notes with it.
        if (row.length > 0)
            expected.pop_back();
        EXPECT_EQ(Starts(phrase), expected) << row.start << " " << row.length;
    }
}

// The start counts from the bar line. 24 units are 768 ticks, so in this phrase of two bars the
// rest falls at 768 and at 1024 + 768 = 1792 and takes the notes there. 32 units are 1024 ticks, a
// whole bar, which lies past the bar's last tick, so no rest is cut.
TEST(RestsTest, TrackRestFallsInEveryBarThePhraseSpans) {
    for (const float start : {24.0f, 32.0f}) {
        auto variation = Made(SetupRests);
        variation->SetValueByKey("start", start);
        Phrase phrase(nullptr);
        phrase.start = 1024;
        phrase.length = 2048;
        for (const int32 note : {0, 768, 1024, 1792})
            phrase.processed.AddNote(Rendered(note, 100, 60));
        ApplyToRange(*variation, {&phrase});
        if (start < 32.0f)
            EXPECT_EQ(Starts(phrase), (std::vector<int32>{0, 1024})) << start;
        else
            EXPECT_EQ(Starts(phrase), (std::vector<int32>{0, 768, 1024, 1792})) << start;
    }
}

// The pitch is given by the caller and not derived from index and octave, so a test can tell
// whether the variation changed the pitch, the offset or both.
PhraseNote ChordNote(int32 index, int32 octave, int32 pitch) {
    PhraseNote note = Rendered(0, 100, pitch);
    note.noteflags = PhraseNote::kChordNote;
    note.noteindex = int8(index);
    note.octaveoffset = int8(octave);
    return note;
}

// (chord note, octave offset, pitch), sorted.
std::vector<std::tuple<int32, int32, int32>> Spread(const Phrase& phrase) {
    // Sorting makes the comparison independent of where the variation puts the added notes in the
    // container.
    std::vector<std::tuple<int32, int32, int32>> notes;
    for (const PhraseNote& note : phrase.processed.notes)
        notes.emplace_back(note.noteindex, note.octaveoffset, note.pitch);
    std::sort(notes.begin(), notes.end());
    return notes;
}

// The initial value doubles chord note 0 an octave lower and raises chord note 1 by an octave,
// while notes 2 and 3 keep their offsets, so four notes become five. Only the offsets change: the
// doubled note still has pitch 60 and the raised one 64.
TEST(SpreadOutChordNotesTest, ExtensionOneOnATriad) {
    auto variation = Made(SetupSpreadOutChordNotes);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(ChordNote(0, 0, 60));
    phrase.processed.AddNote(ChordNote(1, 0, 64));
    phrase.processed.AddNote(ChordNote(2, 0, 67));
    phrase.processed.AddNote(ChordNote(3, 0, 70));
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(Spread(phrase), (std::vector<std::tuple<int32, int32, int32>>{
                                  {0, -1, 60}, {0, 0, 60}, {1, 1, 64}, {2, 0, 67}, {3, 0, 70}}));
}

// The note comes in with offset 1. In a single phrase the spread's offsets, -1 and 0, take its
// place. Over a range they are added, 1 - 1 = 0 and 1 + 0 = 1, and the pitch follows at once, so
// the lower copy has 72 - 12 = 60.
TEST(SpreadOutChordNotesTest, PhraseModeReplacesOffsetsTrackModeAddsThem) {
    auto variation = Made(SetupSpreadOutChordNotes);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(ChordNote(0, 1, 72));
    ApplyToPhrase(*variation, phrase);
    // The pitch waits for the next rendering.
    EXPECT_EQ(Spread(phrase), (std::vector<std::tuple<int32, int32, int32>>{{0, -1, 72}, {0, 0, 72}}));

    Phrase track(nullptr);
    track.processed.AddNote(ChordNote(0, 1, 72));
    ApplyToRange(*variation, {&track});
    EXPECT_EQ(Spread(track), (std::vector<std::tuple<int32, int32, int32>>{{0, 0, 60}, {0, 1, 72}}));
}

// A note of another kind, or of no kind at all, is neither doubled nor given an offset, though the
// initial value would double chord note 0.
TEST(SpreadOutChordNotesTest, OnlyChordNotesAreSpread) {
    auto variation = Made(SetupSpreadOutChordNotes);
    Phrase phrase(nullptr);
    PhraseNote scale = Rendered(0, 100, 62);
    scale.noteflags = PhraseNote::kScaleNote;
    PhraseNote absolute = Rendered(0, 100, 50);
    absolute.noteflags = PhraseNote::kAbsolute;
    PhraseNote kindless = Rendered(0, 100, 40);
    kindless.noteflags = 0;
    for (const PhraseNote& note : {scale, absolute, kindless})
        phrase.processed.AddNote(note);
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(phrase.processed.CountNotes(), 3);
    for (const PhraseNote& note : phrase.processed.notes)
        EXPECT_EQ(note.octaveoffset, 0);

    // None leaves even chord notes alone.
    variation->SetValueAt(0, 0, 0.0f);
    Phrase none(nullptr);
    none.processed.AddNote(ChordNote(0, 0, 60));
    // Comparing raw bytes also shows a change in a field that the other checks do not read.
    const std::vector<uint8_t> chordBefore = variationtest::RawNotes(none.processed);
    ApplyToPhrase(*variation, none);
    EXPECT_EQ(variationtest::RawNotes(none.processed), chordBefore);
}

} // namespace
