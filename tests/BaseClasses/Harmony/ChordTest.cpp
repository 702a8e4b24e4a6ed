/*
 * Checks the Chord record on its own, with no chord library set up: building it from a note list,
 * moving its root and octave, scoring its harmony, copying it and measuring its packed voicing.
 * The tests mostly build a chord through ChordFromNotes, often with the name "tmp" for a ready
 * major triad, and then write public fields directly before calling the method they check. Such
 * writes update nothing else, so a derived value like harmony is stale until it is computed again.
 * An octave or bass of -1 means none, and a saved octave of -10 means nothing is saved.
 */
#include "BaseClasses/Harmony/Chord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Only the first notecount entries are notes; the array is larger, so comparing it whole would
// bring in unused entries.
std::vector<int16> NotesOf(const Chord& chord) {
    return std::vector<int16>(chord.notes, chord.notes + chord.notecount);
}

TEST(ChordTest, DefaultChordIsEmptyAndUnusable) {
    const Chord chord;
    EXPECT_EQ(chord.notecount, 0);
    EXPECT_EQ(chord.bass, -1);
    EXPECT_EQ(chord.octave, -1);
    EXPECT_EQ(chord.savedoctave, -10);
    // The doublings start with 127, their end mark, and the section starts with 0, so a reader of
    // either stops at once on a new chord.
    EXPECT_EQ(chord.voicingdoublings[0], 127);
    EXPECT_EQ(chord.voicingdata[0], 0);
    EXPECT_TRUE(chord.enabled);
    EXPECT_FALSE(chord.IsUsable());
    EXPECT_EQ(chord.RootOrZero(), 0);
    EXPECT_STREQ(chord.voicing.Text(), "");
}

TEST(ChordTest, ChordFromNotes) {
    const int16 junk[2] = {3, 5};
    // The name "tmp" selects a ready major triad and overrides the other arguments: the notes {3,
    // 5}, kind 1 and bass 4 passed here end up as {0, 4, 7}, 0 and -1.
    const Chord tmp = Chord::ChordFromNotes("tmp", 2, junk, 1, 4, false);
    EXPECT_STREQ(tmp.name, "Major");
    EXPECT_STREQ(tmp.shortname, ",M,Maj");
    EXPECT_EQ(NotesOf(tmp), (std::vector<int16>{0, 4, 7}));
    EXPECT_EQ(tmp.kind, 0);
    EXPECT_EQ(tmp.bass, -1);
    // The pairs are 4, 7 and 3 semitones apart and score 0.6, 0.85 and 0.5, so the mean is 1.95 /
    // 3 = 0.65.
    EXPECT_FLOAT_EQ(tmp.harmony, 0.65f);

    const int16 single[1] = {64};
    // A last argument of true means the notes are absolute pitches: 64 gives octave 64 / 12 = 5
    // and root 64 % 12 = 4, and what is stored is the distance from that root, here 0.
    const Chord note = Chord::ChordFromNotes("", 1, single, 0, -1, true);
    EXPECT_EQ(note.octave, 5);
    EXPECT_EQ(note.base, 4);
    EXPECT_EQ(NotesOf(note), (std::vector<int16>{0}));

    const int16 triad[3] = {60, 64, 67};
    const Chord fromPitches = Chord::ChordFromNotes("Major", 3, triad, 0, -1, true);
    EXPECT_EQ(fromPitches.octave, 5);
    EXPECT_EQ(fromPitches.base, 0);
    EXPECT_EQ(NotesOf(fromPitches), (std::vector<int16>{0, 4, 7}));

    // The same numbers with false are taken as intervals and stored unchanged, with the octave
    // left unset and the root at 0. The caller has to know which kind of list it holds.
    const Chord intervals = Chord::ChordFromNotes("Major", 3, triad, 0, -1, false);
    EXPECT_EQ(intervals.octave, -1);
    EXPECT_EQ(intervals.base, 0);
    EXPECT_EQ(NotesOf(intervals), (std::vector<int16>{60, 64, 67}));

    // More notes than the record holds are cut to 32; a long name keeps 127 characters.
    std::vector<int16> many(40, 1);
    const std::string longName(200, 'x');
    const Chord big = Chord::ChordFromNotes(longName.c_str(), 40, many.data(), 0, -1, false);
    EXPECT_EQ(big.notecount, 32);
    EXPECT_EQ(std::strlen(big.name), 127u);
}

