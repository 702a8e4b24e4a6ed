/*
 * Checks the texts made from chords and scales: full names in several notations, interval and note
 * lists, short name aliases and readable scale names. Chords come from the fixture's Letter, and
 * Degree turns such a chord into a degree chord. Spelling depends on the scale and on model
 * settings, which some tests override for a limited scope.
 */
#include "HarmonyTestSupport.h"

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

class ChordNamesTest : public harmonytest::LibraryChordTest {
protected:
    // The index is first passed as a letter root and gets its new meaning only when degree is set
    // to 1. An octave of -1 leaves it unset.
    static Chord Degree(const char* type, int16 degreeIndex, int32 octave = -1) {
        Chord chord = Letter(type, degreeIndex);
        chord.degree = 1;
        chord.octave = octave;
        return chord;
    }
};

TEST_F(ChordNamesTest, NameText) {
    Chord withOctave = Letter("Major", 0);
    withOctave.octave = 4;
    Chord voiced = Letter("Major", 0);
    voiced.SetVoicing(CxString("1ST INV@1;0;0"));
    Chord bFlat = Degree("Major", 6);
    bFlat.basealter = -1;
    struct Case {
        const char* what;
        Chord chord;
        int32 notation;
        const Scale* scale;
        const char* expected;
    };
    // The printed octave is one below the stored one, so 4 reads C3, and an unset octave prints
    // nothing. Letters show a set octave unasked, while numerals need kNotationWithOctave. In
    // function notation the D is the dominant and not the note D; the same chord in letters is G.
    // Notation 7 leaves only the type name.
    const Case cases[] = {
        {"octave 4", withOctave, kNotationLetters, nullptr, "C3 Major"},
        {"octave unset", Letter("Major", 0), kNotationLetters, nullptr, "C Major"},
        {"bass", Letter("Major", 0, 4), kNotationLetters, nullptr, "C Major/E"},
        {"voicing", voiced, kNotationLetters, nullptr, "C Major [1ST INV]"},
        {"degree in letters", Degree("Major", 4), kNotationLetters, &cMajor, "G Major"},
        {"degree with octave in letters", Degree("Major", 4, 5), kNotationLetters, &cMajor, "G4 Major"},
        {"numeral with octave", Degree("Major", 4, 5), kNotationUniversal | kNotationWithOctave, &cMajor,
         "V4 Major"},
        {"numeral, octave not asked", Degree("Major", 4, 5), kNotationUniversal, &cMajor, "V Major"},
        {"accidental", bFlat, kNotationAsStored, nullptr, "bVII Major"},
        {"traditional", Degree("Minor", 1), kNotationTraditional, &cMajor, "ii Minor"},
        {"traditional sus", Degree("Sus4", 4), kNotationTraditional, &cMajor, "V Sus4"},
        {"function", Degree("Major", 4), kNotationFunctions, &cMajor, "D Major"},
        {"letter chord converted", Letter("Minor", 9), kNotationTraditional, &cMajor, "VI Minor"},
        {"other notation", Degree("Major", 4), 7, &cMajor, "Major"},
    };
    for (const Case& c : cases) {
        Chord chord = c.chord;
        EXPECT_STREQ(chord.NameText(c.notation, c.scale), c.expected) << c.what;
    }

    Chord empty;
    std::strcpy(empty.name, "Nothing");
    // This compares pointers, not characters: a chord without notes must hand back its own name
    // buffer.
    EXPECT_EQ(empty.NameText(kNotationLetters, nullptr), empty.name);
}

