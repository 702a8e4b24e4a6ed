/*
 * Checks that chord text turns into the right Chord fields and that a formatted symbol reads back
 * as the same chord. Text goes through ChordFromText, or through Parse on an existing chord, and
 * may hold a root, an octave digit, a type suffix, a bass after a slash and a voicing in brackets.
 * The suffix is looked up in the chord library, so a StandardHarmonyLibraries object has to be
 * alive while library chords are parsed. A letter root is stored as a semitone; a numeral or
 * number root is stored as a degree counted from 0, with degree set to 1.
 */
#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/ChordNotation.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Harmony/VoicingString.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The bass is counted the same way as the root: "C/E" gives semitone 4, while "V/VII" gives degree
// 6. Letter chords fold accidentals into the semitone, so F# is 6 with no alteration, whereas
// degree chords keep them apart: "bVII" is degree 6 with basealter -1.
struct ParseCase {
    const char* text;
    const char* type; // library name; "" for the empty chord
    int16 base;
    int32 degree;
    int32 basealter;
    int16 bass;
    int32 bassalter;
    int32 octave;
};

void ExpectParsed(const ParseCase& c) {
    const Chord chord = Chord::ChordFromText(c.text);
    EXPECT_STREQ(chord.name, c.type) << c.text;
    // Ties the notes to the name: a row with an empty type must give no notes, and every other row
    // at least one.
    EXPECT_EQ(chord.notecount > 0, c.type[0] != '\0') << c.text;
    EXPECT_EQ(chord.base, c.base) << c.text;
    EXPECT_EQ(chord.degree, c.degree) << c.text;
    EXPECT_EQ(chord.basealter, c.basealter) << c.text;
    EXPECT_EQ(chord.bass, c.bass) << c.text;
    EXPECT_EQ(chord.bassalter, c.bassalter) << c.text;
    EXPECT_EQ(chord.octave, c.octave) << c.text;
    EXPECT_EQ(chord.kind, Chord::kKeyboardChord) << c.text;
    EXPECT_EQ(chord.relative, 0) << c.text;
}

} // namespace

TEST(ChordTextTest, ParsesLetterNumeralAndNumberRoots) {
    StandardHarmonyLibraries libraries;
    // An octave digit is stored one higher, so "C3maj7" gives 4. "Cb4" also gives 4, because the
    // flat drops the note below C into the octave beneath. "C5" alone is the power chord with no
    // octave; only with a further suffix, as in "C5m", is the 5 an octave. The parts also fail
    // separately: "C/x" keeps the chord and drops the bass, and "Cxyz/E" keeps the bass although
    // no type was found.
    const ParseCase cases[] = {
        // text             type                  base deg alter bass balt octave
        {"C", "Major", 0, 0, 0, -1, 0, -1},
        {"Am7", "Minor 7th", 9, 0, 0, -1, 0, -1},
        {"F#m", "Minor", 6, 0, 0, -1, 0, -1},
        {"Bb7", "7th", 10, 0, 0, -1, 0, -1},
        {"H", "Major", 11, 0, 0, -1, 0, -1},
        {"B#", "Major", 0, 0, 0, -1, 0, -1},
        {"E#", "Major", 5, 0, 0, -1, 0, -1},
        {"Cb", "Major", 11, 0, 0, -1, 0, -1},
        {"C3maj7", "Major 7th", 0, 0, 0, -1, 0, 4},
        {"Cb4", "Major", 11, 0, 0, -1, 0, 4},
        {"C5", "Power", 0, 0, 0, -1, 0, -1},
        {"C5m", "Minor", 0, 0, 0, -1, 0, 6},
        {"em", "Minor", 4, 0, 0, -1, 0, -1},
        {"  \tG", "Major", 7, 0, 0, -1, 0, -1},
        {"C/E", "Major", 0, 0, 0, 4, 0, -1},
        {"C/x", "Major", 0, 0, 0, -1, 0, -1},
        {"F#m7/C#", "Minor 7th", 6, 0, 0, 1, 0, -1},
        {"C/Cb", "Major", 0, 0, 0, 11, 0, -1},
        {"C/B#", "Major", 0, 0, 0, 0, 0, -1},
        // A lower-case b is the note B unless a numeral or a digit follows.
        {"bdim", "Diminished", 11, 0, 0, -1, 0, -1},
        {"bb", "Major", 10, 0, 0, -1, 0, -1},
        {"b7", "Major", 6, 1, -1, -1, 0, -1},
        {"IV", "Major", 3, 1, 0, -1, 0, -1},
        {"ii", "Minor", 1, 1, 0, -1, 0, -1},
        {"IIm", "Minor", 1, 1, 0, -1, 0, -1},
        // Lower-case numerals keep their suffix.
        {"ii7", "Minor 7th", 1, 1, 0, -1, 0, -1},
        {"ii9", "Minor 9th", 1, 1, 0, -1, 0, -1},
        {"iiMaj7", "Minor Major 7th", 1, 1, 0, -1, 0, -1},
        {"iisus4", "Sus4", 1, 1, 0, -1, 0, -1},
        {"viiø7", "Half-diminished", 6, 1, 0, -1, 0, -1},
        {"vii°", "Diminished", 6, 1, 0, -1, 0, -1},
        {"vii◦", "Diminished", 6, 1, 0, -1, 0, -1},
        {"vii◦7", "Diminished 7th", 6, 1, 0, -1, 0, -1},
        {"vii°7", "Diminished 7th", 6, 1, 0, -1, 0, -1},
        {"viio7", "Diminished 7th", 6, 1, 0, -1, 0, -1},
        {"IM7", "Major 7th", 0, 1, 0, -1, 0, -1},
        {"III+", "Augmented", 2, 1, 0, -1, 0, -1},
        {"V+7", "Augmented 7th", 4, 1, 0, -1, 0, -1},
        {"bVII", "Major", 6, 1, -1, -1, 0, -1},
        {"bbIII", "Major", 2, 1, -2, -1, 0, -1},
        {"##IV", "Major", 3, 1, 2, -1, 0, -1},
        {"♭VII7", "7th", 6, 1, -1, -1, 0, -1},
        {"V/VII", "Major", 4, 1, 0, 6, 0, -1},
        {"I/bIII", "Major", 0, 1, 0, 2, -1, -1},
        {"XII", "Major", 11, 1, 0, -1, 0, -1},
        {"5/1", "Major", 4, 1, 0, 0, 0, -1},
        {"12", "Major", 11, 1, 0, -1, 0, -1},
        {"#4m/12", "Minor", 3, 1, 1, 11, 0, -1},
        {"m7", "Minor 7th", 0, 0, 0, -1, 0, -1},
        // Nothing in the library: the empty chord.
        {"Qrs", "", 0, 0, 0, -1, 0, -1},
        {"Cxyz/E", "", 0, 0, 0, 4, 0, -1},
        {"", "", 0, 0, 0, -1, 0, -1},
    };
    for (const ParseCase& c : cases)
        ExpectParsed(c);
}

