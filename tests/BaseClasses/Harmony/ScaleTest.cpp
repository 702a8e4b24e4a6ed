/*
 * Exercises how Scale is built, looked up, compared and spelled, and how ScalePool hands its
 * objects out again. Scales come either from a name through Make, which passes no intervals, or
 * from a mode number or SetByName, which draw on a harmony library. That library is shared state:
 * lookups succeed only while a StandardHarmonyLibraries object is alive, so its scope decides what
 * the mode test expects. The note spelling test depends on model settings in the same way and sets
 * them afresh for each case.
 */
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/ScalePool.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Copies only the first count entries, so unused slots never enter a comparison. The vector owns
// its values, which lets callers pass a temporary Scale.
std::vector<int16> IntervalsOf(const Scale& scale) {
    return std::vector<int16>(scale.intervals, scale.intervals + scale.count);
}

// Null intervals leave the constructor to work from the name alone: "Major" gets its steps, while
// "Dorian" gets seven zeros. The base is assigned afterwards because this constructor takes none.
Scale Make(const char* name, int16 base) {
    Scale scale(name, 7, nullptr);
    scale.base = base;
    return scale;
}

TEST(ScaleTest, ConstructionFromNameAndIntervals) {
    const int16 three[3] = {0, 3, 9};
    // A known name wins over the caller's data: three intervals go in, the seven of major come
    // out.
    EXPECT_EQ(IntervalsOf(Scale("Major", 3, three)), (std::vector<int16>{0, 2, 4, 5, 7, 9, 11}));
    // A count of 0 without intervals yields all twelve semitones, so interval 11 sits at index 11.
    const Scale chromatic("tmp", 0, nullptr);
    EXPECT_EQ(chromatic.count, 12);
    EXPECT_EQ(chromatic.intervals[11], 11);
    const Scale dorian("Dorian", 7, nullptr);
    EXPECT_EQ(IntervalsOf(dorian), std::vector<int16>(7, 0));
    EXPECT_EQ(IntervalsOf(Scale("Three", 3, three)), (std::vector<int16>{0, 3, 9}));

    // Count is capped at 12, so the last eight of these twenty values are dropped.
    std::vector<int16> many(20, 1);
    EXPECT_EQ(Scale("Many", 20, many.data()).count, 12);
    const std::string longName(300, 'n');
    // The name is cut to 127 characters, however long the input.
    EXPECT_EQ(std::strlen(Scale(longName.c_str(), 0, nullptr).name), 127u);

    // A default scale is enabled yet unusable, so what it lacks is notes. The disabled scale below
    // shows the other half: IsUsable needs both notes and the flag, HasNotes ignores the flag.
    const Scale empty;
    EXPECT_FALSE(empty.IsUsable());
    EXPECT_FALSE(empty.HasNotes());
    EXPECT_TRUE(empty.enabled);
    EXPECT_EQ(empty.chord.notecount, 0);
    Scale disabled("Major", 7, nullptr);
    EXPECT_TRUE(disabled.IsUsable());
    EXPECT_TRUE(disabled.IsHeptatonic());
    disabled.enabled = false;
    EXPECT_FALSE(disabled.IsUsable());
    EXPECT_TRUE(disabled.HasNotes());
}

TEST(ScaleTest, ModeConstructorAndSetByNameUseTheLibrary) {
    {
        // Must outlive every lookup in this block. The closing brace destroys it, which is what
        // makes the fallback checks further down meaningful.
        StandardHarmonyLibraries libraries;
        // Mode numbers outside 0..6 are clamped to the nearest end: -3 becomes 0 (Major) and 99
        // becomes 6 (Locrian).
        EXPECT_STREQ(Scale(-3).name, "Major");
        const Scale locrian(99);
        EXPECT_STREQ(locrian.name, "Locrian");
        EXPECT_EQ(locrian.intervals[4], 6);
        EXPECT_STREQ(Scale(5).name, "Minor");

        Scale scale;
        EXPECT_EQ(scale.SetByName("Dorian", 2), 0);
        EXPECT_EQ(scale.base, 2);
        EXPECT_EQ(scale.intervals[2], 3);
        // A failed lookup still stores the new base. Intervals and name stay with the earlier
        // scale, so a caller that ignores -1 holds Dorian moved from 2 to 4.
        EXPECT_EQ(scale.SetByName("Nonesuch", 4), -1);
        EXPECT_EQ(scale.base, 4);
        EXPECT_STREQ(scale.name, "Dorian");
    }
    // Without a library every mode falls back to major.
    const Scale fallback(3);
    EXPECT_STREQ(fallback.name, "Major");
    EXPECT_EQ(fallback.count, 7);
    Scale scale;
    EXPECT_EQ(scale.SetByName("Major", 9), -1);
    EXPECT_EQ(scale.base, 9);
}

