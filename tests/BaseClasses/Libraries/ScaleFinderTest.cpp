/*
 * Checks how ScaleFinder classifies scales and ranks them against note weights or chords. Weights
 * are twelve numbers, one per pitch class from C at 0, and a scale scores by the weighted notes it
 * holds at a given base. Most tests use small in-memory libraries, because ties are settled by
 * library order and a larger library would change the winners. Results are compared as "name@base"
 * texts, so one check covers both the scale and its transposition.
 */
#include "BaseClasses/Libraries/ScaleFinder.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "CORVEX/UtilityKit/CxOwningList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const ScaleList& list) {
    std::vector<std::string> names;
    for (int32 i = 0; i < list.CountItems(); ++i)
        names.push_back(std::string(list.ItemAt(i)->name) + "@" + std::to_string(list.ItemAt(i)->base));
    return names;
}

// The order matters: with equal scores the scale found last wins, so Minor beats Major unless
// priorities say otherwise.
MemoryScaleLibrary MajorThenMinor() {
    MemoryScaleLibrary library;
    library.Add("Major", {0, 2, 4, 5, 7, 9, 11});
    library.Add("Minor", {0, 2, 3, 5, 7, 8, 10});
    return library;
}

Chord MajorTriad(int16 root) {
    MemoryChordLibrary chords;
    chords.Add("Major", "M", {0, 4, 7});
    // The chord is copied out, since the library it comes from ends with this function.
    Chord chord(*chords.ChordAt(0));
    chord.SetRoot(root);
    return chord;
}

TEST(ScaleFinderTest, ScaleKindBits) {
    StandardHarmonyLibraries libraries;
    struct Case {
        const char* name;
        int32 kind;
    };
    // The kinds are single bits, and Chromatic contains all six major and minor forms: 1 + 2 + 4 +
    // 8 + 16 + 32 = 63. Dorian is none of them and has its own bit, 64.
    const Case cases[] = {{"Major", 1},          {"Minor", 8},           {"Dorian", 64},
                          {"Chromatic", 63},     {"Harmonic Minor", 16}, {"Melodic Minor", 32},
                          {"Harmonic Major", 2}, {"Melodic Major", 4}};
    for (const Case& c : cases) {
        const Scale* scale = libraries.scales.FindScale(c.name, false);
        ASSERT_NE(scale, nullptr) << c.name;
        EXPECT_EQ(ScaleFinder::ScaleKind(*scale), c.kind) << c.name;
    }
    // Intervals beyond the octave count modulo 12.
    const int16 wide[] = {0, 14, 16, 17, 19, 21, 23};
    EXPECT_EQ(ScaleFinder::ScaleKind(Scale("Wide", 7, wide)), 1);
}