TEST_F(ChordNamesTest, IntervalAndNoteLists) {
    // The old content shows that the text is replaced and not appended to.
    CxString out("stale");
    const int16 wide[4] = {0, 4, 7, 23};
    EXPECT_STREQ(Chord::ChordFromNotes("x", 4, wide, 0, -1, false).IntervalNamesText(out, false).Text(),
                 "R-3-5-?");
    EXPECT_STREQ(Letter("Major 7th", 0).IntervalNamesText(out, false).Text(), "R-3-5-7");
    // The literal is split before the 7 because a hex escape takes in all hex digits that follow
    // it, so joined together the 7 would become part of the escape.
    EXPECT_EQ(std::string(Letter("7th", 0).IntervalNamesText(out, true).Text()), "R-3-5-\xE2\x99\xAD"
                                                                                 "7");
    {
        // The wish alone decides for interval names.
        ScopedModelSetting ascii(ModelSetting::kUseUtf8ForSharpFlat, 0);
        EXPECT_EQ(std::string(Letter("7th", 0).IntervalNamesText(out, true).Text()), "R-3-5-\xE2\x99\xAD"
                                                                                     "7");
    }

    EXPECT_STREQ(Letter("Major", 2).NoteNamesText(out, nullptr, false).Text(), "D, F#, A");
    Scale fMajor("Major", 7, nullptr);
    fMajor.base = 5;
    // With no scale D major is spelled with F#, but inside F major pitch class 10 becomes Bb.
    EXPECT_STREQ(Letter("Major", 10).NoteNamesText(out, &fMajor, false).Text(), "Bb, D, F");
    // The object lives to the end of the test, so checks that expect sharps have to come before
    // it.
    ScopedModelSetting flats(ModelSetting::kChordNotation, 2);
    EXPECT_STREQ(Letter("Major", 2).NoteNamesText(out, nullptr, false).Text(), "D, Gb, A");
}

TEST_F(ChordNamesTest, DisplayNameAliases) {
    Chord chord = Letter("Minor 7th", 2);
    // Aliases are separated by commas and picked by an index from 0; an index past the last one
    // gives null.
    std::strcpy(chord.shortname, "m7,min7");
    EXPECT_STREQ(chord.DisplayName(false, 1, nullptr), "Dmin7");
    EXPECT_EQ(chord.DisplayName(false, 2, nullptr), nullptr);
    chord.bass = 5;
    EXPECT_STREQ(chord.DisplayName(true, 0, nullptr), "Dm7/F");
    Chord single = Letter("Major", 6);
    std::strcpy(single.shortname, "M");
    EXPECT_STREQ(single.DisplayName(false, 0, nullptr), "GbM");
    EXPECT_EQ(single.DisplayName(false, 1, nullptr), nullptr);
}

TEST_F(ChordNamesTest, ScaleTexts) {
    Scale dorian("Dorian", 7, std::array<int16, 7>{0, 2, 3, 5, 7, 9, 10}.data());
    dorian.base = 2;
    EXPECT_STREQ(dorian.ReadableName(), "D Dorian");
    EXPECT_EQ(dorian.ReadableNameString(), "D Dorian");

    // This scale and dumped below are built alike apart from the name, yet only the other one
    // shows its root, so the name Auto itself selects this form, with the chord in brackets once
    // there is one.
    Scale automatic("Auto", 7, nullptr);
    EXPECT_STREQ(automatic.ReadableName(), "Auto");
    automatic.chord = Letter("Major", 0);
    EXPECT_STREQ(automatic.ReadableName(), "Auto (C Major)");
    automatic.chord.name[0] = '\0';
    EXPECT_STREQ(automatic.ReadableName(), "Auto (Wrong Chord!)");

    // A name longer than the cache is cut.
    Scale longName((std::string(100, 'n')).c_str(), 7, nullptr);
    // The length leaves one byte of the array for the closing zero.
    EXPECT_EQ(std::strlen(longName.ReadableName()), sizeof(longName.readableName) - 1);

    Chord triad = Letter("Major", 0);
    triad.Render(&cMajor);
    CxString list;
    // The markers go round the scale notes that the triad contains; without a chord the same list
    // comes out unmarked.
    EXPECT_STREQ(cMajor.NoteListText(list, &triad, "<", ">").Text(), "<C>, D, <E>, F, <G>, A, B");
    EXPECT_STREQ(cMajor.NoteListText(list, nullptr, "<", ">").Text(), "C, D, E, F, G, A, B");

    Scale dumped("Major", 7, nullptr);
    const std::string dump = dumped.Dump().Text();
    EXPECT_NE(dump.find("base=0 octave=-1 name=Major 7{0 2 4 5 7 9 11 }  readable name=C Major\n"),
              std::string::npos)
        << dump;
    // Dump also fills the cached name, which is read here without a call to ReadableName.
    EXPECT_STREQ(dumped.readableName, "C Major");
}

} // namespace