TEST(ScaleTest, Membership) {
    const Scale cMajor = Make("Major", 0);
    // Negative pitches wrap upwards into 0..11: -1 becomes 11, the B of C major, and -120 becomes
    // 0.
    EXPECT_TRUE(cMajor.ContainsPitchClass(-1));
    EXPECT_TRUE(cMajor.ContainsPitchClass(-120));
    EXPECT_FALSE(cMajor.ContainsPitchClass(61));
    EXPECT_FALSE(Scale().ContainsPitchClass(60));
    const Scale dMajor = Make("Major", 2);
    // The base is subtracted before the test: 66 - 2 = 64, which folds to step 4 and belongs to
    // major, while 65 folds to 3 and does not.
    EXPECT_TRUE(dMajor.ContainsPitchClass(66));
    EXPECT_FALSE(dMajor.ContainsPitchClass(65));
    EXPECT_TRUE(dMajor.ContainsInterval(-1)); // the base plays no part
    EXPECT_FALSE(dMajor.ContainsInterval(6));

    Scale other = dMajor;
    std::strcpy(other.name, "Ionian");
    // Equality ignores the name but not the base.
    EXPECT_TRUE(other.IsSame(dMajor));
    other.base = 0;
    EXPECT_FALSE(other.IsSame(dMajor));
}

TEST(ScaleTest, ContainsChordRendersThroughTheScale) {
    const Scale cMajor = Make("Major", 0);
    Chord chord = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
    EXPECT_TRUE(cMajor.ContainsChord(chord));
    chord.base = 2;
    EXPECT_FALSE(cMajor.ContainsChord(chord));
    EXPECT_EQ(chord.pitchcount, 0); // the argument is left alone
    // With the degree set, base 4 counts as a scale step from zero, the fifth, and no longer as a
    // pitch class.
    chord.degree = 1;
    chord.base = 4; // V
    EXPECT_TRUE(cMajor.ContainsChordNotes(chord));
    EXPECT_TRUE(cMajor.ContainsChord(Chord()));
    EXPECT_FALSE(Scale().ContainsChord(Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false)));
}

TEST(ScaleTest, Accidentals) {
    struct Case {
        const char* name;
        int16 base;
        int32 flats;
    };
    // The result has three states: 1 for flats, 0 for sharps, -1 when the name gives no answer.
    // Capitals matter in part, since "minor" is recognised but "MAJOR" is not.
    const Case cases[] = {{"Major", 5, 1},          {"Major", 6, 0},   {"Minor", 9, 0},  {"Minor", 2, 1},
                          {"Harmonic Minor", 1, 0}, {"Dorian", 0, -1}, {"MAJOR", 0, -1}, {"minor", 5, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.name, c.base).UsesFlats(), c.flats) << c.name << " " << c.base;
}

TEST(ScaleTest, WriteNoteName) {
    const Scale cMajor = Make("Major", 0);
    const Scale fMajor = Make("Major", 5);
    struct Case {
        int32 notation;
        int32 utf8;
        const Scale* scale;
        int16 pitch;
        bool unicode;
        const char* want;
    };
    // Notation 0 follows the scale, so pitch 70 is A# in C major and Bb in F major, and Bb with no
    // scale at all. Notation 1 forces sharps and 2 forces flats. The Unicode sign needs both the
    // argument and the setting; with either off, plain # or b is written. Pitch -2 folds to 10.
    const Case cases[] = {
        {0, 1, &cMajor, 70, false, "A#"},           {0, 1, &fMajor, 70, false, "Bb"},
        {0, 1, nullptr, 70, false, "Bb"},           {1, 1, &fMajor, 70, false, "A#"},
        {2, 1, &cMajor, 61, false, "Db"},           {0, 1, &fMajor, 70, true, "B\xE2\x99\xAD"},
        {0, 1, &cMajor, 66, true, "F\xE2\x99\xAF"}, {0, 0, &fMajor, 70, true, "Bb"},
        {1, 1, nullptr, -2, false, "A#"},           {1, 1, nullptr, 64, true, "E"},
    };
    for (const Case& c : cases) {
        ScopedModelSetting notation(ModelSetting::kChordNotation, c.notation);
        ScopedModelSetting utf8(ModelSetting::kUseUtf8ForSharpFlat, c.utf8);
        char out[Scale::kNoteNameSize];
        EXPECT_STREQ(WriteNoteName(c.pitch, out, c.scale, c.unicode), c.want) << c.pitch;
    }
}

