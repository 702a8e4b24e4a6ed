/*
 * Checks the variations that change the length, choice, pitch or range of notes: staccato and
 * legato, making monophonic, transposing and limiting to a range. A test makes a variation from
 * its setup function, sets parameters by index, fills a phrase's processed container, applies the
 * variation and compares what is left. ApplyToPhrase works on one phrase by itself, while
 * ApplyToRange treats phrases as parts of a track, and several variations behave differently
 * between the two. Times are in ticks, 1024 to a whole note.
 */
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using variationtest::ApplyToPhrase;
using variationtest::ApplyToRange;
using variationtest::Lengths;
using variationtest::Made;
using variationtest::Pitches;
using variationtest::Rendered;

// The amount blends the length toward 64 ticks: at -50 a length of 256 covers half of the 192
// ticks between them and becomes 160. A note shorter than 64 is lengthened instead, so 32 becomes
// 64 at -100, and an amount of 0 keeps the length.
TEST(StaccatoLegatoTest, StaccatoMovesLengthsTowardASixteenth) {
    struct Row {
        float amount;
        int32 length;
        int32 expected;
    };
    const Row rows[] = {{-100, 256, 64}, {-50, 256, 160}, {-100, 32, 64}, {0, 256, 256}};
    for (const Row& row : rows) {
        // A new variation and phrase for each row, so that no value or note carries over from the
        // row before.
        auto variation = Made(SetupStaccatoLegato);
        variation->SetValueAt(0, 0, row.amount);
        Phrase phrase(nullptr);
        phrase.processed.length = 1024;
        phrase.processed.AddNote(Rendered(0, row.length, 60));
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Lengths(phrase), std::vector<int32>{row.expected}) << row.amount << " " << row.length;
    }
}

// A full amount stretches a note to the next later start, not to the next note in the container:
// both notes at 0 reach 512, although the second shares the first one's start. The last note ends
// at the container's length, 1024 - 512 = 512.
TEST(StaccatoLegatoTest, LegatoReachesTheNextEventOrTheContainerEnd) {
    auto variation = Made(SetupStaccatoLegato);
    variation->SetValueAt(0, 0, 100.0f);
    Phrase phrase(nullptr);
    phrase.processed.length = 1024;
    phrase.processed.AddNote(Rendered(0, 100, 60));
    phrase.processed.AddNote(Rendered(0, 300, 64));
    phrase.processed.AddNote(Rendered(512, 100, 67));
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(Lengths(phrase), (std::vector<int32>{512, 512, 512}));

    // Half-way legato goes half the distance.
    variation->SetValueAt(0, 0, 50.0f);
    // The first note has 500 ticks to the next start, so 100 grows by half of 400 to 300. The
    // second has 1024 - 500 = 524 ticks to the container's end, so 100 grows by half of 424 to
    // 312.
    Phrase half(nullptr);
    half.processed.length = 1024;
    half.processed.AddNote(Rendered(0, 100, 60));
    half.processed.AddNote(Rendered(500, 100, 60));
    ApplyToPhrase(*variation, half);
    EXPECT_EQ(Lengths(half), (std::vector<int32>{300, 312}));
}

// Over a range the limit comes from the track. The three chord notes start at 0, 10 and 20 but all
// end at 256, where the next onset lies, hence 256, 246 and 236. The note at 256 runs to 512,
// where the next phrase begins with a note, hence 256 again.
TEST(StaccatoLegatoTest, TrackLegatoCutsAtTheNextOnsetOfTheTrack) {
    auto variation = Made(SetupStaccatoLegato);
    variation->SetValueAt(0, 0, 100.0f);
    Phrase chord(nullptr);
    // A range test sets the phrase's own length, where the single-phrase tests above set the
    // length of the processed container.
    chord.length = 1024;
    for (int32 k = 0; k < 3; ++k) {
        // The start and its offset are the same, so start minus offset is 0 for all three notes,
        // which is what makes them one onset.
        PhraseNote note = Rendered(10 * k, 400, 60 + 4 * k);
        // A strummed chord: one onset.
        note.startoffset = 10 * k;
        chord.processed.AddNote(note);
    }
    chord.processed.AddNote(Rendered(256, 100, 72));
    // The next phrase of the track bounds the last note.
    Phrase next(nullptr);
    next.start = 512;
    next.length = 512;
    next.processed.AddNote(Rendered(0, 100, 48));
    ApplyToRange(*variation, {&chord, &next});
    EXPECT_EQ(Lengths(chord), (std::vector<int32>{256, 246, 236, 256}));
    // The last phrase has nothing after it: its source length bounds it.
    EXPECT_EQ(Lengths(next), std::vector<int32>{512});
}

