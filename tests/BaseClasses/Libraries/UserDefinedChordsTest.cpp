/*
 * Checks how a set of played notes becomes a named chord. The notes are first looked up in the
 * chord library by their intervals; if a chord matches, its name is taken and nothing is added.
 * Otherwise the naming mode decides on name, root and octave, and on request a copy goes to the
 * callback given at construction. The notes may come as a 128-key array, as a list of pitches or
 * from another chord.
 */
#include "BaseClasses/Libraries/UserDefinedChords.h"
#include "BaseClasses/Harmony/NoteNames.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Fixture {
    Fixture() {
        library.Add("Major", "M", {0, 4, 7});
        library.Add("Minor", "m", {0, 3, 7});
    }
    // The callback keeps a copy of each chord in "added" and lets the original go. It captures the
    // fixture, which must therefore outlive the object returned. The library itself does not grow,
    // so an added chord is not found by later calls.
    UserDefinedChords Chords(int32 mode) {
        return UserDefinedChords(library, mode,
                                 [this](std::unique_ptr<Chord> chord) { added.push_back(*chord); });
    }
    MemoryChordLibrary library;
    std::vector<Chord> added;
};

// The note array has a fixed size, so just the used part is compared.
std::vector<int16> Intervals(const Chord& chord) {
    return std::vector<int16>(chord.notes, chord.notes + chord.UsedNoteCount());
}

TEST(UserDefinedChordsTest, KnownNotesTakeTheLibraryChord) {
    Fixture f;
    uint8 keys[128] = {};
    keys[60] = keys[64] = keys[67] = 1;
    Chord out;
    // The first flag asks for adding, the second for the octave: 60 / 12 = 5 here, and -1 when it
    // is off. The chord is known, so nothing is added in spite of the first flag.
    f.Chords(3).AddUserChord(keys, out, true, true, false);
    EXPECT_STREQ(out.name, "Major");
    EXPECT_EQ(out.octave, 5);
    f.Chords(3).AddUserChord(keys, out, true, false, false);
    EXPECT_EQ(out.octave, -1);
    EXPECT_TRUE(f.added.empty());
    // A found chord leaves the caller's pitches as they were.
    uint8 pitches[] = {62, 65, 69};
    // 62, 65 and 69 lie 0, 3 and 7 semitones above the lowest, which matches "Minor" whatever the
    // root.
    f.Chords(3).AddUserChordFromPitches(pitches, 3, out, false, false, false);
    EXPECT_STREQ(out.name, "Minor");
    EXPECT_EQ(pitches[0], 62);
}

