/*
 * Checks the conversion of a pitch into a note stored relative to a chord or scale. The main tests
 * work as a round trip: convert a pitch into flags, index, steps, semitones and octaves, then
 * resolve those fields against the same harmony and expect the starting pitch. Tables then pin the
 * exact encoding for chosen modes, since several encodings could resolve to the same pitch. The
 * rest covers missing harmony, the two-scale variant and offsets counted from a given chord note.
 */
#include "BaseClasses/Phrases/PitchToRelativeNote.h"
#include "BaseClasses/Core/PhraseNote.h"
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Phrases/NoteResolution.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Starts with junk instead of zeros, so an output the converter fails to write shows up as 99 or
// 0xDEAD and not as a plausible 0.
struct Fields {
    uint32 flags = 0xDEAD;
    int8 index = 99;
    int8 steps = 99;
    int8 semitones = 99;
    int8 octaves = 99;
};

class PitchToRelativeNoteTest : public ::testing::Test {
protected:
    // The chord is passed as non-const, so callers build a new one for resolving instead of
    // reusing this one.
    Fields Convert(int32 mode, int32 pitch, const Scale* scale, Chord* chord) {
        Fields f;
        PitchToRelativeNote(mode, pitch, scale, chord, &f.flags, &f.index, &f.steps, &f.semitones,
                            &f.octaves);
        return f;
    }
    Fields ConvertWithScales(int32 mode, int32 pitch, const Scale* chordScale, const Scale* noteScale,
                             Chord* chord) {
        Fields f;
        PitchToRelativeNoteWithScales(mode, pitch, chordScale, noteScale, chord, &f.flags, &f.index, &f.steps,
                                      &f.semitones, &f.octaves);
        return f;
    }
    // Rebuilds a note from the stored fields alone, without setting its pitch, so the answer has
    // to come from the relative encoding. Transposition is disabled to let the result be compared
    // directly with the original pitch.
    static int16 Resolve(const Fields& f, Chord& chord, const Scale& scale) {
        PhraseNote note;
        note.noteflags = f.flags;
        note.noteindex = f.index;
        note.noteoffsetsteps = f.steps;
        note.noteoffsetsemi = f.semitones;
        note.octaveoffset = f.octaves;
        note.notelength = 256;
        return ResolveNotePitch(note, &chord, &scale, false, false, kTransposeDisable, 0, true);
    }

    StandardHarmonyLibraries libraries;
    // Given by name with no note list, yet the tests count on C major: 62 is treated as a scale
    // tone, 61 and 63 are not.
    Scale cMajor{"Major", 0, nullptr};
};

// What is stored must sound as the pitch it came from, against the same harmony, in every mode.
TEST_F(PitchToRelativeNoteTest, EveryModeResolvesBackToThePitch) {
    const char* chords[] = {"C", "Am", "G7", "F/A", "Bdim"};
    for (const char* name : chords) {
        for (int32 mode = 0; mode <= 6; ++mode) {
            for (int32 pitch = 36; pitch <= 96; ++pitch) {
                Chord chord = Chord::ChordFromText(name);
                const Fields f = Convert(mode, pitch, &cMajor, &chord);
                // A second chord from the same text keeps the result independent of any state the
                // conversion left in the first.
                Chord fresh = Chord::ChordFromText(name);
                EXPECT_EQ(Resolve(f, fresh, cMajor), pitch)
                    << name << " mode " << mode << " pitch " << pitch << " flags " << f.flags;
            }
        }
    }
}

