/*
 * Checks the progression object in memory: adding, finding and removing chords, taking over
 * another progression, and replacing chords with borrowed ones. Chords go in as copies, and
 * positions are found by adding up their lengths in ticks. The borrowing test works on a major
 * scale and counts the chords that leave it, since the choice among qualifying chords is left to
 * the draw.
 */
#include "BaseClasses/ChordProgression/ChordProgression.h"

#include "BaseClasses/Core/PhraseRandom.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class ChordProgressionTest : public ::testing::Test {
protected:
    // Starts each test from the same random state, so that a draw does not depend on which tests
    // ran before.
    void SetUp() override { ResetGlobalRandomState(); }

    // The length is set before the chord is added, because AddChord copies it and a later change
    // would not reach the progression.
    static void Add(ChordProgression& progression, const char* text, int32 length) {
        Chord chord = Chord::ChordFromText(text);
        chord.length = length;
        progression.AddChord(chord);
    }

    StandardHarmonyLibraries libraries;
};

} // namespace

TEST_F(ChordProgressionTest, ChordsAreCopiedInAndFoundByTick) {
    ChordProgression progression;
    Chord outside = Chord::ChordFromText("C");
    progression.AddChord(outside);
    outside.length = 999;
    EXPECT_EQ(progression.ChordAt(0)->length, 0);
    Add(progression, "F", 256);
    Add(progression, "G", 0);
    const struct {
        int32 tick, index;
    } kTicks[] = {{-1, -1}, {0, 0}, {511, 0}, {512, 1}, {767, 1}, {768, 2}, {1279, 2}, {1280, -1}};
    for (const auto& c : kTicks)
        EXPECT_EQ(progression.ChordIndexAt(c.tick), c.index) << c.tick;
    // Here a length of 0 adds nothing, so F's 256 is the whole total.
    EXPECT_EQ(progression.TotalLength(), 256);
    // Indices just outside the list are ignored on removal, so the count stays at 3.
    progression.RemoveChordAt(-1);
    progression.RemoveChordAt(3);
    EXPECT_EQ(progression.CountChords(), 3);
    progression.RemoveChordAt(1);
    EXPECT_STREQ(progression.ChordAt(1)->name, "Major");
    EXPECT_EQ(progression.ChordAt(2), nullptr);

    CxString text;
    EXPECT_STREQ(progression.FormatChordList(text), "C - G");
    ChordProgression empty;
    // The string still holds "C - G" from the call before, so an empty progression must clear it.
    EXPECT_STREQ(empty.FormatChordList(text), "");
    EXPECT_STREQ(empty.FormatChordLabels().Text(), "");
}

TEST_F(ChordProgressionTest, AssignKeepsTheOldLengthsWhenAsked) {
    ChordProgression source;
    source.SetName("Four");
    for (const char* text : {"C", "F", "G", "Am"})
        Add(source, text, 100);
    ChordProgression two;
    Add(two, "D", 512);
    Add(two, "E", 1024);
    // With true the chords come from the source and the lengths stay: 512 and 1024 keep their
    // places, and the last old length serves the added chords.
    two.Assign(&source, true);
    EXPECT_STREQ(two.GetName(), "Four");
    ASSERT_EQ(two.CountChords(), 4);
    const int32 kLengths[] = {512, 1024, 1024, 1024};
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(two.ChordAt(i)->length, kLengths[i]);

    ChordProgression none;
    // With no old chord to take a length from, the lengths become 0 and not the source's 100.
    none.Assign(&source, true);
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(none.ChordAt(i)->length, 0);
    none.Assign(&source, false);
    EXPECT_EQ(none.ChordAt(3)->length, 100);
    none.SetName(nullptr);
    // A null source empties the chord list but leaves the name, as does setting a null name.
    none.Assign(nullptr, false);
    EXPECT_STREQ(none.GetName(), "Four");
    EXPECT_EQ(none.CountChords(), 0);

    std::unique_ptr<ChordProgression> copy(ChordProgression::CopyFrom(&source));
    EXPECT_EQ(copy->CountChords(), 4);
    std::unique_ptr<ChordProgression> blank(ChordProgression::CopyFrom(nullptr));
    EXPECT_EQ(blank->CountChords(), 0);
}

TEST_F(ChordProgressionTest, BorrowingReplacesOnlyQualifyingChords) {
    const Scale major("Major", 0, nullptr);
    ChordProgression progression;
    for (const char* text : {"I", "IV", "V", "I"})
        Add(progression, text, 512);
    // The arguments are how many chords to replace, a mask with one bit for each of the seven
    // degrees, and the scale. A count or mask of 0 changes nothing.
    EXPECT_EQ(progression.BorrowChords(0, 0x7F, &major), 0);
    EXPECT_EQ(progression.BorrowChords(3, 0, &major), 0);
    // Degree I only: both I chords, and no other.
    EXPECT_EQ(progression.BorrowChords(3, 0x1, &major), 2);
    EXPECT_EQ(progression.ChordAt(0)->base, 0);
    // The replacement keeps root and length but has a note outside the scale, which is how a
    // borrowed chord is recognized here.
    EXPECT_FALSE(major.ContainsChordNotes(*progression.ChordAt(0)));
    EXPECT_EQ(progression.ChordAt(0)->length, 512);
    EXPECT_STREQ(progression.ChordAt(1)->name, "Major");
    EXPECT_TRUE(major.ContainsChordNotes(*progression.ChordAt(1)));

    ChordProgression four;
    for (const char* text : {"I", "IIm", "IV", "V"})
        Add(four, text, 0);
    // Every chord qualifies and one is asked for, so the test counts the chords outside the scale
    // instead of naming one.
    EXPECT_EQ(four.BorrowChords(1, 0x7F, &major), 1);
    int32 changed = 0;
    for (int32 i = 0; i < 4; ++i)
        changed += major.ContainsChordNotes(*four.ChordAt(i)) ? 0 : 1;
    EXPECT_EQ(changed, 1);
}
