/*
 * Checks a variation that spreads chords like a strummed guitar and one that shifts steps of a
 * grid for swing. Strumming delays the notes of a chord one after another and adds the delay to
 * the start and to the start offset, so that start minus offset still gives the nominal place.
 * Swing uses that place to decide which notes move. The tests read notes back in container order
 * or in the order they sound, since strumming changes starts without reordering the container.
 */
#include "VariationTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

namespace {

using variationtest::ApplyToPhrase;
using variationtest::ApplyToRange;
using variationtest::Made;
using variationtest::Pitches;
using variationtest::Rendered;
using variationtest::Starts;

// (start, start shift, pitch, level) of every note, in container order.
using Strummed = std::vector<std::tuple<int32, int32, int32, int32>>;

// The notes are not sorted here, because tests that check a note's place in the container need the
// stored order.
Strummed Notes(const Phrase& phrase) {
    Strummed notes;
    for (const PhraseNote& note : phrase.processed.notes)
        notes.emplace_back(note.startbeat, note.startoffset, note.pitch, note.level);
    return notes;
}

// The same, in the order the notes sound.
Strummed InStrikeOrder(const Phrase& phrase) {
    // The tuple begins with the start, so sorting gives the order in time. On equal starts the
    // shift decides, which keeps the strum order where several starts are held at the same tick.
    Strummed notes = Notes(phrase);
    std::stable_sort(notes.begin(), notes.end());
    return notes;
}

void AddChord(Phrase& phrase, int32 start, int32 level = 100) {
    // Entered highest first: the strum order comes from the pitches, not the container.
    for (const int32 pitch : {55, 52, 48})
        phrase.processed.AddNote(Rendered(start, 100, pitch, level));
}

// A strumming value of 50 puts 32 ticks between neighbouring strings. Direction 0 strikes the
// lowest pitch first and direction 1 the highest, so 52 in the middle gets 32 either way and the
// outer notes trade 0 and 64.
TEST(StrummingTest, SpreadsChordsInStrokeOrder) {
    struct Row {
        float direction;
        Strummed expected;
    };
    const Row rows[] = {
        {0, {{0, 0, 48, 100}, {32, 32, 52, 100}, {64, 64, 55, 100}}},
        {1, {{0, 0, 55, 100}, {32, 32, 52, 100}, {64, 64, 48, 100}}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupGuitarStrumming);
        variation->SetValueByKey("direction", row.direction);
        variation->SetValueByKey("strumming", 50.0f);
        Phrase phrase(nullptr);
        AddChord(phrase, 0);
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(InStrikeOrder(phrase), row.expected) << "direction " << row.direction;
    }
}

// At 100 the delay is 64 ticks, so the chord sounds at 0, 64 and 128, with the single note at 40
// in between. Code that walks the container after strumming therefore can't rely on rising starts.
TEST(StrummingTest, StrummedNotesKeepTheirPlaceInTheContainer) {
    auto variation = Made(SetupGuitarStrumming);
    variation->SetValueByKey("strumming", 100.0f);
    Phrase phrase(nullptr);
    AddChord(phrase, 0);
    phrase.processed.AddNote(Rendered(40, 100, 72));
    ApplyToPhrase(*variation, phrase);
    // The highest chord note now starts after the single note, and stays before it.
    EXPECT_EQ(Notes(phrase),
              (Strummed{{128, 128, 55, 100}, {64, 64, 52, 100}, {0, 0, 48, 100}, {40, 0, 72, 100}}));
}

// A chord at the end of the tick range, anticipated from beyond it: the strum holds every start there.
TEST(StrummingTest, ChordsAtTheEndOfTheTickRangeStayInIt) {
    // With 64 ticks per string the second and third note would start at INT32_MAX + 54 and
    // INT32_MAX + 118, so they are held at INT32_MAX. The offsets still take the full delay: -100
    // + 64 = -36 and -100 + 128 = 28.
    auto variation = Made(SetupGuitarStrumming);
    variation->SetValueByKey("strumming", 100.0f);
    Phrase phrase(nullptr);
    AddChord(phrase, INT32_MAX - 10);
    for (PhraseNote& note : phrase.processed.notes)
        note.startoffset = -100;
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(
        InStrikeOrder(phrase),
        (Strummed{{INT32_MAX - 10, -100, 48, 100}, {INT32_MAX, -36, 52, 100}, {INT32_MAX, 28, 55, 100}}));
}

// Without any value set the variation must be neutral, down to the levels and the order of the
// notes.
TEST(StrummingTest, InitialValuesChangeNothing) {
    auto variation = Made(SetupGuitarStrumming);
    Phrase phrase(nullptr);
    AddChord(phrase, 0);
    const Strummed before = Notes(phrase);
    ApplyToPhrase(*variation, phrase);
    EXPECT_EQ(Notes(phrase), before);
}

// The first note struck takes firstvelo, and deltavelo is added from string to string: 100, 90,
// 80. With firstvelo 0 the chord's own level is the base, so 120 and a delta of 30 give 120, then
// 150 and 180, both held to 127. A negative level such as -3 can't serve as a base, and the stroke
// begins at 80.
TEST(StrummingTest, VelocitiesRiseOrFallFromStringToString) {
    struct Row {
        float first;
        float delta;
        int32 level;
        std::vector<int32> expected;
    };
    const Row rows[] = {
        {100, -10, 100, {100, 90, 80}},
        {0, 10, -3, {80, 90, 100}},
        {0, 30, 120, {120, 127, 127}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupGuitarStrumming);
        variation->SetValueByKey("strumming", 100.0f);
        variation->SetValueByKey("firstvelo", row.first);
        variation->SetValueByKey("deltavelo", row.delta);
        Phrase phrase(nullptr);
        AddChord(phrase, 0, row.level);
        ApplyToPhrase(*variation, phrase);
        std::vector<int32> levels, starts;
        // Strike order is needed here: the container holds the highest note first and would list
        // the levels backwards.
        for (const auto& [start, shift, pitch, level] : InStrikeOrder(phrase)) {
            starts.push_back(start);
            levels.push_back(level);
        }
        EXPECT_EQ(levels, row.expected) << row.first << " " << row.delta;
        EXPECT_EQ(starts, (std::vector<int32>{0, 64, 128}));
    }
}

// Chords 128 ticks apart alternate: low note first, high note first, low note first. The chord at
// 1024 comes 768 ticks after the one before and begins again with the low note, where plain
// alternation would give 55.
TEST(StrummingTest, AutomaticAlternatesShortChordsAndRestartsDown) {
    auto variation = Made(SetupGuitarStrumming);
    variation->SetValueByKey("direction", 4.0f);
    variation->SetValueByKey("strumming", 10.0f);
    Phrase phrase(nullptr);
    for (const int32 start : {0, 128, 256, 1024})
        AddChord(phrase, start);
    ApplyToPhrase(*variation, phrase);
    // Delay 6: the first pitch of each chord is the one struck first.
    std::vector<int32> firstStruck;
    for (const PhraseNote& note : phrase.processed.notes) {
        // The notes come in with offset 0, so after the strum only the first struck note of a
        // chord still has it. The loop runs in container order, which lists the chords as they
        // were added.
        if (note.startoffset == 0)
            firstStruck.push_back(note.pitch);
    }
    EXPECT_EQ(firstStruck, (std::vector<int32>{48, 55, 48, 48}));
}

// A note alone at its start is not delayed. It takes its level from restvelo, 50 in place of -1,
// and its velocity goes from 0.5 to 1, so the new level is not scaled by the old value.
TEST(StrummingTest, SingleNotesStayAndTakeTheUnstrumVelocity) {
    auto variation = Made(SetupGuitarStrumming);
    variation->SetValueByKey("strumming", 50.0f);
    variation->SetValueByKey("restvelo", 50.0f);
    Phrase phrase(nullptr);
    AddChord(phrase, 0);
    PhraseNote single = Rendered(512, 100, 60, -1);
    single.velocity = 0.5f;
    phrase.processed.AddNote(single);
    ApplyToPhrase(*variation, phrase);
    ASSERT_EQ(phrase.processed.CountNotes(), 4);
    const PhraseNote& kept = phrase.processed.NoteAt(3);
    EXPECT_EQ(kept.startbeat, 512);
    EXPECT_EQ(kept.level, 50);
    EXPECT_FLOAT_EQ(kept.velocity, 1.0f);
    // Chord notes keep their own level.
    EXPECT_EQ(phrase.processed.NoteAt(0).level, 100);
}

// Notes 0 to 127 start at 64 times their pitch. Notes 128 and 129 fall outside the group and stay
// at 0 with pitches 0 and 1. A length of 100000 outlasts the latest start, 127 * 64 = 8128, so
// they overlap the strummed notes of the same pitch, and one of each pair goes. For pitch 1 that
// is the strummed note at 64.
TEST(StrummingTest, ChordsLargerThanAGroupStrumTheirFirstNotes) {
    auto variation = Made(SetupGuitarStrumming);
    variation->SetValueByKey("strumming", 100.0f);
    Phrase phrase(nullptr);
    for (int32 k = 0; k < 130; ++k)
        phrase.processed.AddNote(Rendered(0, 100000, k % 128, 100));
    ApplyToPhrase(*variation, phrase);
    // The first 128 are strummed; of each equal pitch that then overlaps, the later-starting note goes.
    ASSERT_EQ(phrase.processed.CountNotes(), 128);
    for (int32 i = 0; i < phrase.processed.CountNotes(); ++i) {
        const PhraseNote& note = phrase.processed.NoteAt(i);
        EXPECT_EQ(note.startbeat, note.pitch < 2 ? 0 : note.pitch * 64) << i;
    }
    // Both notes of pitch 0 start at tick 0, and the earlier entry goes. Pitches 2 to 127 then
    // fill places 0 to 125, and the unstrummed pitch 0 follows at 126.
    EXPECT_EQ(phrase.processed.NoteAt(126).pitch, 0);
}

// An entry packs the note index into the bits from 16 up and another number below. Index 7 is in
// the second entry, so a count of 2 finds it and a count of 1 does not. 60 occurs in the low bits
// alone and must not match.
TEST(StrumGroupTest, FindsNoteIndexesInTheHighBits) {
    const uint32 entries[] = {(3u << 16) | 60u, (7u << 16) | 64u};
    EXPECT_EQ(StrumGroupHasNote(2, entries, 7), 1);
    EXPECT_EQ(StrumGroupHasNote(1, entries, 7), 0);
    EXPECT_EQ(StrumGroupHasNote(2, entries, 60), 0);
}

// The grid step is 256 ticks for division 0, 128 for 2, 64 for 4 and 512 / 3, about 171, for 1. At
// 100 every second step moves later by half a step: 128 becomes 192 and 171 becomes 256. A
// negative amount moves it earlier, so -50 takes 64 from 256 and gives 192. The steps in between
// stay.
TEST(SwingTest, DelaysTheSwungSteps) {
    struct Row {
        float division;
        float amount;
        std::vector<int32> starts;
        std::vector<int32> expected;
    };
    const Row rows[] = {
        {2, 100, {0, 128, 256, 384, 512}, {0, 192, 256, 448, 512}},
        {1, 100, {0, 171, 341}, {0, 256, 341}},
        {0, -50, {0, 256, 512, 768}, {0, 192, 512, 704}},
        {0, 100, {256}, {384}},
        {4, 100, {64, 192}, {96, 224}},
    };
    for (const Row& row : rows) {
        auto variation = Made(SetupSwing);
        variation->SetValueByKey("division", row.division);
        variation->SetValueByKey("swing", row.amount);
        Phrase phrase(nullptr);
        // The pitch rises with the number of notes already added, so no two notes share a pitch
        // and none can be dropped as a double.
        for (const int32 start : row.starts)
            phrase.processed.AddNote(Rendered(start, 10, 60 + int32(phrase.processed.CountNotes())));
        ApplyToPhrase(*variation, phrase);
        EXPECT_EQ(Starts(phrase), row.expected) << row.division << " " << row.amount;
    }
}

TEST(SwingTest, ZeroMovesNothingButTheContainerIsTidiedAndStrummedNotesKeepTheirGridPlace) {
    // The first part runs with the initial values, so any change in the container comes from the
    // tidying and not from swing.
    auto variation = Made(SetupSwing);
    Phrase phrase(nullptr);
    phrase.processed.AddNote(Rendered(0, 300, 60));
    phrase.processed.AddNote(Rendered(0, 300, 60));
    phrase.processed.AddNote(Rendered(128, 100, 62));
    ApplyToPhrase(*variation, phrase);
    // The doubled note goes even though no note moved.
    EXPECT_EQ(Starts(phrase), (std::vector<int32>{0, 128}));
    EXPECT_EQ(Pitches(phrase), (std::vector<int32>{60, 62}));

    // A note strummed off the 1/8 step still swings by its nominal place.
    variation->SetValueByKey("division", 2.0f);
    variation->SetValueByKey("swing", 100.0f);
    Phrase strummed(nullptr);
    strummed.start = 1024;
    // Start minus offset is 138 - 10 = 128, a swung step, so the note moves by 64 to 202. The
    // offset stays 10, which takes the nominal place along to 192.
    PhraseNote note = Rendered(138, 100, 60);
    note.startoffset = 10;
    strummed.processed.AddNote(note);
    ApplyToRange(*variation, {&strummed});
    EXPECT_EQ(Starts(strummed), std::vector<int32>{202});
    EXPECT_EQ(strummed.processed.NoteAt(0).startoffset, 10);
}

} // namespace