// Of the notes that start together one is kept, then cut where the next kept note begins: 67 stays
// at 0 and goes from 512 to 256 ticks. The last note has no successor in a single phrase and keeps
// its 512.
TEST(MakeMonophonicTest, KeepsOneNotePerOnsetAndStopsAtTheNextPhrase) {
    auto variation = Made(SetupMakeMonophonic);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(Rendered(0, 512, 60));
    phrase.processed.AddNote(Rendered(0, 512, 67));
    phrase.processed.AddNote(Rendered(256, 512, 64));
    ApplyToPhrase(*variation, phrase);
    // Use Highest by default; the kept note ends where the next one begins.
    EXPECT_EQ(Pitches(phrase), (std::vector<int32>{67, 64}));
    EXPECT_EQ(Lengths(phrase), (std::vector<int32>{256, 512}));

    // Value 0 picks the lowest note, so 60 stays at the first onset and ends at the next one, 200.
    variation->SetValueAt(0, 0, 0.0f);
    Phrase first(nullptr);
    first.length = 1024;
    first.processed.AddNote(Rendered(0, 300, 60));
    first.processed.AddNote(Rendered(0, 300, 67));
    first.processed.AddNote(Rendered(200, 300, 64));
    // The second phrase begins at 256, so the note at 200 keeps only 256 - 200 = 56 of its 300
    // ticks, although the first phrase itself is 1024 long.
    Phrase second(nullptr);
    second.start = 256;
    second.processed.AddNote(Rendered(0, 100, 50));
    ApplyToRange(*variation, {&first, &second});
    // Lowest kept; the phrase stops where the next phrase of the track begins.
    EXPECT_EQ(Pitches(first), (std::vector<int32>{60, 64}));
    EXPECT_EQ(Lengths(first), (std::vector<int32>{200, 56}));
}

// Value 2 picks at random among the four pitches of an onset. The random sequence has to begin
// again with each application, or a second run of the same variation would give other notes for
// the same input.
TEST(MakeMonophonicTest, RandomChoiceRepeatsUntilReseeded) {
    auto variation = Made(SetupMakeMonophonic);
    variation->SetValueAt(0, 0, 2.0f);
    // Both runs share the one variation, captured by reference, but build the phrase anew, since
    // applying the variation removes notes from it.
    auto run = [&]() {
        Phrase phrase(nullptr);
        for (int32 onset = 0; onset < 8; ++onset) {
            for (int32 k = 0; k < 4; ++k)
                phrase.processed.AddNote(Rendered(onset * 256, 256, 60 + k));
        }
        ApplyToPhrase(*variation, phrase);
        return Pitches(phrase);
    };
    const std::vector<int32> once = run();
    ASSERT_EQ(once.size(), 8u);
    EXPECT_EQ(run(), once);
}

// Semitones and octaves add up to one shift: -3 semitones and 1 octave give -3 + 12 = 9. A
// fraction does not vanish, since -0.5 gives -1 and not 0. The sum is stored in
// variationtranspose.
TEST(TransposeTest, PhraseModeSetsTheRenderingShift) {
    struct Row {
        float semitones;
        float octaves;
        int32 expected;
    };
    const Row rows[] = {{-3, 1, 9}, {-0.5f, 0, -1}, {12, 0, 12}, {0, -1, -12}, {0, 0, 0}};
    for (const Row& row : rows) {
        auto variation = Made(SetupTranspose);
        variation->SetValueAt(0, 0, row.semitones);
        variation->SetValueAt(1, 0, row.octaves);
        Phrase phrase(nullptr);
        // A shift left by an earlier run is replaced, also by 0.
        phrase.variationtranspose = 5;
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(phrase.variationtranspose, row.expected) << row.semitones << " " << row.octaves;
    }
}

// The phrase is rendered before and after the variation, since the shift shows in the pitches once
// the notes are rendered again. The first result is the yardstick: with octaves at -1 both pitches
// must lie 12 below it. The notes must also remain a chord note and a scale note instead of
// turning into fixed pitches.
TEST(TransposeTest, OctavesKeepNoteKindsAndRenderAnOctaveAway) {
    StandardHarmonyLibraries libraries;
    const Chord chord = Chord::ChordFromText("C");
    const Scale scale("Major", 0, nullptr);
    for (const float octaves : {1.0f, -1.0f}) {
        Phrase phrase(nullptr);
        phrase.SetLength(1024);
        PhraseNote chordNote(0, 256, 60, 100);
        chordNote.noteflags = PhraseNote::kChordNote;
        chordNote.noteindex = 1;
        PhraseNote scaleNote(256, 256, 60, 100);
        scaleNote.noteflags = PhraseNote::kScaleNote;
        scaleNote.noteindex = 3;
        phrase.processed.AddNote(chordNote);
        phrase.processed.AddNote(scaleNote);
        Phrase::RenderNotes(phrase, 0, 1024, &chord, &scale, true, false, false);
        const std::vector<int32> plain = Pitches(phrase);

        auto variation = Made(SetupTranspose);
        variation->SetValueAt(1, 0, octaves);
        ApplyToPhrase(*variation, phrase);
        Phrase::RenderNotes(phrase, 0, 1024, &chord, &scale, true, false, false);
        const int32 shift = int32(octaves) * 12;
        EXPECT_EQ(Pitches(phrase), (std::vector<int32>{plain[0] + shift, plain[1] + shift}));
        // The mask narrows the comparison to the low byte, where the kind is; higher flag bits
        // play no part in this check.
        EXPECT_EQ(phrase.processed.NoteAt(0).noteflags & 0xFF, PhraseNote::kChordNote);
        EXPECT_EQ(phrase.processed.NoteAt(1).noteflags & 0xFF, PhraseNote::kScaleNote);
        EXPECT_EQ(phrase.processed.NoteAt(0).harmonyclass, PhraseNote::kChordTone);
    }
}

