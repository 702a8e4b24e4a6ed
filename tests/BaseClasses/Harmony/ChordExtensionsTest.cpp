#include "HarmonyTestSupport.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using harmonytest::MakeChord;
using harmonytest::NotesOf;

} // namespace

TEST(ChordExtensionsTest, HasExtension) {
    struct Case {
        std::vector<int16> notes;
        int32 kind;
        bool has;
        int32 found; // -1: left untouched
    };
    const Case cases[] = {
        {{0, 4, 7, 10}, 7, true, 10},
        {{0, 4, 7, 10, 11}, 7, true, 11},
        {{0, 4, 7}, 7, false, -1},
        {{0, 4, 7, 10}, 8, false, -1},
        {{0, 4, 7}, 5, true, 7},
        {{0, 4, 7}, 3, true, 4},
        {{0, 2, 7}, 2, true, -1},
        {{0, 4, 7, 14}, 9, true, 14},
        {{0, 4, 7, 10, 17}, 11, true, 17},
        {{0, 4, 7, 21}, 13, true, 21},
        // A compound fifth is no 13th.
        {{0, 4, 7, 19}, 13, false, -1},
        {{0, 4, 7}, 1, false, -1},
        {{0, 4, 7}, 14, false, -1},
    };
    for (const Case& c : cases) {
        int32 found = -1;
        EXPECT_EQ(MakeChord(c.notes).HasExtension(c.kind, &found), c.has) << c.kind;
        EXPECT_EQ(found, c.found) << c.kind;
    }
}

TEST(ChordExtensionsTest, SetExtensionFitsTheChordRootToTheScale) {
    StandardHarmonyLibraries libraries;
    const Scale cMajor("Major", 7, nullptr);
    Chord degreeFive = MakeChord({0, 4, 7}, 4);
    degreeFive.degree = 1;
    struct Case {
        Chord chord;
        int32 kind;
        bool on;
        std::vector<int16> notes;
        const char* name;
    };
    const Case cases[] = {
        {MakeChord({0, 4, 7}, 0), 7, true, {0, 4, 7, 11}, "Major 7th"},
        // G in C major takes the F; D minor the C.
        {MakeChord({0, 4, 7}, 7), 7, true, {0, 4, 7, 10}, "7th"},
        {MakeChord({0, 3, 7}, 2), 7, true, {0, 3, 7, 10}, "Minor 7th"},
        {degreeFive, 7, true, {0, 4, 7, 10}, "7th"},
        {MakeChord({0, 4, 7}, 0), 9, true, {0, 4, 7, 14}, "Add 9"},
        {MakeChord({0, 4, 7, 10, 14}, 7), 13, true, {0, 4, 7, 10, 14, 21}, "13th"},
        // E minor in C major: its natural 13th (C#) is outside the key, the flat 13th (C) is taken, never the
        // compound fifth.
        {MakeChord({0, 3, 7, 10}, 4), 13, true, {0, 3, 7, 10, 20}, nullptr},
        {MakeChord({0, 4, 7, 19, 21}, 0), 13, false, {0, 4, 7, 19}, nullptr},
        // The ninth of B in C major is the flat ninth.
        {MakeChord({0, 3, 6, 10}, 11), 9, true, {0, 3, 6, 10, 13}, nullptr},
        {MakeChord({0, 4, 7, 10, 14}, 0), 9, false, {0, 4, 7, 10}, "7th"},
        {MakeChord({0, 4, 7, 10, 14}, 0), 7, false, {0, 4, 7, 14}, "Add 9"},
        // Other kinds only name the chord by its notes.
        {MakeChord({0, 4, 7}, 0), 5, true, {0, 4, 7}, "Major"},
    };
    for (const Case& c : cases) {
        Chord chord = c.chord;
        chord.SetExtension(c.kind, c.on, cMajor);
        EXPECT_EQ(NotesOf(chord), c.notes) << c.kind;
        if (c.name != nullptr) {
            EXPECT_STREQ(chord.name, c.name) << c.kind;
        }
        EXPECT_EQ(chord.base, c.chord.base);
        EXPECT_EQ(chord.degree, c.chord.degree);
    }

    // A note set the library lacks is named by its intervals.
    Chord odd = MakeChord({0, 4, 7}, 0);
    odd.SetExtension(13, true, cMajor);
    EXPECT_EQ(NotesOf(odd), (std::vector<int16>{0, 4, 7, 21}));
    EXPECT_STREQ(odd.name, "User 0-4-7-21");
}

TEST(ChordExtensionsTest, SpanKind) {
    struct Case {
        std::vector<int16> notes;
        int32 kind;
    };
    const Case cases[] = {
        {{0, 4, 7}, 5},
        {{0, 4, 7, 9}, 6},
        {{0, 4, 7, 10}, 7},
        {{0, 7, 12}, 8},
        {{0, 4, 7, 10, 14}, 9},
        {{0, 4, 7, 10, 14, 17}, 11},
        {{0, 4, 7, 10, 14, 17, 21}, 13},
        {{0, 24}, 0},
        {{}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeChord(c.notes).SpanKind(), c.kind);
}