TEST(ChordTextTest, OctaveDigitsFollowTheBaseOctaveSetting) {
    StandardHarmonyLibraries libraries;
    // The stored octave is the digit minus this setting: 3 - (-2) = 5. "B#3" gets one more, 6,
    // because the sharp lifts B into the next octave. "C5" is still the power chord, so its octave
    // stays unset.
    ScopedModelSetting octaves(ModelSetting::kBaseOctave, -2);
    EXPECT_EQ(Chord::ChordFromText("C3maj7").octave, 5);
    EXPECT_EQ(Chord::ChordFromText("C5").octave, Chord::kOctaveUnset);
    EXPECT_EQ(Chord::ChordFromText("B#3").octave, 6);
}

TEST(ChordTextTest, BracketsSetTheVoicing) {
    StandardHarmonyLibraries libraries;
    // The four entries belong to the four notes of the chord. Each is packed as a 1 for one offset
    // and then the offset itself, and a 0 closes the section, which makes 9 bytes. The text gives
    // no name of its own, so VoicingName reports "Custom".
    Chord dm7 = Chord::ChordFromText("Dm7[0;1;0;0]");
    EXPECT_STREQ(dm7.name, "Minor 7th");
    EXPECT_EQ(std::vector<int32>(dm7.voicingdata, dm7.voicingdata + 9),
              (std::vector<int32>{1, 0, 1, 1, 1, 0, 1, 0, 0}));
    EXPECT_EQ(VoicingName(dm7.voicing.Text()), "Custom");

    // The bracket may follow a slash bass. VIII and IV are degrees 7 and 3 counted from 0, and
    // voicingdata[1] holds the offset of the first entry, which raises the root by an octave.
    Chord slash = Chord::ChordFromText("VIII/IV[1;0;0]");
    EXPECT_EQ(slash.base, 7);
    EXPECT_EQ(slash.bass, 3);
    EXPECT_EQ(slash.voicingdata[1], 1);

    // The voicing part the chord symbol writes: a built-in name after a blank.
    Chord inverted = Chord::ChordFromText("C [1ST INV]");
    EXPECT_EQ(inverted.voicing, BuiltInVoicing(kVoicingFirstInversion));
    // The text sets no octave, so the chord is rendered in octave 5 with its root at 60, and the
    // first inversion lifts that root to 72. A letter chord renders without a scale, hence the
    // null.
    inverted.Render(nullptr);
    EXPECT_EQ(std::vector<int16>(inverted.rendered, inverted.rendered + inverted.renderedcount),
              (std::vector<int16>{64, 67, 72}));

    // A name that is neither built in nor a section cannot be rebuilt: no voicing rather than a wrong one.
    Chord custom = Chord::ChordFromText("C [Custom]");
    EXPECT_STREQ(custom.name, "Major");
    EXPECT_EQ(custom.voicing, "");
    EXPECT_EQ(custom.voicingdata[0], Chord::kSectionEnd);
}

