/*
 * Runs the chord-note swap and permute, horizontal and vertical mirror, and rotate variations on
 * small hand-made phrases and checks the notes they leave behind. The tests fill the processed
 * notes directly, pass the phrase through ApplyToPhrase, then read indexes, starts, lengths or
 * pitches back in stored order. Where the chord in force matters, a ChordContext supplies the code
 * and value tables, and it has to outlive the call because the tables hold addresses. Expected
 * values come from initial parameters unless a test calls SetValueAt first.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using variationtest::ApplyToPhrase;
using variationtest::Lengths;
using variationtest::Made;
using variationtest::Rendered;
using variationtest::Starts;

// Position in the chord is what these tests vary, so pitch stays at 60. An index of -1 together
// with kCountFromTop names the chord's top note.
PhraseNote ChordNote(int32 start, int32 index, uint32 extra = 0) {
    PhraseNote note = Rendered(start, 256, 60);
    note.noteflags = PhraseNote::kChordNote | extra;
    note.noteindex = int8(index);
    return note;
}

std::vector<int32> Indexes(const Phrase& phrase) {
    std::vector<int32> indexes;
    for (const PhraseNote& note : phrase.processed.notes)
        indexes.push_back(note.noteindex);
    return indexes;
}

// A context table holding only a chord list.
struct ChordContext {
    // The list and the value table hold addresses of this object's own members, so a copy would
    // still refer to the chord and list of the object it was copied from.
    explicit ChordContext(const char* text) : chord(Chord::ChordFromText(text)) {
        chord.start = 0;
        list.AddItem(&chord);
        values[0] = int64(reinterpret_cast<intptr_t>(&list));
    }
    Chord chord;
    CxList list;
    // The trailing zero code ends the table.
    uint32 codes[2] = {kContextChordList, 0};
    int64 values[2] = {};
};

TEST(SwapChordNotesTest, SwapsTheChosenPositionsAndLeavesOtherKindsAlone) {
    auto variation = Made(SetupSwapChordNotes);
    Phrase phrase(nullptr);
    for (int32 index = 0; index < 3; ++index)
        phrase.processed.AddNote(ChordNote(0, index));
    // This note shares index 0 with a chord note that does get swapped, so a swap that ignored the
    // note kind would turn it into 1.
    PhraseNote scaleNote = Rendered(256, 256, 62);
    scaleNote.noteflags = PhraseNote::kScaleNote;
    scaleNote.noteindex = 0;
    phrase.processed.AddNote(scaleNote);
    phrase.processed.AddNote(Rendered(512, 256, 0));
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(Indexes(phrase), (std::vector<int32>{1, 0, 2, 0, 0}));
}

// C7 has four notes, so its last one can be written as index 3 or as -1 counted from the top. Both
// forms become 0, and the first note becomes -1 with the flag set. The flag has to change along
// with the index, or the number would be read from the wrong end.
TEST(SwapChordNotesTest, FirstLastCountsTheLastFromTheTopOfTheChordInForce) {
    StandardHarmonyLibraries libraries;
    ChordContext context("C7");
    ASSERT_EQ(context.chord.UsedNoteCount(), 4);
    auto variation = Made(SetupSwapChordNotes);
    variation->SetValueAt(0, 0, 2.0f);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(ChordNote(0, 0));
    phrase.processed.AddNote(ChordNote(0, 3));
    phrase.processed.AddNote(ChordNote(0, -1, PhraseNote::kCountFromTop));
    ApplyToPhrase(*variation, phrase, context.codes, context.values);
    EXPECT_EQ(Indexes(phrase), (std::vector<int32>{-1, 0, 0}));
    EXPECT_NE(phrase.processed.notes[0].noteflags & PhraseNote::kCountFromTop, 0u);
    EXPECT_EQ(phrase.processed.notes[2].noteflags & PhraseNote::kCountFromTop, 0u);
}

TEST(PermuteChordNotesTest, AlwaysChangesSomethingAndRepeats) {
    StandardHarmonyLibraries libraries;
    ChordContext single("C5");
    for (const bool withContext : {false, true}) {
        for (uint32 seed = 1; seed <= 20; ++seed) {
            auto variation = Made(SetupPermuteChordNotes);
            variation->definitions[0].random.seed = seed;
            std::vector<int32> first;
            // Both runs share one variation but start from a fresh phrase, so equal results show
            // that the outcome follows the seed and not what an earlier run left in the variation.
            for (int32 run = 0; run < 2; ++run) {
                Phrase phrase(nullptr);
                phrase.processed.AddNote(ChordNote(0, 0));
                phrase.processed.AddNote(ChordNote(0, 1));
                phrase.processed.AddNote(ChordNote(0, -1, PhraseNote::kCountFromTop));
                if (withContext)
                    ApplyToPhrase(*variation, phrase, single.codes, single.values);
                else
                    ApplyToPhrase(*variation, phrase);
                const std::vector<int32> indexes = Indexes(phrase);
                // With the third index fixed at -1, a difference here means at least one of the
                // first two notes changed.
                EXPECT_NE(indexes, (std::vector<int32>{0, 1, -1})) << seed;
                // Notes counted from the top are never permuted.
                EXPECT_EQ(indexes[2], -1);
                if (run == 0)
                    first = indexes;
                EXPECT_EQ(indexes, first) << seed;
            }
        }
    }
}

TEST(MirrorHorizontallyTest, PlaysThePhraseBackwardsOrKeepsTheStartTimes) {
    for (const bool preserve : {false, true}) {
        auto variation = Made(SetupMirrorHorizontally);
        variation->SetValueAt(0, 0, preserve ? 1.0f : 0.0f);
        Phrase phrase(nullptr);
        // The mirror needs the length as its axis: a new start is length - start - note length.
        phrase.processed.length = 1024;
        phrase.processed.AddNote(Rendered(0, 256, 60));
        phrase.processed.AddNote(Rendered(512, 128, 64));
        ApplyToPhrase(*variation, phrase);
        if (preserve) {
            // The starts stay at 0 and 512 while the lengths trade places.
            EXPECT_EQ(Starts(phrase), (std::vector<int32>{0, 512}));
            EXPECT_EQ(Lengths(phrase), (std::vector<int32>{128, 256}));
        } else {
            // The first note moves to 1024 - 0 - 256 = 768 and the second to 1024 - 512 - 128 =
            // 384. The later note now comes first in the stored order, so its length leads the
            // list below.
            EXPECT_EQ(Starts(phrase), (std::vector<int32>{384, 768}));
            EXPECT_EQ(Lengths(phrase), (std::vector<int32>{128, 256}));
        }
    }
    // The middle note of an odd count is mirrored as well.
    auto variation = Made(SetupMirrorHorizontally);
    Phrase phrase(nullptr);
    phrase.processed.length = 1024;
    for (const int32 start : {0, 256, 512})
        phrase.processed.AddNote(Rendered(start, 128, 60 + start / 64));
    ApplyToPhrase(*variation, phrase);
    // The middle note goes from 256 to 1024 - 256 - 128 = 640. Pitches rise with the start
    // beforehand, so their reversal shows that the notes themselves moved.
    EXPECT_EQ(Starts(phrase), (std::vector<int32>{384, 640, 896}));
    EXPECT_EQ(variationtest::Pitches(phrase), (std::vector<int32>{68, 64, 60}));
}

// An index becomes lowest + highest - index within its kind: 60 and 67 trade places, as do 2 and
// 3. A single range of 2 to 67 over both kinds would send 60 to 9 instead. The chord note counted
// from the top ends as index 0, and semitone offsets change sign.
TEST(MirrorVerticallyTest, InvertsEachKindAroundItsOwnRange) {
    auto variation = Made(SetupMirrorVertically);
    Phrase phrase(nullptr);
    for (const int32 pitch : {60, 67}) {
        PhraseNote note = Rendered(0, 256, pitch);
        note.noteflags = PhraseNote::kAbsolute;
        note.noteindex = int8(pitch);
        note.octaveoffset = 1;
        note.noteoffsetsemi = 2;
        phrase.processed.AddNote(note);
    }
    for (const int32 octave : {0, 1}) {
        PhraseNote note = Rendered(256, 256, 62);
        note.noteflags = PhraseNote::kScaleNote;
        note.noteindex = int8(2 + octave);
        note.octaveoffset = int8(octave);
        phrase.processed.AddNote(note);
    }
    phrase.processed.AddNote(ChordNote(512, -1, PhraseNote::kCountFromTop));
    ApplyToPhrase(*variation, phrase);
    const PhraseNoteArray& notes = phrase.processed.notes;
    EXPECT_EQ(Indexes(phrase), (std::vector<int32>{67, 60, 3, 2, 0}));
    // Absolute notes keep their octave offsets; relative notes mirror them over all notes (0..1).
    EXPECT_EQ(notes[0].octaveoffset, 1);
    EXPECT_EQ(notes[2].octaveoffset, 1);
    EXPECT_EQ(notes[3].octaveoffset, 0);
    EXPECT_EQ(notes[4].octaveoffset, 1);
    EXPECT_EQ(notes[0].noteoffsetsemi, -2);
}

// A quarter of 1024 is 256, so a start of 900 reaches 1156 and wraps to 132. The grid applies to
// the shift and not to the resulting start, as 132 is no multiple of 64. In the truncating row,
// 896 + 256 passes the end by 128, which is cut from the note.
TEST(RotateNotesTest, WrapsStartsAroundTheSourceLength) {
    struct Row {
        float percent;
        bool truncate;
        int32 start;
        int32 length;
        int32 expectedStart;
        int32 expectedLength;
    };
    const Row rows[] = {
        {25, false, 900, 64, 132, 64},
        {100, false, 900, 64, 900, 64},
        // 1% of 1024 rounds to 0 on the sixteenth grid.
        {1, false, 900, 64, 900, 64},
        // Truncation cuts at the source length even without a move.
        {0, true, 896, 256, 896, 128},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupRotateNotes);
        variation->SetValueAt(0, 0, row.percent);
        variation->SetValueAt(1, 0, row.truncate ? 1.0f : 0.0f);
        Phrase phrase(nullptr);
        // Both lengths are 1024, so the expected values hold whichever of them the wrap uses.
        phrase.length = 1024;
        phrase.processed.length = 1024;
        phrase.processed.AddNote(Rendered(row.start, row.length, 60));
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Starts(phrase), std::vector<int32>{row.expectedStart}) << row.percent;
        EXPECT_EQ(Lengths(phrase), std::vector<int32>{row.expectedLength}) << row.percent;
    }
}

} // namespace