TEST(ChordTest, HarmonyIsMeanConsonanceOfAllPairs) {
    const int16 dominant[4] = {0, 4, 7, 10};
    // Four notes make 4 * 3 / 2 = 6 pairs; their scores add up to 2.85, so the chord scores 0.475.
    Chord chord = Chord::ChordFromNotes("7", 4, dominant, 0, -1, false);
    // Pairs: 4 .6, 7 .85, 10 .2, 3 .5, 6 .2, 3 .5.
    EXPECT_FLOAT_EQ(chord.harmony, (0.6f + 0.85f + 0.2f + 0.5f + 0.2f + 0.5f) / 6.0f);

    // Writing notecount does not refresh harmony, hence the explicit calls. With fewer than two
    // notes there are no pairs to average: a single note counts as fully consonant, and no notes
    // as 0.
    chord.notecount = 1;
    chord.ComputeHarmony();
    EXPECT_FLOAT_EQ(chord.harmony, 1.0f);
    chord.notecount = 0;
    chord.ComputeHarmony();
    EXPECT_FLOAT_EQ(chord.harmony, 0.0f);
}

TEST(ChordTest, SetRootAndSetBass) {
    struct Case {
        int32 octaveBefore;
        int16 value;
        int16 base;
        int32 octave;
    };
    // 64 brings its own octave, 64 / 12 = 5, which replaces the 3, and 24 turns an unset octave
    // into 2. 16 only supplies the root 16 % 12 = 4, and -1 wraps to 11 without touching the
    // octave.
    const Case cases[] = {
        {3, 5, 5, 3},  {3, 16, 4, 3},                    // a pitch in octave 1 keeps the octave
        {3, 64, 4, 5}, {-1, 24, 0, 2}, {-1, -1, 11, -1}, // below 0 folds into a pitch class
    };
    for (const Case& c : cases) {
        Chord chord;
        chord.octave = c.octaveBefore;
        chord.SetRoot(c.value);
        EXPECT_EQ(chord.base, c.base) << c.value;
        EXPECT_EQ(chord.octave, c.octave) << c.value;
    }

    Chord chord;
    // A negative bass is stored as -1, no bass, whereas a negative root wraps round to a pitch
    // class. 26 folds to 26 % 12 = 2.
    chord.SetBass(-3);
    EXPECT_EQ(chord.bass, -1);
    chord.SetBass(26);
    EXPECT_EQ(chord.bass, 2);
}

TEST(ChordTest, TransposeRoot) {
    struct Case {
        int16 base;
        int32 octave;
        int32 steps;
        int16 wantBase;
        int32 wantOctave;
    };
    // The octave moves by the rounded-down quotient, also below zero: 2 - 26 = -24 gives root 0
    // and octave 4 - 2 = 2, and 0 + 25 gives root 1 and octave 6. An unset octave stays -1 instead
    // of being counted up or down.
    const Case cases[] = {
        {11, 4, 2, 1, 5},     {11, -1, 2, 1, -1}, {0, 4, -1, 11, 3}, {5, 4, 3, 8, 4},
        {0, -1, -13, 11, -1}, {0, 4, 25, 1, 6}, // steps beyond an octave keep the root a pitch class
        {2, 4, -26, 0, 2},
    };
    for (const Case& c : cases) {
        Chord chord = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
        chord.base = c.base;
        chord.octave = c.octave;
        chord.TransposeRoot(c.steps);
        EXPECT_EQ(chord.base, c.wantBase) << c.base << " + " << c.steps;
        EXPECT_EQ(chord.octave, c.wantOctave) << c.base << " + " << c.steps;
    }

    // In a degree chord the base is a scale degree and not a semitone, so adding semitones would
    // be meaningless and the root stays at 4. A chord without notes is left alone as well.
    Chord degreeChord = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
    degreeChord.degree = 1;
    degreeChord.base = 4;
    degreeChord.TransposeRoot(3);
    EXPECT_EQ(degreeChord.base, 4);
    Chord empty;
    empty.base = 4;
    empty.TransposeRoot(3);
    EXPECT_EQ(empty.base, 4);
}

