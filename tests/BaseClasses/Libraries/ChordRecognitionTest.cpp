/*
 * Checks how a set of pitches is turned into a named chord. An exact pass compares intervals above
 * the lowest note; when the caller allows it, a second pass compares pitch classes and records how
 * the notes are spread as a voicing text. Further tests cover the search by a twelve-bit pitch
 * class mask, the rounding that moves a shared octave shift into the chord's octave, and the
 * formatting of voicing codes. Most searches run on a library of two chords, so the expected match
 * is easy to work out by hand.
 */
#include "BaseClasses/Libraries/ChordRecognition.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Order matters: "Major" is index 0 and "Minor" index 1, as the mask test relies on.
MemoryChordLibrary MajorMinor() {
    MemoryChordLibrary library;
    library.Add("Major", "M", {0, 4, 7});
    library.Add("Minor", "m", {0, 3, 7});
    return library;
}

TEST(ChordRecognitionTest, ExactPassNamesRootAndOctave) {
    const MemoryChordLibrary library = MajorMinor();
    struct Case {
        uint8 notes[3];
        const char* name;
        int16 root;
        int32 octave;
    };
    // The lowest note gives both root and octave: 71 is 5 * 12 + 11, and 75 and 78 lie 4 and 7
    // above it.
    const Case cases[] = {
        {{60, 64, 67}, "Major", 0, 5}, {{62, 65, 69}, "Minor", 2, 5}, {{71, 75, 78}, "Major", 11, 5}};
    for (const Case& c : cases) {
        Chord out;
        ASSERT_EQ(ChordRecognition::FindByIntervals(library, c.notes, 3, out, false), 0) << c.name;
        EXPECT_STREQ(out.name, c.name);
        EXPECT_EQ(out.base, c.root);
        EXPECT_EQ(out.octave, c.octave);
        // An exact match is already in close position, so no voicing is recorded.
        EXPECT_EQ(out.voicing.Length(), 0);
    }
    // The 16-bit search reads the low byte of each pitch.
    const int16 wide[] = {256 + 62, 65, 69};
    // 256 + 62 keeps 62 in its low byte, so the search sees 62, 65, 69, a minor triad on D.
    Chord out;
    ASSERT_EQ(ChordRecognition::FindByNotes(library, wide, 3, out, false), 0);
    EXPECT_STREQ(out.name, "Minor");
}

TEST(ChordRecognitionTest, PitchClassPassGivesCustomVoicing) {
    const MemoryChordLibrary library = MajorMinor();
    struct Case {
        uint8 notes[3];
        const char* voicing;
        int16 root;
        int32 octave;
    };
    // The voicing has one group per chord note, in the chord's own order, giving its shift in
    // octaves. For 64,67,72 the root C sits at 72, one octave above 60, while E and G are in
    // place, hence 1;0;0. The shifts add up to 1 over three notes, which rounds to 0, so the
    // octave stays 5.
    const Case cases[] = {
        {{64, 67, 72}, "Custom@1;0;0", 0, 5},
        // Offsets 1, 1, 0: the mean shift of one octave moves into the octave.
        {{67, 72, 76}, "Custom@0;0;-1", 0, 6},
        // A minor spread downward: offsets -2, -1, -2 shift by -2.
        {{45, 52, 60}, "Custom@0;1;0", 9, 3},
    };
    for (const Case& c : cases) {
        const uint8 notes[3] = {c.notes[0], c.notes[1], c.notes[2]};
        // The same notes without the second pass must be refused and leave the chord empty.
        Chord untouched;
        EXPECT_EQ(ChordRecognition::FindByIntervals(library, notes, 3, untouched, false), -1);
        EXPECT_EQ(untouched.notecount, 0);
        Chord out;
        ASSERT_EQ(ChordRecognition::FindByIntervals(library, notes, 3, out, true), 0) << c.voicing;
        EXPECT_STREQ(out.voicing.Text(), c.voicing);
        EXPECT_EQ(out.base, c.root) << c.voicing;
        EXPECT_EQ(out.octave, c.octave) << c.voicing;
    }

    // The standard set holds no chord with these intervals either.
    StandardHarmonyLibraries standard;
    const uint8 notes[] = {67, 72, 76};
    Chord out;
    ASSERT_EQ(ChordRecognition::FindByIntervals(standard.chords, notes, 3, out, true), 0);
    EXPECT_STREQ(out.name, "Major");
    EXPECT_EQ(out.base, 0);
    EXPECT_EQ(out.octave, 6);
    EXPECT_STREQ(out.voicing.Text(), "Custom@0;0;-1");
}

TEST(ChordRecognitionTest, DoubledNotesShareTheirChordNote) {
    const MemoryChordLibrary library = MajorMinor();
    // Two Cs an octave apart both belong to the root's group.
    const uint8 notes[] = {48, 60, 64, 67};
    // The Cs at 48 and 60 are shifts -1 and 0, joined by a comma within the first group. The mean
    // of -1 over four notes rounds to 0, so the octave stays 5.
    Chord out;
    ASSERT_EQ(ChordRecognition::FindByIntervals(library, notes, 4, out, true), 0);
    EXPECT_STREQ(out.name, "Major");
    EXPECT_STREQ(out.voicing.Text(), "Custom@-1,0;0;0");
    EXPECT_EQ(out.octave, 5);
}