TEST(ScaleFinderTest, BestScaleBreaksTiesByPriorityOrLastFound) {
    const MemoryScaleLibrary library = MajorThenMinor();
    int64 weights[12] = {};
    // C, E and G. Major holds all three at bases 0, 5 and 7, Minor at 2, 4 and 9, so six scales
    // tie at 30 and only the tie rule is tested.
    weights[0] = weights[4] = weights[7] = 10;
    Scale best;
    ScaleFinder::BestScaleForNotes(library, weights, &best, nullptr);
    EXPECT_STREQ(best.name, "Minor");
    EXPECT_EQ(best.base, 9);
    int32 priorities[12] = {};
    // Favours base 0, and Major@0 is the only one of the six tied scales there.
    priorities[0] = 5;
    ScaleFinder::BestScaleForNotes(library, weights, &best, priorities);
    EXPECT_STREQ(best.name, "Major");
    EXPECT_EQ(best.base, 0);

    ScaleList candidates;
    ScaleFinder::CandidateScalesForNotes(library, weights, candidates, priorities, ScaleFinder::kAllScales);
    EXPECT_EQ(Names(candidates),
              (std::vector<std::string>{"Major@0", "Major@5", "Major@7", "Minor@2", "Minor@4", "Minor@9"}));
    ScaleFinder::CandidateScalesForNotes(library, weights, candidates, nullptr, ScaleFinder::kAllScales);
    // Without priorities the last one found leads the list, the same scale BestScaleForNotes
    // chose. The count is still 6 and not 12 because the call replaces what the list held.
    EXPECT_EQ(Names(candidates).front(), "Minor@9");
    EXPECT_EQ(candidates.CountItems(), 6);

    // Nothing eligible: the empty scale and the empty list.
    MemoryScaleLibrary pentatonic;
    pentatonic.Add("Major Pentatonic", {0, 2, 4, 7, 9});
    pentatonic.Add("Chromatic", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // Neither scale has seven notes. best still holds Major from above, so the call must clear it
    // rather than leave it as it was.
    ScaleFinder::BestScaleForNotes(pentatonic, weights, &best, nullptr);
    EXPECT_FALSE(best.HasNotes());
    ScaleFinder::CandidateScalesForNotes(pentatonic, weights, candidates, nullptr, ScaleFinder::kAllScales);
    EXPECT_EQ(candidates.CountItems(), 0);
}

TEST(ScaleFinderTest, DetectionModesFilterByNotesAndName) {
    MemoryScaleLibrary library;
    library.Add("major", {0, 2, 4, 5, 7, 9, 11});
    library.Add("Ionian", {0, 2, 4, 5, 7, 9, 11});
    library.Add("Harmonic Minor", {0, 2, 3, 5, 7, 8, 11});
    library.Add("Minor", {0, 2, 3, 5, 7, 8, 10});
    library.Add("Reordered", {0, 4, 2, 5, 7, 9, 11});
    library.Add("Minor Pentatonic", {0, 3, 5, 7, 10});
    const int64 weights[12] = {};
    struct Case {
        uint32 mode;
        int32 count;
    };
    // All weights 0: every eligible scale at every base.
    const Case cases[] = {{0, 24}, {1, 36}, {2, 60}, {7, 60}};
    for (const Case& c : cases) {
        ScaleList list;
        ScaleFinder::CandidateScalesForNotes(library, weights, list, nullptr, c.mode);
        EXPECT_EQ(list.CountItems(), c.count) << c.mode;
        bool reordered = false;
        for (int32 i = 0; i < list.CountItems(); ++i)
            reordered = reordered || std::string(list.ItemAt(i)->name) == "Reordered";
        EXPECT_EQ(reordered, c.mode >= 2) << c.mode;
    }
}

TEST(ScaleFinderTest, MatchingScalesOfAProgression) {
    StandardHarmonyLibraries libraries;
    // C, F and G major together use all seven notes of C major. F major has B flat instead of B
    // and drops out; Chromatic holds every note but is still not offered.
    const Chord progression[] = {MajorTriad(0), MajorTriad(5), MajorTriad(7)};
    ScaleList all;
    ScaleFinder::FindMatchingScales(libraries.scales, progression, 3, all, 0, true);
    const std::vector<std::string> names = Names(all);
    EXPECT_NE(std::find(names.begin(), names.end(), "Major@0"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Major@5"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "Chromatic@0"), names.end());

    ScaleList majorMinor;
    // Just the low byte, 1, is read, which narrows the result to Major and Minor. A minor has the
    // same notes as C major, so both fit.
    ScaleFinder::FindMatchingScales(libraries.scales, progression, 3, majorMinor, 0x100 | 1, true);
    EXPECT_EQ(Names(majorMinor), (std::vector<std::string>{"Major@0", "Minor@9"}));
    // Only the low byte of the flags counts.
    ScaleList wide;
    ScaleFinder::FindMatchingScales(libraries.scales, progression, 3, wide, 0x100, true);
    EXPECT_EQ(wide.CountItems(), all.CountItems());

    // C and C# major share no scale: "None" only on request; no chords leave the list alone.
    const Chord clash[] = {MajorTriad(0), MajorTriad(1)};
    ScaleList none;
    ScaleFinder::FindMatchingScales(libraries.scales, clash, 2, none, 1, true);
    EXPECT_EQ(Names(none), (std::vector<std::string>{"None@0"}));
    ScaleList empty;
    ScaleFinder::FindMatchingScales(libraries.scales, clash, 2, empty, 1, false);
    EXPECT_EQ(empty.CountItems(), 0);
    ScaleFinder::FindMatchingScales(libraries.scales, nullptr, 0, none, 0, true);
    // The list still holds the "None" from two calls before: with no chords it is neither cleared
    // nor added to, even though "None" is asked for.
    EXPECT_EQ(none.CountItems(), 1);

    // ScalesForChord appends, in library order and bases upward.
    ScaleList appended;
    ScaleFinder::ScalesForChord(libraries.scales, MajorTriad(0), appended, true, true);
    // The second call doubles the list: unlike CandidateScalesForNotes, this one neither clears it
    // nor skips what is already there.
    ScaleFinder::ScalesForChord(libraries.scales, MajorTriad(0), appended, true, true);
    EXPECT_EQ(Names(appended),
              (std::vector<std::string>{"Major@0", "Major@5", "Major@7", "Minor@2", "Minor@4", "Minor@9",
                                        "Major@0", "Major@5", "Major@7", "Minor@2", "Minor@4", "Minor@9"}));
}

TEST(ScaleFinderTest, BestMajorKeysPrefersTheHeavierTonicOnATie) {
    const MemoryScaleLibrary library = MajorThenMinor();
    // C, D, E, G, A, B: C and G major both hold them all, F major lacks the B.
    int64 weights[12] = {};
    // C and G major both reach 9 and F major 8. G weighs 3 against 2 for C, so G major comes
    // first. Minor at base 9 also reaches 9 but is passed over, as only major keys count.
    weights[0] = 2;
    weights[2] = weights[4] = weights[9] = weights[11] = 1;
    weights[7] = 3;
    Scale first;
    Scale second;
    Scale third;
    ScaleFinder::BestMajorKeys(library, weights, &first, &second, &third);
    EXPECT_EQ(first.base, 7);
    EXPECT_EQ(second.base, 0);
    EXPECT_STREQ(first.name, "Major");
    EXPECT_EQ(third.base, 5);
    // With G down to 1 the two still tie, now at 7, but C is the heavier tonic and the order turns
    // round.
    weights[7] = 1;
    // The third result is optional and may be null.
    ScaleFinder::BestMajorKeys(library, weights, &first, &second, nullptr);
    EXPECT_EQ(first.base, 0);
    EXPECT_EQ(second.base, 7);
}

} // namespace
