/*
 * Covers the step from scale degrees to absolute roots, intervals and basses, and the pitches read
 * from either form. FromScaleDegrees rewrites the chord in place and clears degree, after which
 * base is a pitch class from 0 to 11. An octave of -1 means unset and counts as octave 5 when a
 * pitch is formed, which explains most of the octave values in the tables.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The last entry is 11, yet degree index 8 is expected to give root 2, so the resolution of a
// nine-note scale does not simply index these notes.
const int16 kNine[9] = {0, 1, 2, 3, 5, 7, 8, 10, 11};

Scale MajorOn(int16 base) {
    Scale scale("Major", 7, nullptr);
    scale.base = base;
    return scale;
}

// The chord has no notes at all; only its root, bass and octave matter to the tests that use it.
// The index starts at 0, so 4 is V.
Chord DegreeTriad(int16 degreeIndex) {
    Chord chord = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
    chord.degree = 1;
    chord.base = degreeIndex;
    return chord;
}

TEST(ChordDegreesTest, FromScaleDegreesResolvesRootBassAndOctave) {
    const Scale cMajor = MajorOn(0);
    const Scale gMajor = MajorOn(7);
    const Scale chromatic("tmp", 0, nullptr);
    const Scale nine("Nine", 9, kNine);

    struct Case {
        const char* what;
        const Scale* scale;
        int16 base;
        int16 bass;
        int32 basealter;
        int32 bassalter;
        int32 octave;
        bool carry;
        int16 wantBase;
        int16 wantBass;
        int32 wantOctave;
    };
    // A root that leaves the octave is folded back and the octave moves with it: V in G is 7 + 7 =
    // 14, so root 2 and one octave up. Without carry an unset octave stays unset and that move is
    // dropped; with carry it becomes 5 + 1 = 6. A stored 4 becomes 5, which is written as -1. A
    // bass of -1 means none, so a flattened bass on C must fold to 11 rather than stay at -1.
    const Case cases[] = {
        {"V in C", &cMajor, 4, -1, 0, 0, -1, false, 7, -1, -1},
        {"V in G, no carry", &gMajor, 4, -1, 0, 0, -1, false, 2, -1, -1},
        {"V in G, carry", &gMajor, 4, -1, 0, 0, -1, true, 2, -1, 6},
        {"V in G, octave 4 becomes 5 = unset", &gMajor, 4, -1, 0, 0, 4, false, 2, -1, -1},
        {"bIV in C", &cMajor, 3, -1, -1, 0, -1, false, 4, -1, -1},
        {"I/III in C", &cMajor, 0, 2, 0, 0, -1, false, 0, 4, -1},
        {"degree 9 reads as VII, bass 8 too", &cMajor, 9, 8, 0, 0, -1, false, 11, 11, -1},
        {"chromatic reads through the major table", &chromatic, 4, -1, 0, 0, -1, false, 7, -1, -1},
        // A flattened first degree on C folds into B of the octave below.
        {"bI in C, octave 4", &cMajor, 0, -1, -1, 0, 4, false, 11, -1, 3},
        {"bI in C, unset", &cMajor, 0, -1, -1, 0, -1, false, 11, -1, -1},
        {"flattened bass on C stays a bass", &cMajor, 4, 0, 0, -1, -1, false, 7, 11, -1},
        // Degrees past the minor table of a nine-note scale continue an octave up.
        {"degree 8 of a nine-note scale", &nine, 8, -1, 0, 0, 4, false, 2, -1, -1},
    };
    for (const Case& c : cases) {
        Chord chord = DegreeTriad(c.base);
        chord.bass = c.bass;
        chord.basealter = c.basealter;
        chord.bassalter = c.bassalter;
        chord.octave = c.octave;
        chord.FromScaleDegrees(c.scale, c.carry);
        EXPECT_EQ(chord.degree, 0) << c.what;
        EXPECT_EQ(chord.base, c.wantBase) << c.what;
        EXPECT_EQ(chord.bass, c.wantBass) << c.what;
        EXPECT_EQ(chord.octave, c.wantOctave) << c.what;
        EXPECT_EQ(chord.basealter, 0) << c.what;
    }
}

TEST(ChordDegreesTest, LeavesLetterChordsAndUnplaceableScalesAlone) {
    const Scale gMajor = MajorOn(7);
    Chord letter = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
    letter.base = 4;
    // With degree 0 even a pending alteration stays in place, and carry has no effect.
    letter.basealter = -1;
    letter.FromScaleDegrees(&gMajor, true);
    EXPECT_EQ(letter.base, 4);
    EXPECT_EQ(letter.basealter, -1);
    EXPECT_EQ(letter.octave, -1);

    const Scale empty;
    Chord degreeChord = DegreeTriad(4);
    // When the scale cannot place the chord it stays a degree chord, so a later call with a usable
    // scale can still resolve it.
    degreeChord.FromScaleDegrees(&empty, false);
    degreeChord.FromScaleDegrees(nullptr, false);
    EXPECT_EQ(degreeChord.degree, 1);
    EXPECT_EQ(degreeChord.base, 4);
}

TEST(ChordDegreesTest, RelativeChordBecomesIntervalsAboveTheRoot) {
    const Scale cMajor = MajorOn(0);
    const Scale gMajor = MajorOn(7);
    struct Case {
        const Scale* scale;
        std::vector<int16> steps;
        int16 bassStep;
        int16 wantBase;
        std::vector<int16> wantNotes;
        int16 wantBass;
    };
    // Notes become intervals above the root, while the bass becomes an absolute pitch class: step
    // 4 in G is 7 + 7 = 14, hence 2. Here steps past the scale wrap by octaves instead of stopping
    // at the last degree, so bass step 9 is 12 + 4 = 16, hence 4, and step -1 lies one semitone
    // below the root.
    const Case cases[] = {
        {&cMajor, {0, 2, 4}, -1, 0, {0, 4, 7}, -1},
        {&cMajor, {0, 2, 4, 7}, 2, 0, {0, 4, 7, 12}, 4},
        {&gMajor, {0, 2, 4}, 4, 7, {0, 4, 7}, 2},
        {&cMajor, {-1, 0, 2}, 9, 0, {-1, 0, 4}, 4},
    };
    for (const Case& c : cases) {
        Chord chord = Chord::ChordFromNotes("rel", int32(c.steps.size()), c.steps.data(), 0, -1, false);
        chord.relative = 1;
        chord.degree = 1;
        chord.bass = c.bassStep;
        // The expected roots are those of the scale itself, so this alteration must be dropped and
        // not added to the root.
        chord.basealter = 2;
        chord.FromScaleDegrees(c.scale, false);
        EXPECT_EQ(chord.degree, 0);
        // The relative flag survives resolving; of the two flags only degree tells the forms
        // apart.
        EXPECT_EQ(chord.relative, 1);
        EXPECT_EQ(chord.basealter, 0);
        EXPECT_EQ(chord.base, c.wantBase);
        EXPECT_EQ(std::vector<int16>(chord.notes, chord.notes + chord.notecount), c.wantNotes);
        EXPECT_EQ(chord.bass, c.wantBass);
    }

    // Resolving first and rendering the result sounds the same as rendering the relative chord itself.
    const int16 steps[3] = {0, 2, 4};
    Chord relative = Chord::ChordFromNotes("rel", 3, steps, 0, -1, false);
    relative.relative = 1;
    relative.degree = 1;
    Chord resolved = relative;
    resolved.FromScaleDegrees(&gMajor, false);
    relative.Render(&gMajor);
    resolved.Render(&gMajor);
    EXPECT_EQ(std::vector<int16>(resolved.pitches, resolved.pitches + 3),
              std::vector<int16>(relative.pitches, relative.pitches + 3));
    // G is 7 in the default octave: 7 + 5 * 12 = 67.
    EXPECT_EQ(resolved.pitches[0], 67);
}

TEST(ChordDegreesTest, RootAndBassPitches) {
    const Scale cMajor = MajorOn(0);
    const Scale gMajor = MajorOn(7);

    Chord letter = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
    letter.base = 9;
    EXPECT_EQ(letter.RootPitch(nullptr), 69);
    // Without a bass note BassPitch falls back to the root.
    EXPECT_EQ(letter.BassPitch(nullptr), 69);
    letter.bass = 4;
    letter.octave = 3;
    // Pitch is class plus twelve times the octave: 4 + 3 * 12 = 40.
    EXPECT_EQ(letter.BassPitch(nullptr), 40);

    Chord five = DegreeTriad(4);
    five.bass = 6;
    five.octave = 4;
    EXPECT_EQ(five.BassPitch(&cMajor), 59);
    five.bassalter = -1;
    EXPECT_EQ(five.BassPitch(&cMajor), 58);

    const Chord four = DegreeTriad(3);
    // The root is not folded into the octave here: 7 + 5 + 60 = 72.
    EXPECT_EQ(four.RootPitch(&gMajor), 72);
    // Without a scale the degree index comes back as it is, with no octave added.
    EXPECT_EQ(four.RootPitch(nullptr), 3);
    Chord flatThree = DegreeTriad(2);
    flatThree.basealter = -1;
    EXPECT_EQ(flatThree.RootPitch(&cMajor), 64); // the alteration is not applied here
    EXPECT_EQ(flatThree.BassPitch(&cMajor), 63); // but it is for the bass

    // Degrees past the scale are read as its last degree instead of past the interval table.
    const Chord far = DegreeTriad(11);
    EXPECT_EQ(far.RootPitch(&cMajor), 71);
    EXPECT_EQ(far.BassPitch(&cMajor), 71);

    const Chord empty;
    EXPECT_EQ(empty.RootPitch(&cMajor), 0);
}

} // namespace
