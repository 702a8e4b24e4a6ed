/*
 * Checks adding, removing and finding notes in a chord, and the pitch class sets built from them.
 * Edits work on the interval list above the root, while the searches by pitch add the root first
 * and, for a degree chord, need the scale to know it.
 */
#include "HarmonyTestSupport.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using harmonytest::MakeChord;
using harmonytest::NotesOf;

} // namespace

TEST(ChordEditsTest, AddAndRemoveIntervals) {
    struct Case {
        std::vector<int16> notes;
        bool add;
        int16 interval;
        std::vector<int16> result;
        bool hasAfter;
    };
    // Adding keeps the list in ascending order and skips an interval already there. Removing takes
    // out one entry only, so after the doubled 4 loses one the interval is still present.
    const Case cases[] = {
        {{0, 4, 7}, true, 11, {0, 4, 7, 11}, true},   {{0, 4, 7}, true, 2, {0, 2, 4, 7}, true},
        {{0, 4, 7}, true, 4, {0, 4, 7}, true},        {{}, true, 5, {5}, true},
        {{0, 4, 7, 10}, false, 7, {0, 4, 10}, false}, {{0, 4, 7, 10}, false, 9, {0, 4, 7, 10}, false},
        {{0, 4, 4, 7}, false, 4, {0, 4, 7}, true},
    };
    for (const Case& c : cases) {
        Chord chord = MakeChord(c.notes, 0);
        if (c.add)
            chord.AddInterval(c.interval);
        else
            chord.RemoveInterval(c.interval);
        EXPECT_EQ(NotesOf(chord), c.result);
        EXPECT_EQ(chord.HasInterval(c.interval), c.hasAfter);
    }

    // A full chord takes no further note.
    std::vector<int16> full;
    // The full chord holds even intervals only, so 1 is refused for lack of room and not as a
    // duplicate, even within the octave.
    for (int16 i = 0; i < Chord::kMaxNotes; ++i)
        full.push_back(int16(2 * i));
    Chord chord = MakeChord(full, 0);
    chord.AddInterval(1);
    EXPECT_EQ(chord.notecount, Chord::kMaxNotes);
    EXPECT_FALSE(chord.HasInterval(1));
}

TEST(ChordEditsTest, FindsNotesByIntervalAndPitchClass) {
    const Chord c = MakeChord({0, 4, 7}, 0);
    // The interval is folded into the octave: 16 - 12 = 4.
    EXPECT_EQ(c.IndexOfInterval(16), 1);
    EXPECT_EQ(c.IndexOfInterval(4), 1);
    EXPECT_EQ(c.IndexOfInterval(5), -1);

    const Chord g = MakeChord({0, 4, 7}, 7);
    EXPECT_EQ(g.NoteIndexOfPitchClass(62, nullptr), 2);
    EXPECT_EQ(g.NoteIndexOfPitchClass(60, nullptr), -1);

    // A degree chord is placed through the scale first: V in C major is G.
    const Scale cMajor("Major", 7, nullptr);
    Chord five = MakeChord({0, 4, 7}, 4);
    five.degree = 1;
    EXPECT_EQ(five.NoteIndexOfPitchClass(62, &cMajor), 2);
    // With no scale the 4 is read as root E, and D is not among its notes.
    EXPECT_EQ(five.NoteIndexOfPitchClass(62, nullptr), -1);
    EXPECT_EQ(five.NearestChordPitch(60, &cMajor), 59);

    struct Nearest {
        int16 pitch;
        int32 result;
    };
    // Pitch 62 lies two away from both 60 and 64, and the higher one wins the tie.
    for (const Nearest& n : {Nearest{62, 64}, Nearest{61, 60}, Nearest{64, 64}, Nearest{66, 67}})
        EXPECT_EQ(c.NearestChordPitch(n.pitch, nullptr), n.result) << n.pitch;
    EXPECT_EQ(MakeChord({}, 0).NearestChordPitch(60, nullptr), -1);
}

TEST(ChordEditsTest, CommonNotesAndPitchClassMask) {
    const Chord c = MakeChord({0, 4, 7}, 0);
    const Chord am = MakeChord({0, 3, 7}, 9);
    EXPECT_EQ(Chord::CommonPitchClassCount(&c, &am), 2);
    EXPECT_EQ(Chord::CommonPitchClassCount(&c, nullptr), 0);

    // Bit 11 stands for C and bit 0 for B, so C, E and G set bits 11, 7 and 4.
    EXPECT_EQ(c.PitchClassMask(), 0x890u);
    EXPECT_EQ(MakeChord({0}, 11).PitchClassMask(), 0x001u);
    EXPECT_EQ(MakeChord({}, 0).PitchClassMask(), 0u);
    // A root below C (a flattened first degree) still sets a bit of the octave.
    EXPECT_EQ(MakeChord({0, 4}, -1).PitchClassMask(), 0x001u | 0x100u);
}