TEST(ChordTest, OctaveHelpersAndUsability) {
    Chord chord = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
    EXPECT_TRUE(chord.IsUsable());
    EXPECT_FALSE(chord.HasFixedOctave());
    chord.EnsureOctave();
    EXPECT_EQ(chord.octave, 5);
    EXPECT_TRUE(chord.HasFixedOctave());
    chord.ClearOctave();
    EXPECT_EQ(chord.Octave(), -1);
    // A guitar chord counts as fixed even while its octave is -1, so EnsureOctave has nothing to
    // fill in and leaves the -1, where the keyboard chord above got 5.
    chord.kind = Chord::kGuitarChord;
    EXPECT_TRUE(chord.HasFixedOctave());
    chord.EnsureOctave();
    EXPECT_EQ(chord.octave, -1);

    chord.enabled = false;
    EXPECT_FALSE(chord.IsUsable());
    // A null name and null notes are accepted with a count of 0. Raising the count afterwards is
    // not enough to make the chord usable without a name.
    Chord unnamed = Chord::ChordFromNotes(nullptr, 0, nullptr, 0, -1, false);
    unnamed.notecount = 3;
    EXPECT_FALSE(unnamed.IsUsable());
}

TEST(ChordTest, ChordCopyStartsFreshWorkingState) {
    // The fields get values that ChordCopy must visibly keep or replace. The harmony of 0, for
    // instance, does not fit a major triad, so 0.65 in the copy proves that it was computed again
    // and not carried over.
    Chord source = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
    source.relative = 1;
    source.degree = 0;
    source.renderedcount = 2;
    source.rendered[0] = 60;
    source.savedvoicing.SetTo("Open@0,1,0");
    source.voicing.SetTo("Close@0;0;0");
    std::strcpy(source.symbol, "C");
    source.harmony = 0.0f;
    source.enabled = false;
    source.length = 512;

    // ChordCopy is not a plain copy. The relative flag becomes degree 1 although the source's
    // degree is 0, the rendered notes, saved voicing and symbol are dropped, and the chord is
    // enabled again; voicing and length carry over. The copy constructor further down keeps all of
    // these as they are.
    const Chord copy = Chord::ChordCopy(&source);
    EXPECT_EQ(copy.degree, 1);
    EXPECT_EQ(copy.renderedcount, 0);
    EXPECT_STREQ(copy.savedvoicing.Text(), "");
    EXPECT_STREQ(copy.voicing.Text(), "Close@0;0;0");
    EXPECT_STREQ(copy.symbol, "");
    EXPECT_FLOAT_EQ(copy.harmony, 0.65f);
    EXPECT_TRUE(copy.enabled);
    EXPECT_EQ(copy.length, 512);

    const Chord plain(source);
    EXPECT_EQ(plain.degree, 0);
    EXPECT_EQ(plain.renderedcount, 2);
    EXPECT_STREQ(plain.savedvoicing.Text(), "Open@0,1,0");
    EXPECT_STREQ(plain.symbol, "C");
    EXPECT_FALSE(plain.enabled);

    const Chord fromNull = Chord::ChordCopy(nullptr);
    EXPECT_EQ(fromNull.notecount, 0);
    EXPECT_EQ(fromNull.savedoctave, -10);
}

// The plain copy and assignment: every field as the source has it, entries past the note count too, and
// voicing texts of any length owned by the copy alone.
TEST(ChordTest, ACopyOwnsItsTextsAndMatchesEveryField) {
    for (const size_t length : {size_t(31), size_t(32), size_t(200)}) {
        // Adds the text length to each failure message, since the same checks run once for each
        // length.
        SCOPED_TRACE(length);
        Chord source = Chord::ChordFromNotes("tmp", 0, nullptr, 0, -1, false);
        source.notecount = 2;
        // With a notecount of 2, the entries from index 2 on are not notes. Filling them too shows
        // that a copy takes the whole arrays and not just the counted part.
        for (int32 i = 0; i < Chord::kMaxNotes; ++i) {
            source.notes[i] = int16(3 * i + 1);
            source.pitches[i] = int16(40 + i);
        }
        source.voicing.SetTo(std::string(length, 'v').c_str());
        source.savedvoicing.SetTo(std::string(length, 's').c_str());
        source.length = 768;
        source.start = 256;

        Chord copy(source);
        EXPECT_EQ(std::memcmp(copy.notes, source.notes, sizeof(source.notes)), 0);
        EXPECT_EQ(std::memcmp(copy.pitches, source.pitches, sizeof(source.pitches)), 0);
        EXPECT_EQ(copy.notecount, 2);
        EXPECT_EQ(copy.length, 768);
        EXPECT_EQ(copy.start, 256);
        EXPECT_EQ(std::string(copy.voicing.Text()), std::string(length, 'v'));
        // One text is replaced and the other appended to, so storage shared with the source would
        // show up in the two checks that follow.
        copy.voicing.SetTo("changed");
        copy.savedvoicing += "+";
        EXPECT_EQ(std::string(source.voicing.Text()), std::string(length, 'v'));
        EXPECT_EQ(std::string(source.savedvoicing.Text()), std::string(length, 's'));

        Chord assigned;
        assigned = source;
        EXPECT_EQ(std::string(assigned.savedvoicing.Text()), std::string(length, 's'));
        EXPECT_EQ(std::memcmp(assigned.notes, source.notes, sizeof(source.notes)), 0);
        // Assigned to itself it stays as it was.
        Chord& same = assigned;
        // An assignment that released the target's texts before reading the source would lose them
        // here, because both are the same object.
        assigned = same;
        EXPECT_EQ(std::string(assigned.voicing.Text()), std::string(length, 'v'));
        EXPECT_EQ(assigned.notecount, 2);
    }
}