TEST_F(PitchToRelativeNoteTest, DrawnNotesWithTwoScalesResolveBack) {
    const int16 minor[] = {0, 2, 3, 5, 7, 8, 10};
    Scale aMinor("Minor", 7, minor);
    // Based on A, the scale has the same pitch classes as C major but numbers them differently:
    // degree 0 is A here and C there. A degree stored against the wrong scale would therefore
    // resolve to another pitch.
    aMinor.SetBase(9);
    for (int32 mode = 0; mode <= 6; ++mode) {
        for (int32 pitch = 40; pitch <= 90; ++pitch) {
            Chord chord = Chord::ChordFromText("Am");
            const Fields f = ConvertWithScales(mode, pitch, &cMajor, &aMinor, &chord);
            Chord fresh = Chord::ChordFromText("Am");
            EXPECT_EQ(Resolve(f, fresh, aMinor), pitch) << "mode " << mode << " pitch " << pitch;
        }
    }
}

TEST_F(PitchToRelativeNoteTest, KindsAndOffsetsByMode) {
    struct Row {
        const char* what;
        int32 mode;
        int32 pitch;
        const char* chord;
        uint32 flags;
        int32 index, steps, semitones, octaves;
    };
    // In mode 0, pitch 66 is degree 3 (F, 65) plus one semitone. Chord modes pick the nearest
    // chord note: 63 is E (64) minus 1, not C plus 3. Pitch 62 is 2 away from both C and E and
    // goes to the lower one.
    const Row rows[] = {
        {"scale degree with alteration", 0, 66, "C", 0x12, 3, 0, 1, 0},
        {"absolute", 6, 66, "C", 0x4000, 66, 0, 0, 0},
        {"chord note exact", 1, 64, "C", 0x11, 1, 0, 0, 0},
        {"chord note an octave up", 1, 76, "C", 0x11, 1, 0, 0, 1},
        {"chord note, semitones only in mode 1", 1, 62, "C", 0x11, 0, 0, 2, 0},
        {"chord note + scale steps", 3, 62, "C", 0x41, 0, 1, 0, 0},
        {"chord note + semitones for a non-scale tone", 3, 63, "C", 0x11, 1, 0, -1, 0},
        {"mode 2 as mode 3", 2, 62, "C", 0x41, 0, 1, 0, 0},
        {"bass + semitones", 5, 62, "C", 0x90, 0, 0, 2, 0},
        {"bass + steps for a scale tone", 4, 62, "C", 0xC0, 0, 1, 0, 0},
        {"bass + semitones for a non-scale tone", 4, 61, "C", 0x90, 0, 0, 1, 0},
    };
    for (const Row& row : rows) {
        Chord chord = Chord::ChordFromText(row.chord);
        const Fields f = Convert(row.mode, row.pitch, &cMajor, &chord);
        EXPECT_EQ(f.flags, row.flags) << row.what;
        EXPECT_EQ(f.index, row.index) << row.what;
        EXPECT_EQ(f.steps, row.steps) << row.what;
        EXPECT_EQ(f.semitones, row.semitones) << row.what;
        EXPECT_EQ(f.octaves, row.octaves) << row.what;
    }
}

TEST_F(PitchToRelativeNoteTest, MissingHarmonyKeepsThePitchAbsolute) {
    Chord chord = Chord::ChordFromText("C");
    // A default chord is not the same as a null one: null falls back to an absolute pitch, whereas
    // this one is stored relative to the bass.
    Chord empty;
    struct Row {
        const char* what;
        int32 mode;
        int32 pitch;
        const Scale* scale;
        Chord* chord;
        int32 index;
    };
    // The fallback puts the pitch itself in the index. That index is an int8, so values are
    // clamped to 0 to 127: 200 becomes 127 and -5 becomes 0.
    const Row rows[] = {
        {"scale mode without a scale", 0, 66, nullptr, &chord, 66},
        {"chord mode without a scale", 3, 66, nullptr, &chord, 66},
        {"chord mode without a chord", 1, 66, &cMajor, nullptr, 66},
        {"unknown mode", 9, 66, &cMajor, &chord, 66},
        {"absolute above MIDI's range", 6, 200, &cMajor, &chord, 127},
        {"absolute below MIDI's range", 6, -5, &cMajor, &chord, 0},
    };
    for (const Row& row : rows) {
        const Fields f = Convert(row.mode, row.pitch, row.scale, row.chord);
        EXPECT_EQ(f.flags, PhraseNote::kAbsolute) << row.what;
        EXPECT_EQ(f.index, row.index) << row.what;
        EXPECT_EQ(f.steps, 0) << row.what;
        EXPECT_EQ(f.semitones, 0) << row.what;
        EXPECT_EQ(f.octaves, 0) << row.what;
    }
    // A chord that renders nothing leaves the chord-note path to the bass, with real offsets.
    const Fields f = Convert(1, 62, &cMajor, &empty);
    EXPECT_EQ(f.flags, 0x90u);
    EXPECT_EQ(f.index, 0);
    EXPECT_EQ(f.steps, 0);
}