// Over a range the shift is written straight into the pitches, and the phrase's lowest and highest
// pitch move along. The phrase starts at 2048, where the value is 7, yet it moves by the 2 found
// at tick 0, so 60 becomes 62. 126 + 2 = 128 is above 127, so that note gets the silent pitch,
// -1000.
TEST(TransposeTest, TrackModeMovesPitchesAndRangesAndReadsTickZero) {
    auto variation = Made(SetupTranspose);
    variation->SetValueAt(0, 0, 2.0f);
    // Only the value at tick 0 counts over a track, also when the parameter follows a curve.
    variation->definitions[0].flags &= ~ParameterDefinition::kOneValue;
    variation->SetValueAt(0, 2048, 7.0f);
    Phrase phrase(nullptr);
    phrase.start = 2048;
    phrase.processed.AddNote(Rendered(0, 100, 60));
    phrase.processed.AddNote(Rendered(100, 100, PhraseNote::kSilentPitch));
    // Moved past MIDI's range a note falls silent; a silent note stays as it is.
    phrase.processed.AddNote(Rendered(200, 100, 126));
    phrase.lowestpitch = 60;
    phrase.highestpitch = 60;
    ApplyToRange(*variation, {&phrase});
    EXPECT_EQ(Pitches(phrase), (std::vector<int32>{62, -1000, -1000}));
    EXPECT_FALSE(phrase.processed.NoteAt(1).IsSounding());
    EXPECT_EQ(phrase.lowestpitch, 62);
    EXPECT_EQ(phrase.highestpitch, 62);
    // The variation itself records the shift: a flag marks the track as transposed, and the total
    // holds the semitones, 2 here.
    EXPECT_NE(variation->flags & GeneratorDescriptor::kTransposedTrack, 0u);
    EXPECT_EQ(variation->transpositionTotal, 2);

    // Back to 0: the mark goes and nothing moves.
    variation->SetValueAt(0, 0, 0.0f);
    // The same phrase goes through again with its pitches already moved. A shift of 0 does not
    // take the earlier 2 back, so a caller that wants the old pitches must start from unmoved
    // notes.
    ApplyToRange(*variation, {&phrase});
    EXPECT_EQ(Pitches(phrase), (std::vector<int32>{62, -1000, -1000}));
    EXPECT_EQ(variation->flags & GeneratorDescriptor::kTransposedTrack, 0u);
}

// Mode 1 moves a pitch by octaves until it fits, mode 0 silences it at once. With 48 to 60, 40
// becomes 52 and 75 falls two octaves to 51. With 48 to 50 no octave fits: 40 gives 52, 55 gives
// 43 or 67, and 75 gives 51 or 39, so all fall silent. A silent note is not folded back into the
// range.
TEST(LimitNoteRangeTest, FoldsOrSilencesOutOfRangePitches) {
    struct Row {
        float low;
        float high;
        float mode;
        std::vector<int32> expected;
    };
    // Pitches 40, 55, 75 and a silent note.
    const Row rows[] = {
        {48, 60, 1, {52, 55, 51, -1000}},
        {48, 50, 1, {-1000, -1000, -1000, -1000}},
        {48, 60, 0, {-1000, 55, -1000, -1000}},
        {0, 127, 1, {40, 55, 75, -1000}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupLimitNoteRange);
        variation->SetValueAt(0, 0, row.low);
        variation->SetValueAt(1, 0, row.high);
        variation->SetValueAt(2, 0, row.mode);
        Phrase phrase(nullptr);
        // The cast gives the braced list a single element type, which the range-for needs to
        // deduce it.
        for (const int32 pitch : {40, 55, 75, int32(PhraseNote::kSilentPitch)})
            phrase.processed.AddNote(Rendered(0, 100, pitch));
        ApplyToRange(*variation, {&phrase});
        EXPECT_EQ(Pitches(phrase), row.expected) << row.low << ".." << row.high << " mode " << row.mode;
        // Silenced notes stay in the container.
        EXPECT_EQ(phrase.processed.CountNotes(), 4);
    }
    // A single phrase is left alone.
    auto variation = Made(SetupLimitNoteRange);
    // 40 lies below the limit of 60 and would be changed over a range, so an unchanged pitch shows
    // that the variation did not act.
    variation->SetValueAt(0, 0, 60.0f);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(Rendered(0, 100, 40));
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(Pitches(phrase), std::vector<int32>{40});
}

} // namespace