TEST(UserDefinedChordsTest, NamingModes) {
    struct Case {
        int32 mode;
        std::vector<uint8> notes;
        const char* name;
        const char* shortName;
        std::vector<int16> intervals;
        int16 root;
        int32 octave;
    };
    char c4[kFormattedNoteNameSize];
    char e4[kFormattedNoteNameSize];
    char b4[kFormattedNoteNameSize];
    // Each note needs its own buffer, as the three names are joined in one expression. The string
    // is kept in a variable because the cases hold pointers into it.
    const std::string withOctaves = std::string(FormatNoteName(60, c4, nullptr, false)) +
                                    FormatNoteName(64, e4, nullptr, false) +
                                    FormatNoteName(71, b4, nullptr, false);
    // Modes 0 to 2 measure from the C below: 64, 65, 71 give 4, 5, 11 with root 0 and octave 60 /
    // 12 = 5. Modes 3 and 4 measure from the lowest note: the same pitches give 0, 1, 7 with root
    // 64 % 12 = 4. Two notes two octaves apart are named (+24) even in mode 3.
    const Case cases[] = {
        // Naming by intervals measures from the root: the octave is 0.
        {3, {60, 61, 62}, "(R-b2-2)", "(R-b2-2)", {0, 1, 2}, 0, 0},
        {4, {60, 61, 62}, "(+1+2)", "(+1+2)", {0, 1, 2}, 0, 0},
        {0, {60, 61, 62}, "New Chord", "new", {0, 1, 2}, 0, 5},
        {3, {48, 72}, "(+24)", "(+24)", {0, 24}, 0, 0},
        {1, {60, 64, 71}, withOctaves.c_str(), withOctaves.c_str(), {0, 4, 11}, 0, 5},
        {2, {60, 64, 71}, "CEB", "CEB", {0, 4, 11}, 0, 5},
        {0, {64, 65, 71}, "New Chord", "new", {4, 5, 11}, 0, 5},
        {2, {64, 65, 71}, "EFB", "EFB", {4, 5, 11}, 0, 5},
        {3, {64, 65, 71}, "(R-b2-5)", "(R-b2-5)", {0, 1, 7}, 4, 0},
        {4, {64, 65, 71}, "(+1+7)", "(+1+7)", {0, 1, 7}, 4, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        std::vector<uint8> notes = c.notes;
        Chord out;
        f.Chords(c.mode).AddUserChordFromPitches(notes.data(), int32(notes.size()), out, false, true, false);
        EXPECT_STREQ(out.name, c.name) << c.mode;
        EXPECT_STREQ(out.shortname, c.shortName) << c.mode;
        EXPECT_EQ(Intervals(out), c.intervals) << c.name;
        EXPECT_EQ(out.base, c.root) << c.name;
        EXPECT_EQ(out.octave, c.octave) << c.name;
        EXPECT_EQ(out.bass, Chord::kNoBass);
        EXPECT_EQ(out.kind, Chord::kKeyboardChord);
        // Naming by intervals leaves the caller's pitches as intervals above the first.
        if (c.mode >= 3) {
            // For 64, 65, 71 the last entry is then 71 - 64 = 7, so a caller that still needs the
            // pitches must keep its own copy.
            EXPECT_EQ(notes[0], 0) << c.name;
            EXPECT_EQ(notes.back(), c.notes.back() - c.notes.front()) << c.name;
        } else {
            EXPECT_EQ(notes, c.notes) << c.name;
        }
    }
}

TEST(UserDefinedChordsTest, NewChordNumbersSkipTakenNames) {
    Fixture f;
    f.library.Add("New Chord", "new", {0, 1});
    f.library.Add("new chord 1", "new1", {0, 2});
    uint8 keys[128] = {};
    keys[60] = keys[61] = keys[62] = 1;
    Chord out;
    // "new chord 1" blocks the number 1 although its case differs, so 2 is the first one free. The
    // short name takes the same number.
    f.Chords(0).AddUserChord(keys, out, false, false, false);
    EXPECT_STREQ(out.name, "New Chord 2");
    EXPECT_STREQ(out.shortname, "new2");
}

TEST(UserDefinedChordsTest, AddingHandsTheLibraryACopy) {
    Fixture f;
    uint8 one[] = {60};
    Chord out;
    // A single note gets a name but is not added, even though adding is asked for.
    f.Chords(3).AddUserChordFromPitches(one, 1, out, true, true, false);
    EXPECT_STREQ(out.name, "(R)");
    EXPECT_TRUE(f.added.empty());

    uint8 two[] = {64, 66};
    f.Chords(3).AddUserChordFromPitches(two, 2, out, true, true, false);
    ASSERT_EQ(f.added.size(), 1u);
    EXPECT_STREQ(f.added[0].name, "(R-2)");
    // The copy for the library carries no octave, while the caller's chord has 0 from naming by
    // intervals.
    EXPECT_EQ(f.added[0].octave, -1);
    EXPECT_EQ(out.octave, 0);
    EXPECT_EQ(out.base, 4);

    uint8 three[] = {64, 66, 67};
    f.Chords(3).AddUserChordFromPitches(three, 3, out, true, false, false);
    ASSERT_EQ(f.added.size(), 2u);
    // The added chord has root 0, so it fits any root, while the caller's chord keeps 64 % 12 = 4.
    EXPECT_EQ(f.added[1].base, 0);
    EXPECT_EQ(out.base, 4);
}

TEST(UserDefinedChordsTest, NotesFromAChordAndEmptySets) {
    Fixture f;
    Chord chord;
    chord.notecount = 3;
    chord.notes[0] = 0;
    chord.notes[1] = 1;
    chord.notes[2] = 5;
    chord.base = 2;
    // Source and result are the same object, so the notes must be read before the result is
    // written. The intervals 0, 1, 5 above root 2 are named without the root, which stays 2.
    f.Chords(4).AddUserDefinedChord(chord, chord, false, false, false);
    EXPECT_STREQ(chord.name, "(+1+5)");
    EXPECT_EQ(chord.base, 2);
    EXPECT_EQ(chord.octave, -1);

    Chord empty;
    empty.bass = 3;
    // An empty list gives the name "-" and leaves the bass as it was, whereas the empty key array
    // below resets it to kNoBass.
    f.Chords(3).AddUserChordFromPitches(nullptr, 0, empty, true, true, false);
    EXPECT_STREQ(empty.name, "-");
    EXPECT_EQ(empty.bass, 3);
    EXPECT_EQ(empty.notecount, 0);
    const uint8 none[128] = {};
    f.Chords(3).AddUserChord(none, empty, true, true, false);
    EXPECT_EQ(empty.bass, Chord::kNoBass);
    EXPECT_TRUE(f.added.empty());

    // More notes than a chord holds are cut to its size.
    std::vector<uint8> many(40);
    // The pitches run from 20 to 20 + 2 * 39 = 98 and stay within the 128 keys, so the count alone
    // is out of range.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = uint8(20 + 2 * i);
    Chord out;
    f.Chords(4).AddUserChordFromPitches(many.data(), int32(many.size()), out, false, false, false);
    EXPECT_EQ(out.notecount, UserDefinedChords::kMaxNotes);
}

} // namespace
