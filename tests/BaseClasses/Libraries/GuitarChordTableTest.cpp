#include "BaseClasses/Libraries/GuitarChordTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseClasses/Harmony/Chord.h"

namespace {

const std::vector<GuitarChordTable::Entry> kEntries = {
    {"A", {-1, 0, 2, 2, 2, 0}},      {"Bm", {-1, 2, 4, 4, 3, 2}}, {"C", {-1, 3, 2, 0, 1, 0}},
    {"N", {-1, -1, -1, -1, -1, -1}}, {"D", {-1, -1, 0, 2, 3, 2}}, {"E", {0, 2, 2, 1, 0, 0}},
    {"C", {8, 10, 10, 9, 8, 8}}};

TEST(GuitarChordTableTest, PlainAndScrambledFilesGiveTheShapes) {
    for (bool scrambled : {false, true}) {
        GuitarChordTable table;
        const std::vector<uint8> image = GuitarChordTable::Format(kEntries, scrambled);
        ASSERT_TRUE(table.SetBytes(image.data(), image.size()));
        ASSERT_EQ(table.CountChords(), 7);
        Chord chord;
        ASSERT_EQ(table.FindChord("E", chord), 0);
        EXPECT_EQ(chord.kind, Chord::kGuitarChord);
        ASSERT_EQ(chord.notecount, 6);
        EXPECT_EQ(chord.notes[0], 40);
        EXPECT_EQ(chord.notes[5], 64);
        EXPECT_STREQ(chord.shortname, "E");
        ASSERT_EQ(table.FindChord("C", chord), 0); // the first of two entries
        EXPECT_EQ(chord.notes[0], 48);
        ASSERT_EQ(table.FindChord("N", chord), 0);
        EXPECT_EQ(chord.notecount, 0);
        EXPECT_EQ(table.FindChord("X", chord), -1);
        EXPECT_EQ(table.ChordAt(6, chord), 0);
        EXPECT_EQ(chord.notes[0], 48);
        EXPECT_EQ(table.ChordAt(7, chord), -1);
    }
}

// A symbol is sought from the start of its letter's section to the end of the table. The sections are
// found in letter order, each from where the one before began, so in a table not sorted by letter an
// entry before its section is passed over, and a letter with no section leaves every later letter none.
TEST(GuitarChordTableTest, ASymbolIsSoughtFromItsLettersSection) {
    const std::vector<GuitarChordTable::Entry> unsorted = {
        {"Cm", {-1, -1, 10, 12, 13, 11}}, {"A", {-1, 0, 2, 2, 2, 0}},  {"B", {-1, 2, 4, 4, 4, 2}},
        {"Cm", {8, 10, 10, 8, 8, 8}},     {"Hm", {-1, 2, 4, 4, 3, 2}}, {"Cm", {-1, -1, -1, -1, 4, 3}},
        {"Em", {0, 2, 2, 0, 0, 0}}};
    GuitarChordTable table;
    const std::vector<uint8> image = GuitarChordTable::Format(unsorted, false);
    ASSERT_TRUE(table.SetBytes(image.data(), image.size()));
    struct Case {
        const char* symbol;
        int32 result;
        int16 lowest;
    };
    const Case kCases[] = {
        {"Cm", 0, 48},                              // the first in the C section, not the table's first
        {"A", 0, 45},  {"B", 0, 47}, {"Hm", 0, 47}, // not a section letter: from the first entry
        {"Em", -1, 0},                              // no D section, so no E section either
    };
    for (const Case& c : kCases) {
        Chord chord;
        ASSERT_EQ(table.FindChord(c.symbol, chord), c.result) << c.symbol;
        if (c.result == 0) {
            EXPECT_EQ(chord.notes[0], c.lowest) << c.symbol;
        }
    }
}

TEST(GuitarChordTableTest, DamagedFilesKeepTheEntriesBeforeTheDamage) {
    std::vector<uint8> cut = GuitarChordTable::Format(kEntries, false);
    cut.resize(cut.size() - 2);
    GuitarChordTable table;
    ASSERT_TRUE(table.SetBytes(cut.data(), cut.size()));
    EXPECT_EQ(table.CountChords(), 6);

    std::vector<uint8> longSymbol = GuitarChordTable::Format({kEntries[0]}, false);
    longSymbol.insert(longSymbol.end(), 128, 'D');
    longSymbol.push_back(0);
    longSymbol.insert(longSymbol.end(), 6, 0);
    ASSERT_TRUE(table.SetBytes(longSymbol.data(), longSymbol.size()));
    EXPECT_EQ(table.CountChords(), 1);

    GuitarChordTable missing("/nonexistent/GuitarChords.qvDAT");
    EXPECT_EQ(missing.CountChords(), 0);
    Chord chord;
    EXPECT_EQ(missing.Lookup("A", chord), -1);
}

} // namespace

namespace {

// The shipped table: every root in both spellings and the common types, open shapes where they exist.
TEST(GuitarChordTableTest, ShippedTableHoldsTheCommonShapes) {
    GuitarChordTable table(std::string(VELLATONE_TEST_DATA "/../../data/DB/GuitarChords.qvDAT").c_str());
    ASSERT_EQ(table.CountChords(), 17 * 16);
    const struct {
        const char* symbol;
        std::vector<int16> pitches;
    } cases[] = {{"C", {48, 52, 55, 60, 64}},
                 {"Am", {45, 52, 57, 60, 64}},
                 {"E", {40, 47, 52, 56, 59, 64}},
                 {"G", {43, 47, 50, 55, 59, 67}}};
    for (const auto& c : cases) {
        Chord chord;
        ASSERT_EQ(table.FindChord(c.symbol, chord), 0) << c.symbol;
        ASSERT_EQ(chord.notecount, int32(c.pitches.size())) << c.symbol;
        for (size_t i = 0; i < c.pitches.size(); ++i)
            EXPECT_EQ(chord.notes[i], c.pitches[i]) << c.symbol;
    }
    Chord flat;
    Chord sharp;
    ASSERT_EQ(table.FindChord("Bbm7", flat), 0);
    ASSERT_EQ(table.FindChord("A#m7", sharp), 0);
    EXPECT_EQ(flat.notes[0], sharp.notes[0]);
    char previous = 'A';
    for (const auto& entry : table.Entries()) {
        EXPECT_GE(entry.symbol[0], previous);
        previous = entry.symbol[0];
    }
}

} // namespace
