/*
 * Checks the ways two chords can be compared, from strict equality with bass to loose containment
 * of intervals. Each comparison differs in whether root, name, bass or notes count, so the chords
 * are built to differ in just one or two of these. The scale argument matters only for degree
 * chords here; the other calls pass null.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Chord Make(const char* typeName, std::vector<int16> notes, int16 base, int16 bass = -1) {
    Chord chord = Chord::ChordFromNotes(typeName, int32(notes.size()), notes.data(), Chord::kKeyboardChord,
                                        bass, false);
    chord.base = base;
    return chord;
}

} // namespace

TEST(ChordCompareTest, ComparisonsByRootAndIntervals) {
    const Scale cMajor("Major", 7, nullptr);
    const Chord c = Make("Major", {0, 4, 7}, 0);
    const Chord cOverE = Make("Major", {0, 4, 7}, 0, 4);
    const Chord cMaj7 = Make("Major 7th", {0, 4, 7, 11}, 0);
    const Chord d = Make("Major", {0, 4, 7}, 2);
    // Degree indices start at 0, so base 3 is the fourth degree, which C major places on F (5),
    // the root of the chord f.
    Chord iv = Make("Major", {0, 4, 7}, 3);
    iv.degree = 1;
    const Chord f = Make("Major", {0, 4, 7}, 5);

    EXPECT_TRUE(c.IsSameChord(&c, nullptr));
    EXPECT_FALSE(c.IsSameChord(nullptr, nullptr));
    // The bass is ignored by IsSameChord and counted by IsSameChordAndBass.
    EXPECT_TRUE(c.IsSameChord(&cOverE, nullptr));
    EXPECT_FALSE(c.IsSameChordAndBass(&cOverE, nullptr));
    EXPECT_TRUE(cOverE.IsSameChordAndBass(&cOverE, nullptr));
    EXPECT_FALSE(c.IsSameChord(&cMaj7, nullptr));
    EXPECT_FALSE(c.IsSameChord(&d, nullptr));

    EXPECT_TRUE(cMaj7.StartsWithChord(&c, nullptr));
    EXPECT_FALSE(c.StartsWithChord(&cMaj7, nullptr));
    EXPECT_FALSE(cMaj7.StartsWithChord(&d, nullptr));

    EXPECT_TRUE(cMaj7.ContainsChord(&c, nullptr));
    EXPECT_FALSE(c.ContainsChord(&cMaj7, nullptr));
    // Roots play no part once the chords differ: D holds the intervals of C.
    EXPECT_TRUE(d.ContainsChord(&c, nullptr));

    // Degree chords are compared as the scale places them; the chords themselves stay degrees.
    EXPECT_TRUE(iv.IsSameChord(&f, &cMajor));
    EXPECT_TRUE(f.IsSameRootAndName(&iv, &cMajor));
    EXPECT_EQ(iv.degree, 1);
    EXPECT_EQ(iv.base, 3);
}

TEST(ChordCompareTest, SameRootAndName) {
    const Chord c = Make("Major", {0, 4, 7}, 0);
    // Named Major but holding minor intervals: the match with c below shows that the notes are not
    // compared.
    const Chord cOther = Make("Major", {0, 3, 7}, 0);
    const Chord cMinor = Make("Minor", {0, 3, 7}, 0);
    // Without notes the roots 3 and 0 are not held against each other; the equal names are enough.
    Chord emptyA = Make("X", {}, 3);
    Chord emptyB = Make("X", {}, 0);
    EXPECT_TRUE(c.IsSameRootAndName(&cOther, nullptr));
    EXPECT_FALSE(c.IsSameRootAndName(&cMinor, nullptr));
    EXPECT_TRUE(emptyA.IsSameRootAndName(&emptyB, nullptr));
    EXPECT_FALSE(c.IsSameRootAndName(nullptr, nullptr));
}

TEST(ChordCompareTest, ExtendsChord) {
    struct Case {
        std::vector<int16> a;
        std::vector<int16> b;
        bool extends;
        int32 extra;
    };
    // Notes match within the octave, so 14 covers 2 in the third row. The second row still fails
    // because both chords have four notes and nothing is added. On failure extra keeps its -1; on
    // success it is the difference in note count, such as 5 - 0 for an empty chord.
    const Case cases[] = {
        {{0, 4, 7, 11}, {0, 4, 7}, true, 1}, {{0, 4, 7, 14}, {0, 4, 7, 2}, false, -1},
        {{0, 4, 7, 14}, {0, 4, 2}, true, 1}, {{0, 4, 7, 10, 14}, {}, true, 5},
        {{0, 4, 7, 10}, {0, 3}, false, -1},
    };
    for (const Case& c : cases) {
        const Chord a = Make("A", c.a, 0);
        // The root differs from that of a on purpose, since ExtendsChord must not look at it.
        const Chord b = Make("B", c.b, 7);
        int32 extra = -1;
        EXPECT_EQ(a.ExtendsChord(&b, &extra), c.extends);
        EXPECT_EQ(extra, c.extra);
    }
    EXPECT_FALSE(Make("A", {0, 4}, 0).ExtendsChord(nullptr, nullptr));
}