TEST(ChordRecognitionTest, MeanShiftRoundsHalvesTowardZero) {
    struct Case {
        int32 sum;
        int32 count;
        int32 shift;
    };
    // Values round to the nearest whole number, with halves going toward zero: 2/3 gives 1, where
    // integer division would give 0, and 3/2 gives 1, not 2. A count of 0 returns 0 instead of
    // dividing.
    const Case cases[] = {{1, 2, 0}, {-1, 2, 0},  {2, 3, 1}, {-2, 3, -1},
                          {3, 2, 1}, {-3, 2, -1}, {1, 3, 0}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ChordRecognition::MeanShift(c.sum, c.count), c.shift) << c.sum << "/" << c.count;
}

TEST(ChordRecognitionTest, RefusalsLeaveTheResultAlone) {
    const MemoryChordLibrary library = MajorMinor();
    const MemoryChordLibrary empty;
    const uint8 one[] = {60};
    const uint8 triad[] = {60, 64, 67};
    const uint8 cluster[] = {60, 61, 62};
    uint8 many[ChordRecognition::kMaxNotes + 1];
    for (uint8& note : many)
        note = 60;
    // One chord is shared by the refused calls, so a single check of its note count afterwards
    // covers the whole group.
    Chord out;
    EXPECT_EQ(ChordRecognition::FindByIntervals(library, one, 1, out, true), -1);
    EXPECT_EQ(ChordRecognition::FindByIntervals(library, nullptr, 3, out, true), -1);
    EXPECT_EQ(ChordRecognition::FindByIntervals(empty, triad, 3, out, true), -1);
    EXPECT_EQ(ChordRecognition::FindByIntervals(library, cluster, 3, out, true), -1);
    EXPECT_EQ(ChordRecognition::FindByIntervals(library, many, ChordRecognition::kMaxNotes + 1, out, true),
              -1);
    EXPECT_EQ(out.notecount, 0);
    EXPECT_EQ(ChordRecognition::FindByPitchClassMask(empty, 0x890, -1, out), -1);
    // Bit 11 stands for C and bit 0 for B, so 0x890 is C, E, G. 0xFFF holds all twelve classes; it
    // contains both triads, yet a mask must match a chord's notes exactly.
    EXPECT_EQ(ChordRecognition::FindByPitchClassMask(library, 0xFFF, 60, out), -1);
    EXPECT_EQ(out.notecount, 0);
}

TEST(ChordRecognitionTest, ManyDoublingsStayWithinTheVoicingCode) {
    const MemoryChordLibrary library = MajorMinor();
    uint8 notes[ChordRecognition::kMaxNotes];
    // Cycles through C, E and G over ten octaves. The highest possible pitch is 7 + 12 * 9 = 115,
    // which fits in the byte.
    for (int32 i = 0; i < ChordRecognition::kMaxNotes; ++i)
        notes[i] = uint8((i % 3 == 0 ? 0 : (i % 3 == 1 ? 4 : 7)) + 12 * (i % 10));
    Chord out;
    ASSERT_EQ(ChordRecognition::FindByIntervals(library, notes, ChordRecognition::kMaxNotes, out, true), 0);
    EXPECT_STREQ(out.name, "Major");
    // The 7 is the length of "Custom@"; the code after it may take up to 120 characters.
    EXPECT_LE(out.voicing.Length(), 7 + 120);
}

TEST(ChordRecognitionTest, PitchClassMaskTriesTheBassFirst) {
    MemoryChordLibrary library = MajorMinor();
    Chord out;
    // C, E, G over E: nothing is rooted on E, so the lowest fitting root wins.
    ASSERT_EQ(ChordRecognition::FindByPitchClassMask(library, 0x890, 64, out), 0);
    EXPECT_STREQ(out.name, "Major");
    EXPECT_EQ(out.base, 0);
    // Trying different roots must not leave the library's own chords on another root.
    EXPECT_EQ(library.ChordAt(0)->base, 0);
    EXPECT_EQ(library.ChordAt(1)->base, 0);
    // E, G, B: E minor through the bass, and by rotation without one.
    const uint32 eMinor = (0x800u >> 4) | (0x800u >> 7) | (0x800u >> 11);
    // Pitch 52 is pitch class 4, so E is tried first as the root and matches directly.
    ASSERT_EQ(ChordRecognition::FindByPitchClassMask(library, int32(eMinor), 52, out), 0);
    EXPECT_STREQ(out.name, "Minor");
    EXPECT_EQ(out.base, 4);
    Chord rotated;
    // A bass of -1 means none is given; the search over the roots must still arrive at 4.
    ASSERT_EQ(ChordRecognition::FindByPitchClassMask(library, int32(eMinor), -1, rotated), 0);
    EXPECT_STREQ(rotated.name, "Minor");
    EXPECT_EQ(rotated.base, 4);
}

TEST(ChordRecognitionTest, FormatVoicingCodeStopsAtTheBuffer) {
    // Each group is a count followed by that many signed shifts: 2 introduces -1 and 0, and 1
    // introduces 3. The closing 0 adds nothing to the text, not even a separator.
    const uint8 code[] = {2, uint8(-1), 0, 1, 3, 0};
    char text[32];
    ChordRecognition::FormatVoicingCode(code, int32(sizeof(code)), text, int32(sizeof(text)));
    EXPECT_STREQ(text, "-1,0;3");
    // A count that runs past the end reads no further.
    const uint8 cut[] = {5, 1, 2};
    ChordRecognition::FormatVoicingCode(cut, int32(sizeof(cut)), text, int32(sizeof(text)));
    EXPECT_STREQ(text, "1,2");
    // Three bytes hold "-1" and the terminator, so the text is cut before the comma.
    char tiny[3];
    ChordRecognition::FormatVoicingCode(code, int32(sizeof(code)), tiny, int32(sizeof(tiny)));
    EXPECT_STREQ(tiny, "-1");
}

} // namespace
