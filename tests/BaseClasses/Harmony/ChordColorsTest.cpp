/*
 * Pins exact colours and complexity scores for chords, so that a changed ramp or weight shows up
 * as a failed row. The fifths distance and tonal centre colours land on values of
 * HarmonyColorRamp, while the chord tests feed tables of interval lists through
 * Chord::ChordFromNotes and compare what the chord reports.
 */
#include "BaseClasses/Harmony/ChordColors.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

TEST(ChordColorsTest, RampRunsFromRedThroughAmberToGreen) {
    struct Case {
        float v;
        CxColor colour;
    };
    // Below 0 the colour stays at red, but 1.05 goes one step past the colour of 1.0, so the upper
    // end is not cut at exactly 1. NaN must give the same colour as 1.05.
    const Case cases[] = {{-0.5f, 0xFFFF0000}, {0.0f, 0xFFFF0000}, {0.25f, 0xFFFF7300}, {0.5f, 0xFFFFE800},
                          {0.75f, 0xFFADEB38}, {1.0f, 0xFF5BEE70}, {1.05f, 0xFF5BEF71}, {NAN, 0xFF5BEF71}};
    for (const Case& c : cases)
        EXPECT_EQ(HarmonyColorRamp(c.v), c.colour) << c.v;
}

TEST(ChordColorsTest, FifthsDistance) {
    EXPECT_EQ(FifthsDistanceColor(0), 0xFF5BEE70u);
    // The colour is the ramp at 1 - distance / 6, with the distance folded round the circle: 3
    // gives 0.5, and 9 folds back to 3.
    EXPECT_EQ(FifthsDistanceColor(3), 0xFFFFE800u);
    EXPECT_EQ(FifthsDistanceColor(9), 0xFFFFE800u);
    EXPECT_EQ(FifthsDistanceColor(6), 0xFFFF0000u);
    EXPECT_EQ(FifthsDistanceColor(1), FifthsDistanceColor(11));
    // The smallest int32 is written as a difference because 2147483648 does not fit an int.
    // Negating the value would overflow as well.
    EXPECT_EQ(FifthsDistanceColor(-2147483647 - 1), 0xFFFF0000u);
}

Chord Notes(std::initializer_list<int16> notes) {
    const std::vector<int16> list(notes);
    return Chord::ChordFromNotes("x", int32(list.size()), list.data(), 0, -1, false);
}

TEST(ChordColorsTest, ConsonanceAndTonality) {
    struct Case {
        std::vector<int16> notes;
        CxColor consonance; // 0: not checked
        CxColor tonality;   // 0: not checked
    };
    const Case cases[] = {
        {{0, 4, 7}, 0xFF5BEF71, 0xFFFFA1A1},
        {{0, 3, 7}, 0, 0xFFA1A1FF},
        {{0, 5, 7}, 0, 0xFFA1FFA1},
        {{0, 3, 6}, 0xFFFF8A00, 0xFFE0E082},
        {{0, 4, 8}, 0, 0xFF82E0E0},
        {{0, 4, 7, 10}, 0xFFF7E805, 0xFFF0C092},
        {{0, 4, 7, 11}, 0, 0xFFD69FCD},
        {{0, 1, 2}, 0xFFFF0000, 0},
        {{0, 7}, 0, 0xFFC1C1C1},
        {{0, 7, 12}, 0, 0xFFC1C1C1},
        {{0}, 0xFF5BEF71, 0},
    };
    for (const Case& c : cases) {
        Chord chord = Chord::ChordFromNotes("x", int32(c.notes.size()), c.notes.data(), 0, -1, false);
        const std::string what = ::testing::PrintToString(c.notes);
        if (c.tonality != 0) {
            EXPECT_EQ(chord.TonalityColor(), c.tonality) << what;
        }
        // Zero counts as no stored consonance, so ConsonanceColor has to work it out from the
        // notes.
        chord.harmony = 0.0f;
        if (c.consonance != 0) {
            EXPECT_EQ(chord.ConsonanceColor(), c.consonance) << what;
        }
    }
    // A stored consonance is used as it is.
    Chord stored = Notes({0, 4, 7});
    // The ramp itself is well past red at 0.3, so red here shows that a consonance is rescaled
    // before it is coloured.
    stored.harmony = 0.3f;
    EXPECT_EQ(stored.ConsonanceColor(), 0xFFFF0000u);
}

TEST(ChordColorsTest, TonalCenterDistance) {
    const Scale cMajor("Major", 7, nullptr);
    Chord chord = Notes({0, 4, 7});
    struct Case {
        int16 root;
        CxColor colour;
    };
    // G and F both lie one fifth from C and get the ramp at 5/6; root 6 lies six fifths away and
    // gets red.
    const Case cases[] = {{7, 0xFF92EC4B}, {5, 0xFF92EC4B}, {0, 0xFF5BEE70}, {6, 0xFFFF0000}};
    for (const Case& c : cases) {
        chord.base = c.root;
        EXPECT_EQ(chord.TonalCenterDistanceColor(&cMajor), c.colour) << c.root;
    }
    EXPECT_EQ(chord.TonalCenterDistanceColor(nullptr), 0xFFFFFFFFu);

    // A degree chord is resolved first: V of C major is G.
    Chord five = Notes({0, 4, 7});
    five.degree = 1;
    five.base = 4;
    EXPECT_EQ(five.TonalCenterDistanceColor(&cMajor), 0xFF92EC4Bu);
    // A scale without notes cannot resolve it; the walk then reads the degree as a root.
    const Scale empty;
    // Root 4 is E, four fifths from C (G, D, A, E), hence 1 - 4/6 = 2/6.
    EXPECT_EQ(five.TonalCenterDistanceColor(&empty), HarmonyColorRamp(2.0f / 6.0f));
}

TEST(ChordColorsTest, Complexity) {
    struct Case {
        std::vector<int16> notes;
        int32 score;
    };
    // Rows that differ by one note show its cost: 10 lifts the major triad from 2 to 82, 14 lifts
    // that to 282, and 24 lifts the triad to 1002.
    const Case cases[] = {{{0, 4, 7}, 2},      {{0, 3, 7}, 3},           {{0, 4, 7, 10}, 82},
                          {{0, 4, 7, 11}, 72}, {{0, 4, 7, 10, 14}, 282}, {{0, 7}, 4},
                          {{0, 7, 12}, 1},     {{0, 4, 7, 24}, 1002},    {{-3, 4}, 1}};
    for (const Case& c : cases) {
        const Chord chord = Chord::ChordFromNotes("x", int32(c.notes.size()), c.notes.data(), 0, -1, false);
        EXPECT_EQ(chord.Complexity(), c.score) << c.notes.size() << " notes, score " << c.score;
    }
    // Scale-step chords use their own costs: steps 0 2 4 are a triad.
    Chord steps = Notes({0, 2, 4});
    steps.relative = 1;
    EXPECT_EQ(steps.Complexity(), 3);
}

} // namespace