TEST(ScaleTest, SortKeyAndModeIndex) {
    struct Case {
        const char* name;
        int32 count;
        int32 sortKey;
        int32 mode;
    };
    // SortKey accepts "major" in lower case, ModeIndex does not. Ionian and Major share mode 0 but
    // sort apart. Unlisted names sort by size: 100 for seven notes, otherwise 200 plus the count,
    // so five notes give 205 and eight give 208.
    const Case cases[] = {
        {"major", 7, 0, -1},          {"Major", 7, 0, 0},          {"Minor", 7, 1, 5},
        {"melodic minor", 7, 13, -1}, {"Locrian", 7, 26, 6},       {"Ionian", 7, 20, 0},
        {"Gypsy Minor", 7, 31, -1},   {"Super Lydian", 7, 43, -1}, {"Hirajoshi", 5, 205, -1},
        {"Bebop", 8, 208, -1},        {"Custom", 7, 100, -1},
    };
    for (const Case& c : cases) {
        Scale scale(c.name, c.count, nullptr);
        EXPECT_EQ(scale.SortKey(), c.sortKey) << c.name;
        EXPECT_EQ(scale.ModeIndex(), c.mode) << c.name;
    }
}

TEST(ScaleTest, NameListsAreFixed) {
    // Equal addresses show that repeated calls return one shared list, not a fresh copy.
    EXPECT_EQ(&Scale::RomanNumerals(), &Scale::RomanNumerals());
    EXPECT_EQ(Scale::RomanNumerals().CountItems(), 24);
    EXPECT_STREQ(Scale::RomanNumerals().ItemAt(23), "XXIV");
    EXPECT_EQ(Scale::RomanNumerals().ItemAt(24), nullptr);
    EXPECT_STREQ(Scale::SharpFlatNoteNames().ItemAt(10), "A#/Bb");
    EXPECT_STREQ(Scale::UnicodeFlatNoteNames().ItemAt(1), "D\xE2\x99\xAD");
    EXPECT_STREQ(Scale::UnicodeSharpNoteNames().ItemAt(8), "G\xE2\x99\xAF");
    EXPECT_STREQ(Scale::SharpNoteNames().ItemAt(3), "D#");
    EXPECT_STREQ(Scale::ModeNamesWithAliases().ItemAt(5), "Minor/Aeolian");
    EXPECT_STREQ(Scale::ModeNames().ItemAt(6), "Locrian");
    EXPECT_EQ(Scale::ModeNames().CountItems(), 7);
}

// ReleaseAll keeps the objects and only makes them available again, so earlier pointers stay valid
// and come back in creation order. CountItems includes released scales and grows only when none is
// left to reuse, here at the fourth. Since contents are not reset, whoever acquires a scale must
// overwrite it.
TEST(ScaleTest, PoolReusesReleasedScalesInOrder) {
    ScalePool pool;
    Scale* first = pool.Acquire();
    Scale* second = pool.Acquire();
    Scale* third = pool.Acquire();
    EXPECT_EQ(pool.CountItems(), 3);
    first->base = 7;
    pool.ReleaseAll();
    EXPECT_EQ(pool.Acquire(), first);
    EXPECT_EQ(first->base, 7); // contents stay
    EXPECT_EQ(first->poolMark, 0);
    EXPECT_EQ(pool.Acquire(), second);
    EXPECT_EQ(pool.Acquire(), third);
    Scale* fourth = pool.Acquire();
    EXPECT_EQ(pool.CountItems(), 4);
    EXPECT_EQ(pool.ItemAt(3), fourth);
}

} // namespace