// In modes 4 and 5 the single-scale conversion is relative to the bass, giving 0xC0 or 0x90 for
// pitch 62. The two-scale one uses the nearest chord note instead, with steps for scale tones and
// semitones for the rest.
TEST_F(PitchToRelativeNoteTest, DrawnNotesTakeTheChordPathInEveryChordMode) {
    for (int32 mode : {4, 5}) {
        Chord chord = Chord::ChordFromText("C");
        EXPECT_EQ(ConvertWithScales(mode, 62, &cMajor, &cMajor, &chord).flags, 0x41u) << mode;
        EXPECT_EQ(ConvertWithScales(mode, 63, &cMajor, &cMajor, &chord).flags, 0x11u) << mode;
    }
    Chord chord = Chord::ChordFromText("C");
    // Mode 1 stays with semitones even though 62 is a scale tone.
    EXPECT_EQ(ConvertWithScales(1, 62, &cMajor, &cMajor, &chord).flags, 0x11u);
}

TEST_F(PitchToRelativeNoteTest, ChordNoteOffsetFromBottomAndTop) {
    Chord chord = Chord::ChordFromText("C");
    uint32 flags = 0;
    int8 index = 0;
    int8 offset = 0;
    // Negative indexes count down from the top of the chord. The expected offset is taken from the
    // chord itself, so no voicing is hard-coded.
    const int32 top = chord.NotePitchFromTop(-1, nullptr);
    PitchToChordNoteOffset(70, -1, true, nullptr, &chord, &flags, &index, &offset);
    EXPECT_EQ(flags, 0x211u);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(offset, 70 - top);

    // Without a scale the distance from C to D is 2 semitones; with one, as in the next call, it
    // is 1 step, and the flags record which unit applies.
    PitchToChordNoteOffset(62, 0, false, nullptr, &chord, &flags, &index, &offset);
    EXPECT_EQ(flags, 0x11u);
    EXPECT_EQ(offset, 2);
    PitchToChordNoteOffset(62, 0, false, &cMajor, &chord, &flags, &index, &offset);
    EXPECT_EQ(flags, 0x41u);
    EXPECT_EQ(offset, 1);

    // Counted from the top with scale steps, the note still resolves from the top.
    for (int32 pitch = 60; pitch <= 84; ++pitch) {
        // The offset below is written into the steps field, which fits scale tones alone; another
        // pitch would come back as semitones and be misread as steps.
        if (!cMajor.ContainsPitchClass(int16(pitch)))
            continue;
        Chord c = Chord::ChordFromText("C");
        Fields f;
        PitchToChordNoteOffset(pitch, -1, true, &cMajor, &c, &f.flags, &f.index, &f.steps);
        // This function has no outputs for semitones and octaves, so their junk values must be
        // cleared before resolving.
        f.semitones = 0;
        f.octaves = 0;
        EXPECT_EQ(f.flags & PhraseNote::kCountFromTop, PhraseNote::kCountFromTop) << pitch;
        Chord fresh = Chord::ChordFromText("C");
        EXPECT_EQ(Resolve(f, fresh, cMajor), pitch) << pitch;
    }
}

} // namespace