TEST(ChordTextTest, UnreadableTextLeavesTheOtherFields) {
    StandardHarmonyLibraries libraries;
    Chord chord = Chord::ChordFromText("G7");
    chord.octave = 3;
    chord.length = 480;
    // A failed Parse clears the note count but keeps the old name "7th". The name therefore cannot
    // tell whether parsing worked; notecount or IsUsable can.
    chord.Parse("Qrs");
    EXPECT_EQ(chord.notecount, 0);
    EXPECT_FALSE(chord.IsUsable());
    EXPECT_STREQ(chord.name, "7th");
    EXPECT_EQ(chord.octave, 3);
    EXPECT_EQ(chord.length, 480);

    // Taking a library entry replaces the chord wholesale.
    chord.Parse("Am");
    EXPECT_EQ(chord.length, 0);
    EXPECT_EQ(chord.octave, Chord::kOctaveUnset);

    // Without a chord library no text names a chord; "tmp" needs none.
    ChordLibrary::Scoped empty(nullptr);
    EXPECT_EQ(Chord::ChordFromText("C").notecount, 0);
    EXPECT_STREQ(Chord::ChordFromText("tmp").name, "Major");
}

TEST(ChordTextTest, ShortNameSpellings) {
    // The field is a comma-separated list of spellings. The leading comma makes the first one
    // empty, and that is how a chord text with no suffix, such as "C", can match major.
    Chord major;
    std::strcpy(major.shortname, ",M,Maj");
    for (const char* text : {"", "M", "Maj"})
        EXPECT_TRUE(major.HasShortName(text)) << text;
    // A spelling has to match whole and exactly: other case, a trailing blank, a mere beginning or
    // a piece of the list with its comma all fail.
    for (const char* text : {"maj", "M ", "Ma", ",M"})
        EXPECT_FALSE(major.HasShortName(text)) << text;

    Chord minor;
    // Blanks after a comma in the list are skipped, but blanks in the text asked for are not. This
    // list has no empty spelling, so the empty text does not match.
    std::strcpy(minor.shortname, "m, min");
    EXPECT_TRUE(minor.HasShortName("min"));
    EXPECT_FALSE(minor.HasShortName(""));
    EXPECT_FALSE(minor.HasShortName(" min"));

    EXPECT_TRUE(IsRomanNumeralLetter('v'));
    // C is left out of the numeral letters, so it can be read as a note name. H is accepted as a
    // note letter because it is another name for B, semitone 11.
    EXPECT_FALSE(IsRomanNumeralLetter('C'));
    EXPECT_TRUE(IsNoteLetter('h'));
    EXPECT_FALSE(IsNoteLetter('I'));
}

// What the chord symbol writes reads back as the same chord.
TEST(ChordTextTest, ChordSymbolsParseBack) {
    StandardHarmonyLibraries libraries;
    const Scale cMajor("Major", 7, nullptr);
    struct Case {
        const char* text;
        int32 notation;
        bool unicode;
    };
    const Case cases[] = {
        {"ii", kNotationTraditional, false},    {"ii7", kNotationTraditional, false},
        {"ii9", kNotationTraditional, true},    {"iiMaj7", kNotationTraditional, false},
        {"viiø7", kNotationTraditional, false}, {"vii°", kNotationTraditional, true},
        {"vii°7", kNotationTraditional, false}, {"IM7", kNotationTraditional, false},
        {"III+", kNotationTraditional, false},  {"V+7", kNotationTraditional, false},
        {"bVII7", kNotationTraditional, true},  {"iisus4", kNotationTraditional, false},
        {"bbIII", kNotationUniversal, false},   {"#IVm7b5", kNotationUniversal, true},
        {"V/VII", kNotationUniversal, false},   {"I/bIII", kNotationUniversal, true},
        {"F#m7/C#", kNotationLetters, true},    {"Bb7b9", kNotationLetters, true},
        {"Ebmaj7/G", kNotationLetters, false},  {"Cdim7", kNotationLetters, true},
    };
    for (const Case& c : cases) {
        Chord original = Chord::ChordFromText(c.text);
        // ASSERT ends the test here, since comparing against a chord that was not read would say
        // nothing about the symbol.
        ASSERT_GT(original.notecount, 0) << c.text;
        // Only the notation and the Unicode choice differ between rows; the other arguments stay
        // the same, with C major as the scale.
        const std::string symbol =
            original.FormatName(c.notation, &cMajor, true, false, nullptr, c.unicode, false, nullptr);
        const Chord back = Chord::ChordFromText(symbol.c_str());
        // The symbol may be spelled differently from the text in the table, so the check compares
        // the parsed fields and not the two strings.
        EXPECT_STREQ(back.name, original.name) << c.text << " -> " << symbol;
        EXPECT_EQ(back.degree, original.degree) << c.text << " -> " << symbol;
        EXPECT_EQ(back.base, original.base) << c.text << " -> " << symbol;
        EXPECT_EQ(back.basealter, original.basealter) << c.text << " -> " << symbol;
        EXPECT_EQ(back.bass, original.bass) << c.text << " -> " << symbol;
        // The alteration of the bass is compared only outside the traditional notation, while that
        // of the root is compared for every row.
        if (c.notation != kNotationTraditional) {
            EXPECT_EQ(back.bassalter, original.bassalter) << c.text << " -> " << symbol;
        }
    }
}
