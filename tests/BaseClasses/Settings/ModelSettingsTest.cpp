/*
 * Checks the defaults, key lookup, clamping and scoped overrides of the model settings. The values
 * are reached through static calls and shared by the whole process, so each test leaves the
 * defaults behind, through ResetAll or through the end of a scope.
 */
#include "BaseClasses/Settings/ModelSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(ModelSettingsTest, DefaultsKeysAndRanges) {
    ModelSettings::ResetAll();
    EXPECT_EQ(ModelSettings::BaseOctave(), -1);
    EXPECT_EQ(ModelSettings::ChordNotation(), 0);
    EXPECT_TRUE(ModelSettings::UseUtf8ForSharpFlat());
    EXPECT_EQ(ModelSettings::Get(ModelSetting::kChordNameStyle), 32);
    EXPECT_EQ(ModelSettings::Get(ModelSetting::kChordInversionStyle), 35);
    EXPECT_EQ(ModelSettings::Get(ModelSetting::kMidiAnalysisAllowedImprecision), 24);
    EXPECT_EQ(ModelSettings::Get(ModelSetting::kGuitarTranspose), 1);

    EXPECT_EQ(ModelSettings::Find("midi_analysis_allowed_imprecision"),
              ModelSetting::kMidiAnalysisAllowedImprecision);
    EXPECT_EQ(ModelSettings::Find("guitxpose"), ModelSetting::kGuitarTranspose);
    // kCount doubles as the "not found" result, for an unknown key as well as for null.
    EXPECT_EQ(ModelSettings::Find("nonesuch"), ModelSetting::kCount);
    EXPECT_EQ(ModelSettings::Find(nullptr), ModelSetting::kCount);
    EXPECT_STREQ(ModelSettings::Key(ModelSetting::kBaseOctave), "base_octave");

    // Values out of range are clamped, not refused: 100 becomes 64, and -5 for the octave becomes
    // -2.
    ModelSettings::Set(ModelSetting::kMidiAnalysisAllowedImprecision, 100);
    EXPECT_EQ(ModelSettings::Get(ModelSetting::kMidiAnalysisAllowedImprecision), 64);
    ModelSettings::Set(ModelSetting::kBaseOctave, -5);
    EXPECT_EQ(ModelSettings::BaseOctave(), -2);
    ModelSettings::ResetAll();
    EXPECT_EQ(ModelSettings::BaseOctave(), -1);
}

TEST(ModelSettingsTest, ScopedValueIsRestored) {
    {
        // Each scope restores the value it found, so the inner one goes back to 2, not to the
        // default.
        ScopedModelSetting flats(ModelSetting::kChordNotation, 2);
        EXPECT_EQ(ModelSettings::ChordNotation(), 2);
        {
            ScopedModelSetting sharps(ModelSetting::kChordNotation, 1);
            EXPECT_EQ(ModelSettings::ChordNotation(), 1);
        }
        EXPECT_EQ(ModelSettings::ChordNotation(), 2);
    }
    EXPECT_EQ(ModelSettings::ChordNotation(), 0);
}

} // namespace
