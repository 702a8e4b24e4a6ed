/*
 * Writes chords as text in each notation and checks the text, the positions returned with it and
 * the chord read back from it. A test takes a chord type from the library, sets letters or scale
 * degrees, and calls FormatName, FormatLabel or NameText, which write into the chord's own symbol
 * buffer. The round trip parses that text and compares both chords after turning them into
 * letters. Other tests cover the buffer limit, the fit flags, the conversion to degrees and the
 * triad kind. The fixture supplies the libraries and C major, so type names resolve through those
 * libraries.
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

// Each sign takes three bytes in UTF-8, which matters for the length limit tested below.
constexpr const char* kSharp = "\xE2\x99\xAF";
constexpr const char* kFlat = "\xE2\x99\xAD";
// The part before the '@' is the name shown in symbols and labels.
constexpr const char* kFirstInversion = "1ST INV@1;0;0$1;0;0;0$1;0;0;0;0$1;0;0;0;0;0$1;0;0;0;0;0;0";
const int16 kMinorIntervals[7] = {0, 2, 3, 5, 7, 8, 10};

class ChordSymbolTest : public harmonytest::LibraryChordTest {
protected:
    // A library chord type on a scale degree (0 = I), with alterations and an optional degree bass.
    static Chord Degree(const char* type, int16 degreeIndex, int32 alter = 0, int16 bass = -1,
                        int32 bassAlter = 0) {
        // Letter stores the index in base as if it were a semitone. Setting degree afterwards
        // makes the same number a scale index, so 4 means V and not E.
        Chord chord = Letter(type, degreeIndex, bass);
        chord.degree = 1;
        chord.basealter = alter;
        chord.bassalter = bassAlter;
        return chord;
    }

    const Scale cMinor{"Minor", 7, kMinorIntervals};
    // The base is assigned after construction, so a lambda builds the scale and the member can
    // still be const.
    const Scale dMajor = [] {
        Scale scale("Major", 7, nullptr);
        scale.base = 2;
        return scale;
    }();
};

struct SymbolCase {
    const char* what;
    Chord chord;
    int32 notation;
    const Scale* scale;
    bool unicode;
    bool withBass;
    std::string expected;
    // Harmonic function names are not chord text; every other symbol reads back as the same chord.
    bool parses;
};

// Both chords named by letters in the scale, so a degree chord and its letter form compare equal.
void ExpectSameChord(Chord parsed, Chord original, const Scale* scale, bool withBass,
                     const std::string& what) {
    // Both chords are parameters by value, so the conversion and the bass reset below leave the
    // caller's chords as they were.
    parsed.FromScaleDegrees(scale, false);
    original.FromScaleDegrees(scale, false);
    // Text written without the bass cannot bring it back, so the original must drop it before the
    // comparison. "C/E" written as "C" reads back with a bass of -1.
    if (!withBass)
        original.bass = -1;
    EXPECT_STREQ(parsed.name, original.name) << what;
    EXPECT_EQ(parsed.base, original.base) << what;
    EXPECT_EQ(parsed.bass, original.bass) << what;
    EXPECT_EQ(parsed.degree, 0) << what;
    // A different count ends this helper here, which keeps the loop below from comparing notes
    // that one of the chords does not have.
    ASSERT_EQ(parsed.notecount, original.notecount) << what;
    for (int32 i = 0; i < parsed.notecount; ++i)
        EXPECT_EQ(parsed.notes[i], original.notes[i]) << what;
}

TEST_F(ChordSymbolTest, SymbolsInEveryNotationReadBack) {
    // A relative chord has no fixed root to name, so its symbol is the suffix alone, "m7", and
    // cannot be parsed back.
    Chord relative = Degree("Minor 7th", 1);
    relative.relative = 1;
    const std::string s = kSharp;
    const std::string f = kFlat;
    // Some expected strings are split before a digit. A hex escape takes all hex digits that
    // follow it, so a 7 written straight after \xA6 would become part of the escape.
    const SymbolCase cases[] = {
        {"C", Letter("Major", 0), kNotationLetters, nullptr, false, false, "C", true},
        {"C/E", Letter("Major", 0, 4), kNotationLetters, nullptr, false, true, "C/E", true},
        {"C/E without bass", Letter("Major", 0, 4), kNotationLetters, nullptr, false, false, "C", true},
        {"F#m7/C# in D", Letter("Minor 7th", 6, 1), kNotationLetters, &dMajor, false, true, "F#m7/C#", true},
        {"F#m7/C# unicode", Letter("Minor 7th", 6, 1), kNotationLetters, &dMajor, true, true,
         "F" + s + "m7/C" + s, true},
        // Without a scale letter names are spelled with flats.
        {"Gbm7/Db", Letter("Minor 7th", 6, 1), kNotationLetters, nullptr, false, true, "Gbm7/Db", true},
        {"Bbm7b5 unicode", Letter("Half-diminished", 10), kNotationLetters, nullptr, true, false,
         "B" + f + "m7" + f + "5", true},
        {"letters as stored", Letter("Minor", 9), kNotationAsStored, &cMajor, false, false, "Am", true},
        {"bIIm", Degree("Minor", 1, -1), kNotationUniversal, nullptr, false, false, "bIIm", true},
        {"bIIm unicode", Degree("Minor", 1, -1), kNotationUniversal, nullptr, true, false, f + "IIm", true},
        {"##IV", Degree("Major", 3, 2), kNotationUniversal, nullptr, false, false, "##IV", true},
        {"V/VII", Degree("Major", 4, 0, 6), kNotationUniversal, &cMajor, false, true, "V/VII", true},
        {"I/bIII", Degree("Major", 0, 0, 2, -1), kNotationAsStored, nullptr, false, true, "I/bIII", true},
        {"degree chord in letters", Degree("Major", 4, 0, 6), kNotationLetters, &cMajor, false, true, "G/B",
         true},
        {"bVII in letters, C major spells sharps", Degree("Major", 6, -1), kNotationLetters, &cMajor, false,
         false, "A#", true},
        // A letter chord asked for in traditional notation is converted and named in universal numerals.
        {"Dm converted", Letter("Minor", 2), kNotationTraditional, &cMajor, false, false, "IIm", true},
        {"ii", Degree("Minor", 1), kNotationTraditional, &cMajor, false, false, "ii", true},
        {"ii7", Degree("Minor 7th", 1), kNotationTraditional, &cMajor, false, false, "ii7", true},
        {"iimMaj7 keeps its maj", Degree("Minor Major 7th", 1), kNotationTraditional, &cMajor, false, false,
         "iiMaj7", true},
        {"vii dim", Degree("Diminished", 6), kNotationTraditional, &cMajor, false, false, "vii\xE2\x97\xA6",
         true},
        {"vii dim7", Degree("Diminished 7th", 6), kNotationTraditional, &cMinor, false, false,
         "vii\xE2\x97\xA6"
         "7",
         true},
        {"viio7", Degree("Half-diminished", 6), kNotationTraditional, &cMajor, false, false,
         "vii\xC3\xB8"
         "7",
         true},
        {"IM7", Degree("Major 7th", 0), kNotationTraditional, &cMajor, false, false, "IM7", true},
        {"III+", Degree("Augmented", 2), kNotationTraditional, &cMinor, false, false, "III+", true},
        {"V7", Degree("7th", 4), kNotationTraditional, &cMajor, false, false, "V7", true},
        // Without a third the numeral stays upper case.
        {"Vsus4", Degree("Sus4", 4), kNotationTraditional, &cMajor, false, false, "Vsus4", true},
        {"II5", Degree("Power", 1), kNotationTraditional, &cMajor, false, false, "II5", true},
        {"ii/IV", Degree("Minor", 1, 0, 3), kNotationTraditional, &cMajor, false, true, "ii/IV", true},
        {"function of V", Degree("Major", 4), kNotationFunctions, &cMajor, false, false, "D", false},
        {"function of V7", Degree("7th", 4), kNotationFunctions, &cMajor, false, false, "D7", false},
        {"function of vi", Degree("Minor", 5), kNotationFunctions, &cMajor, false, false, "Tpm", false},
        {"minor: III is tP", Degree("Major", 2), kNotationFunctions, &cMinor, false, false, "tP", false},
        {"minor: VI is sP", Degree("Major", 5), kNotationFunctions, &cMinor, false, false, "sP", false},
        {"minor: VII is dP", Degree("Major", 6), kNotationFunctions, &cMinor, false, false, "dP", false},
        {"degree 8 function", Degree("Major", 7), kNotationFunctions, &cMajor, false, false, "!VIII", false},
        {"relative shows its suffix", relative, kNotationUniversal, nullptr, false, false, "m7", false},
    };
    for (const SymbolCase& c : cases) {
        // Formatting writes into the chord, so each case works on a copy and the table entry stays
        // available as the original for the comparison.
        Chord chord = c.chord;
        char* suffix = nullptr;
        char* voicingStart = nullptr;
        const char* symbol = chord.FormatName(c.notation, c.scale, c.withBass, false, &suffix, c.unicode,
                                              false, &voicingStart);
        // The result points into the chord's own buffer. It is valid as long as the chord exists,
        // and the next formatting call on that chord overwrites it.
        EXPECT_EQ(symbol, chord.symbol) << c.what;
        EXPECT_EQ(std::string(symbol), c.expected) << c.what;
        // With no voicing shown, the voicing position is the terminating zero, so callers get a
        // valid empty string and not a null pointer.
        EXPECT_EQ(voicingStart, chord.symbol + std::strlen(chord.symbol)) << c.what;
        // Numerals need a scale to become letters. Cases without one, such as bIIm, resolve both
        // sides in C major: the result is the same Db minor for each.
        if (c.parses)
            ExpectSameChord(Chord::ChordFromText(symbol), c.chord, c.scale != nullptr ? c.scale : &cMajor,
                            c.withBass, c.what);
    }
}

// The numeral's case follows the chord's third, not its first three notes: an added second before the
// third must not turn a major chord into a minor numeral, and a minor chord's own 'm' is not written twice.
TEST_F(ChordSymbolTest, NumeralCaseFollowsTheThird) {
    // In both types the second entry is 2, so looking for the third at a fixed place in the note
    // list would miss it.
    libraries.chords.Add("Add 2", "add2", {0, 2, 4, 7});
    libraries.chords.Add("Minor Add 2", "madd2", {0, 2, 3, 7});
    struct Case {
        Chord chord;
        const char* expected;
    };
    // Add 2 has a 4 and stays upper case. Minor Add 2 has a 3 without a 4, so its numeral is lower
    // case and the 'm' of "madd2" is dropped, leaving "iiadd2".
    const Case cases[] = {
        {Degree("Add 2", 0), "Iadd2"},
        {Degree("Minor Add 2", 1), "iiadd2"},
        // A raised ninth is no minor third.
        {Degree("7#9", 4), "V7#9"},
        {Degree("Sus2", 4), "Vsus2"},
    };
    for (const Case& c : cases) {
        Chord chord = c.chord;
        const std::string symbol =
            chord.FormatName(kNotationTraditional, &cMajor, false, false, nullptr, false, false, nullptr);
        EXPECT_EQ(symbol, c.expected) << c.chord.name;
        ExpectSameChord(Chord::ChordFromText(symbol.c_str()), c.chord, &cMajor, false, symbol);
    }
}

// Every library type on every degree, in the numeral notations and both sign forms, reads back as the
// chord it was written from.
TEST_F(ChordSymbolTest, EveryLibraryTypeOnEveryDegreeReadsBack) {
    for (const Scale* scale : {&cMajor, &cMinor}) {
        // The end of the library is recognised by a null entry, so types added to it later are
        // covered as well. Each type is written 84 times: 2 scales, 7 degrees, 3 notations and 2
        // sign forms.
        for (int32 t = 0; ChordLibrary::Current()->ChordAt(t) != nullptr; ++t) {
            for (int16 degree = 0; degree < 7; ++degree) {
                for (int32 notation : {kNotationUniversal, kNotationTraditional, kNotationLetters}) {
                    for (bool unicode : {false, true}) {
                        Chord chord = Degree(ChordLibrary::Current()->ChordAt(t)->name, degree);
                        // The copy is taken before formatting, so the comparison does not depend
                        // on anything FormatName stores in the chord.
                        const Chord original = chord;
                        const std::string symbol =
                            chord.FormatName(notation, scale, false, false, nullptr, unicode, false, nullptr);
                        ExpectSameChord(Chord::ChordFromText(symbol.c_str()), original, scale, false,
                                        symbol + " from " + original.name);
                    }
                }
            }
        }
    }
}

TEST_F(ChordSymbolTest, SuffixAndVoicingPositions) {
    // The suffix begins after the root and its sign. In F sharp m7 over C sharp that skips the
    // letter and the three sign bytes, and the bass still belongs to the suffix.
    Chord fSharp = Letter("Minor 7th", 6, 1);
    char* suffix = nullptr;
    fSharp.FormatName(kNotationLetters, &dMajor, true, false, &suffix, true, false, nullptr);
    EXPECT_EQ(std::string(suffix), std::string("m7/C") + kSharp);

    // In a numeral symbol the sign comes first, so the suffix has to skip the sign and both
    // letters of "II".
    Chord flatTwo = Degree("Minor", 1, -1);
    flatTwo.FormatName(kNotationUniversal, nullptr, false, false, &suffix, true, false, nullptr);
    EXPECT_STREQ(suffix, "m");

    // Major has an empty suffix, so suffix and voicing start at the same place. That place is the
    // space before the bracket, not the bracket itself.
    Chord voiced = Letter("Major", 0);
    voiced.SetVoicing(CxString(kFirstInversion));
    char* voicingStart = nullptr;
    const std::string symbol =
        voiced.FormatName(kNotationLetters, nullptr, false, false, &suffix, false, true, &voicingStart);
    EXPECT_EQ(symbol, "C [1ST INV]");
    EXPECT_STREQ(voicingStart, " [1ST INV]");
    EXPECT_STREQ(suffix, " [1ST INV]");
    const Chord parsed = Chord::ChordFromText(symbol.c_str());
    EXPECT_EQ(parsed.base, 0);
    EXPECT_STREQ(parsed.name, "Major");
    // The whole array is compared, including the bytes after the section's end, so the parsed
    // chord must have the same content there too.
    EXPECT_EQ(std::memcmp(parsed.voicingdata, voiced.voicingdata, sizeof(parsed.voicingdata)), 0);

    // A packed voicing without a text shows as "Custom" and keeps that text from then on.
    Chord packed = Letter("Major", 0);
    // The packed bytes are set directly and the voicing text stays empty, which is what makes the
    // name fall back to "Custom".
    packed.voicingdata[0] = 1;
    packed.voicingdata[1] = 1;
    packed.voicingdata[2] = 0xFF;
    packed.voicingdata[3] = 0;
    EXPECT_STREQ(packed.FormatName(kNotationLetters, nullptr, false, false, nullptr, false, true, nullptr),
                 "C [Custom]");
    EXPECT_TRUE(packed.voicing.StartsWith("Custom@"));

    // With an octave the root carries its octave number; the text reads back with that octave.
    Chord octave = Letter("Minor", 0);
    // The written octave is one less than the field: 4 appears as 3, and parsing adds the one
    // back.
    octave.octave = 4;
    EXPECT_STREQ(octave.FormatName(kNotationLetters, nullptr, false, true, nullptr, false, false, nullptr),
                 "C3m");
    EXPECT_EQ(Chord::ChordFromText(octave.symbol).octave, 4);

    Chord empty;
    // Of a short name with several spellings, the part up to the comma is shown. This chord has no
    // root to print, so the suffix starts at the beginning of the buffer.
    std::strcpy(empty.shortname, "x,y");
    EXPECT_STREQ(empty.FormatName(kNotationLetters, nullptr, false, false, &suffix, false, false, nullptr),
                 "x");
    EXPECT_EQ(suffix, empty.symbol);
}

TEST_F(ChordSymbolTest, LabelsCarryTheStyleMarkup) {
    Chord chord = Letter("Major", 0);
    chord.SetVoicing(CxString(kFirstInversion));
    char* voicingStart = nullptr;
    // The root and the rest of the name have separate tags, and the name's pair is written even
    // when empty, as for a major chord. The size tag goes around the voicing.
    EXPECT_STREQ(
        chord.FormatLabel(kNotationLetters, nullptr, false, false, nullptr, false, true, &voicingStart, 0.5f),
        "[b]C[/b][n][/n] [*0.5][b][i][n](1ST INV)[/*][/b][/i][/n]");
    // The voicing position includes the space and the opening tags, so cutting the label there
    // removes the voicing with its markup.
    EXPECT_EQ(voicingStart, std::strchr(chord.symbol, ' '));
    // At size 1.0 the size tag is left out altogether, both the opening and the closing one.
    EXPECT_STREQ(
        chord.FormatLabel(kNotationLetters, nullptr, false, false, nullptr, false, true, nullptr, 1.0f),
        "[b]C[/b][n][/n] [b][i][n](1ST INV)[/b][/i][/n]");

    // The converted copy is labelled at normal size; tag letters never become flat signs.
    Chord minor = Letter("Minor", 2);
    // The letter chord is converted to a degree first, which gives "II" with its 'm' and not the
    // lower-case "ii" of a stored degree chord. The requested 0.5 has no effect on this path.
    minor.SetVoicing(CxString(kFirstInversion));
    EXPECT_STREQ(
        minor.FormatLabel(kNotationTraditional, &cMajor, false, false, nullptr, true, true, nullptr, 0.5f),
        "[b]II[/b][n]m[/n] [b][i][n](1ST INV)[/b][/i][/n]");
    Chord altered = Letter("7b9", 10);
    EXPECT_EQ(std::string(altered.FormatLabel(kNotationLetters, nullptr, false, false, nullptr, true, false,
                                              nullptr, 1.0f)),
              std::string("[b]B") + kFlat + "[/b][n]7" + kFlat + "9[/n]");

    // A style of 0 leaves the root without tags, while the name's style gives it the [u] pair.
    // Both settings stay in place to the end of the test.
    ScopedModelSetting noteStyle(ModelSetting::kChordNoteStyle, 0);
    ScopedModelSetting nameStyle(ModelSetting::kChordNameStyle, 0x4);
    // The chord is a temporary that lives until the end of the full expression, so its buffer
    // still exists while the strings are compared.
    EXPECT_STREQ(
        Letter("Minor", 9)
            .FormatLabel(kNotationLetters, nullptr, false, false, nullptr, false, false, nullptr, 1.0f),
        "A[u]m[/u]");
}

TEST_F(ChordSymbolTest, SymbolNeverOverrunsItsBuffer) {
    // A voicing name longer than the buffer is cut at 255 bytes.
    Chord chord = Letter("Major", 0);
    // 300 letters cannot fit: the buffer takes 255 bytes and the terminating zero. The text before
    // the cut stays complete, so the symbol still starts with "C [V".
    chord.SetVoicing(CxString((std::string(300, 'V') + "@1;0;0").c_str()));
    char* voicingStart = nullptr;
    chord.FormatName(kNotationLetters, nullptr, false, false, nullptr, false, true, &voicingStart);
    EXPECT_EQ(std::strlen(chord.symbol), 255u);
    EXPECT_EQ(std::string(chord.symbol, 4), "C [V");
    // The voicing position lies before the cut and is still right: offset 1, just after the "C".
    EXPECT_EQ(voicingStart, chord.symbol + 1);
    // The markup makes the text longer still, and the label and the full name have to respect the
    // same limit as the symbol.
    chord.FormatLabel(kNotationLetters, nullptr, false, false, nullptr, false, true, &voicingStart, 2.0f);
    EXPECT_EQ(std::strlen(chord.symbol), 255u);
    chord.NameText(kNotationLetters, nullptr);
    EXPECT_EQ(std::strlen(chord.symbol), 255u);

    // Unicode signs triple the suffix; the cut never splits a sign.
    Chord sharps = Letter("Major", 0);
    // 127 characters leave one byte for the terminating zero. Written as Unicode signs they would
    // need 381 bytes, more than the symbol can hold.
    std::memset(sharps.shortname, '#', 127);
    sharps.shortname[127] = '\0';
    sharps.FormatName(kNotationLetters, nullptr, false, false, nullptr, true, false, nullptr);
    const std::string text = sharps.symbol;
    // The root takes 1 byte and 84 signs take 252, together 253. One more sign would need 256
    // bytes, so two bytes stay unused and the text ends with a complete sign.
    EXPECT_EQ(text.size(), 1u + 3u * 84u);
    EXPECT_EQ(text.substr(text.size() - 3), kSharp);
}

TEST_F(ChordSymbolTest, RootWithoutDegreeFallsBackToLetters) {
    // In a one-note scale F# has no degree: the chord is named by its letters, marked as not fitting.
    const int16 drone[1] = {0};
    const Scale sparse("Drone", 1, drone);
    Chord chord = Letter("Major", 6);
    for (int32 notation : {kNotationUniversal, kNotationTraditional, kNotationFunctions}) {
        // The flags are cleared on each pass, so the check shows that this notation sets the mark
        // itself and does not find one left by the pass before.
        chord.fitflags = 0;
        EXPECT_STREQ(chord.FormatName(notation, &sparse, false, false, nullptr, false, false, nullptr), "F#");
        EXPECT_EQ(chord.fitflags & Chord::kFitOutsideScale, Chord::kFitOutsideScale);
        EXPECT_STREQ(chord.FormatLabel(notation, &sparse, false, false, nullptr, false, false, nullptr, 1.0f),
                     "[b]F#[/b][n][/n]");
        // The full name follows the same fallback to letters, but uses the type's long name
        // instead of its short one.
        EXPECT_STREQ(chord.NameText(notation, &sparse), "F# Major");
    }
    // The failed conversions must leave the chord as it was: still a letter chord, not one marked
    // as a degree without having one.
    EXPECT_EQ(chord.degree, 0);
}

TEST_F(ChordSymbolTest, FitFlagsOfTraditionalAndFunctionNotation) {
    const Scale wholeTone("Whole Tone", 6, std::array<int16, 6>{0, 2, 4, 6, 8, 10}.data());
    // Index 4 of the whole tone scale is 8 semitones, so the triad is 8, 0 and 3, and 3 is not in
    // the scale. The scale has six notes and no fifth at 7, which accounts for the other two
    // flags. The symbol is still "D".
    Chord five = Degree("Major", 4);
    EXPECT_STREQ(
        five.FormatName(kNotationFunctions, &wholeTone, false, false, nullptr, false, false, nullptr), "D");
    EXPECT_EQ(five.fitflags, Chord::kFitNotHeptatonic | Chord::kFitNoTonicTriad | Chord::kFitOutsideScale);

    // The same chord keeps no flags from the whole tone call: formatting replaces them, and V fits
    // C major completely.
    five.FormatName(kNotationFunctions, &cMajor, false, false, nullptr, false, false, nullptr);
    EXPECT_EQ(five.fitflags, 0u);
    // The scale has seven notes and a tonic triad, so the lowered root is the one thing left to
    // report.
    Chord flatSeven = Degree("Major", 6, -1);
    flatSeven.FormatName(kNotationTraditional, &cMajor, false, false, nullptr, false, false, nullptr);
    EXPECT_EQ(flatSeven.fitflags, Chord::kFitOutsideScale);
}

TEST_F(ChordSymbolTest, ToScaleDegrees) {
    // Root and bass are both converted: A at 9 semitones becomes index 5, and C stays 0 because it
    // is the first degree. The result tells whether the chord fits the scale.
    Chord a = Letter("Minor", 9, 0);
    EXPECT_TRUE(a.ToScaleDegrees(&cMajor, false));
    EXPECT_EQ(a.degree, 1);
    EXPECT_EQ(a.base, 5);
    EXPECT_EQ(a.bass, 0);
    EXPECT_EQ(a.fitflags, 0u);

    // B flat is the lowered seventh of C major and does not fit it.
    Chord bFlat = Letter("Major", 10);
    // A false result does not mean that nothing changed. The chord is converted to index 6 lowered
    // by 1, and the flag records that it does not fit.
    EXPECT_FALSE(bFlat.ToScaleDegrees(&cMajor, false));
    EXPECT_EQ(bFlat.base, 6);
    EXPECT_EQ(bFlat.basealter, -1);
    EXPECT_EQ(bFlat.fitflags, Chord::kFitOutsideScale);

    // A root below the key's base moves an octave down.
    Scale gMajor("Major", 7, nullptr);
    // C at 0 lies below the key's base 7, so it counts as 12 - 7 = 5 semitones above G, which is
    // index 3. An unset octave counts as 5 and drops to 4, keeping the root at 48 + 7 + 5 = 60.
    gMajor.base = 7;
    Chord c = Letter("Major", 0);
    EXPECT_TRUE(c.ToScaleDegrees(&gMajor, true));
    EXPECT_EQ(c.base, 3);
    EXPECT_EQ(c.octave, 4);
    Chord c5 = Letter("Major", 0);
    c5.octave = 5;
    c5.ToScaleDegrees(&gMajor, true);
    EXPECT_EQ(c5.octave, 4);

    // A degree chord is not converted a second time, which would turn index 3 into something else.
    // Its flags are still worked out afresh, so the old 9 disappears.
    Chord already = Degree("Major", 3);
    already.fitflags = 9;
    EXPECT_TRUE(already.ToScaleDegrees(&cMajor, true));
    EXPECT_EQ(already.base, 3);
    EXPECT_EQ(already.fitflags, 0u);
}

TEST_F(ChordSymbolTest, TriadKind) {
    struct Case {
        const char* type;
        int32 kind;
    };
    // Third and fifth decide the kind. A half-diminished chord therefore counts as diminished
    // whatever its seventh is, and the two types without a third fall under other.
    const Case cases[] = {{"Major", kTriadMajor},
                          {"Augmented", kTriadAugmented},
                          {"Minor", kTriadMinor},
                          {"Diminished", kTriadDiminished},
                          {"Sus4", kTriadOther},
                          {"Power", kTriadOther},
                          {"Half-diminished", kTriadDiminished}};
    for (const Case& c : cases)
        EXPECT_EQ(Letter(c.type, 0).TriadKind(), c.kind) << c.type;
}

} // namespace