TEST(ChordTest, SetFromNoteListSkipsAbsentNotes) {
    Chord chord;
    chord.base = 7;
    // 255 marks an empty slot. The remaining entries close up in their order, so seven slots give
    // four notes, and the root set beforehand survives.
    const int16 list[7] = {0, 255, 4, 7, 255, 10, 255};
    chord.SetFromNoteList("7", list);
    EXPECT_STREQ(chord.name, "7");
    EXPECT_EQ(NotesOf(chord), (std::vector<int16>{0, 4, 7, 10}));
    EXPECT_EQ(chord.base, 7);
}

TEST(ChordTest, VoicingSectionLengthIsBoundedByTheField) {
    // The length includes the closing zero byte, so an empty section measures 1 and not 0.
    uint8 section[Chord::kVoicingBytes] = {};
    EXPECT_EQ(Chord::VoicingSectionLength(section), 1);
    const uint8 groups[] = {0x01, 0xFF, 0xFF, 0x42, 0x01, 0x02, 0x00};
    std::memcpy(section, groups, sizeof(groups));
    EXPECT_EQ(Chord::VoicingSectionLength(section), 7);
    // There is no closing zero anywhere, so the count has to stop at the end of the field.
    std::memset(section, 0xFF, sizeof(section));
    EXPECT_EQ(Chord::VoicingSectionLength(section), 64);
    // The order of these writes matters: clear everything, set byte 60, then fill only the 60
    // bytes before it. That leaves 0x1F with just three bytes behind it.
    std::memset(section, 0, sizeof(section));
    section[60] = 0x1F; // a group whose values would run past the end
    std::memset(section, 0xFF, 60);
    EXPECT_EQ(Chord::VoicingSectionLength(section), 64);
}

TEST(ChordTest, AppendNotInScaleMarkStaysInsideTheBuffer) {
    char name[16] = "Cm";
    AppendNotInScaleMark(name, sizeof(name));
    EXPECT_STREQ(name, "Cm (!)");
    // The mark would need 5 + 4 characters and a terminator, 10 bytes in all. With room for 7 the
    // name stays whole and gets no partial mark.
    char tight[7] = "Cmaj7";
    AppendNotInScaleMark(tight, sizeof(tight));
    EXPECT_STREQ(tight, "Cmaj7");
}

// Chord, scale and bass notes of a transposed phrase share one rounding: the nearest octave, halves away
// from zero, so no kind of note moves an octave when the others do not.
TEST(ChordTest, TransposeOctavesRoundsToTheNearestOctave) {
    // 18 semitones are 1.5 octaves and give 2, and -18 gives -2. Plain integer division would
    // yield 1 and -1, and 0 for a step of 6.
    const int32 rows[][2] = {{0, 0},  {5, 0},  {6, 1},   {7, 1},   {17, 1},   {18, 2},
                             {-1, 0}, {-5, 0}, {-6, -1}, {-7, -1}, {-18, -2}, {-19, -2}};
    for (const auto& row : rows)
        EXPECT_EQ(Chord::TransposeOctaves(row[0]), row[1]) << row[0];
}

} // namespace
