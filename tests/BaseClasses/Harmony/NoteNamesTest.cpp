/*
 * Converts pitches to note names and names back to pitches, and checks both directions under
 * different settings. Name and Formatted wrap the two formatters so that the tests compare plain
 * strings. The notation setting decides the spelling first and the key second, while the base
 * octave setting shifts the octave number. Tests change these settings through scoped objects, so
 * an expectation must stand in the same block as the setting it relies on.
 */
#include "BaseClasses/Harmony/NoteNames.h"

#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* kSharp = "\xE2\x99\xAF";
constexpr const char* kFlat = "\xE2\x99\xAD";

// A scale whose key signature has flats (F major) and one with sharps (G major).
Scale KeyOf(int16 base) {
    Scale scale("Major", 0, nullptr);
    scale.base = base;
    return scale;
}

// The output string starts with old text, so a formatter that appended instead of replacing would
// return "staleC#4".
std::string Name(int16 pitch, bool withOctave, const Scale* scale, bool unicode) {
    CxString out("stale");
    return NoteNameString(out, pitch, withOctave, scale, unicode).Text();
}

// The std::string result is built before the local buffer goes out of scope.
std::string Formatted(int16 pitch, const Scale* scale, bool unicode) {
    char out[kFormattedNoteNameSize];
    return FormatNoteName(pitch, out, scale, unicode);
}

TEST(NoteNamesTest, SpellingBySettingAndKey) {
    const Scale fMajor = KeyOf(5);
    const Scale gMajor = KeyOf(7);
    const Scale dorian("Dorian", 7, nullptr);
    struct Case {
        int32 notation;
        const Scale* scale;
        const char* noteNameString; // NoteNameString(61, with octave)
        const char* formatted;      // FormatNoteName(61)
    };
    // Without a scale and with automatic spelling the two disagree on purpose: one writes sharps, the
    // other flats.
    const Case cases[] = {
        {0, nullptr, "C#4", "Db4"}, {1, nullptr, "C#4", "C#4"}, {2, nullptr, "Db4", "Db4"},
        {0, &fMajor, "Db4", "Db4"}, {0, &gMajor, "C#4", "C#4"}, {1, &fMajor, "C#4", "C#4"},
        {2, &gMajor, "Db4", "Db4"}, {0, &dorian, "C#4", "C#4"},
    };
    // Notation 1 forces sharps and 2 forces flats whatever the key, so F major still gives C#4
    // under 1. Under 0 the key decides.
    for (const Case& c : cases) {
        ScopedModelSetting notation(ModelSetting::kChordNotation, c.notation);
        EXPECT_EQ(Name(61, true, c.scale, false), c.noteNameString) << c.notation;
        EXPECT_EQ(Formatted(61, c.scale, false), c.formatted) << c.notation;
    }
    EXPECT_EQ(Name(61, false, nullptr, false), "C#");
}

TEST(NoteNamesTest, OctavesAndUnicode) {
    EXPECT_EQ(Name(0, true, nullptr, false), "C-1");
    // 127 is ten octaves and 7 semitones; the default base octave of -1 turns that into G9.
    EXPECT_EQ(Name(127, true, nullptr, false), "G9");
    EXPECT_EQ(Formatted(60, nullptr, false), "C4");
    EXPECT_EQ(Formatted(0, nullptr, false), "C-1");
    // Very negative pitches still get a pitch class in 0..11.
    EXPECT_EQ(Name(-32768, false, nullptr, false), "E");
    {
        ScopedModelSetting octave(ModelSetting::kBaseOctave, 0);
        EXPECT_EQ(Name(70, true, nullptr, true), std::string("A") + kSharp + "5");
        EXPECT_EQ(Formatted(60, nullptr, false), "C5");
        // The argument and this setting must both allow the Unicode sign; with the setting at 0
        // the name falls back to #.
        ScopedModelSetting ascii(ModelSetting::kUseUtf8ForSharpFlat, 0);
        EXPECT_EQ(Name(70, true, nullptr, true), "A#5");
    }
    {
        ScopedModelSetting octave(ModelSetting::kBaseOctave, -2);
        EXPECT_EQ(Formatted(60, nullptr, false), "C3");
    }
    ScopedModelSetting flats(ModelSetting::kChordNotation, 2);
    EXPECT_EQ(Formatted(70, nullptr, true), std::string("B") + kFlat + "4");
}

TEST(NoteNamesTest, NamesReadBackAsPitches) {
    struct Case {
        const char* text;
        int32 pitch;
    };
    // H is B, as chord text reads it.
    const Case cases[] = {{"C4", 60}, {"F#2", 42}, {"Bb3", 58}, {"A-1", 9}, {"c4", 60},
                          {"H3", 59}, {"B3", 59},  {"X", 12},   {"", 12},   {"G9", 127}};
    for (const Case& c : cases)
        EXPECT_EQ(NoteNameToPitch(c.text), c.pitch) << c.text;

    // Every named pitch reads back, whatever the octave setting.
    for (int32 baseOctave : {0, -1, -2}) {
        // The parser has to follow the same setting: with base -2, pitch 60 is written C3, and (3
        // + 2) * 12 gives 60 again.
        ScopedModelSetting octave(ModelSetting::kBaseOctave, baseOctave);
        for (int32 notation : {1, 2}) {
            ScopedModelSetting spelling(ModelSetting::kChordNotation, notation);
            for (int16 pitch = 0; pitch < 128; ++pitch)
                EXPECT_EQ(NoteNameToPitch(Formatted(pitch, nullptr, false).c_str()), pitch) << baseOctave;
        }
    }
    // An octave number too large for an int32 is capped at 100000, hence 12 * (100000 + 1).
    EXPECT_EQ(NoteNameToPitch("C99999999999"), 12 * 100001);
}

TEST(NoteNamesTest, BlackKeys) {
    for (int16 pitch : {61, 70, 1, 127 - 1})
        EXPECT_TRUE(IsBlackKey(pitch)) << pitch;
    // Negative pitches are not wrapped here: -11 would have pitch class 1, a black key, yet the
    // answer is false.
    for (int16 pitch : {60, 64, 0, -1, -11})
        EXPECT_FALSE(IsBlackKey(pitch)) << pitch;
}

} // namespace
