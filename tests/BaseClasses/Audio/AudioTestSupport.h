#pragma once
// Shared set-up of the audio tests: a fresh synthesiser over the generated test SoundFont, with reverb
// and chorus off, on one core.

#include "BaseClasses/Audio/SF2Synth.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/FileHelpers.h"
#include "tools/sf2gen/SoundFontBuilder.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class SynthFixture : public ::testing::Test {
protected:
    void SetUp() override {
        soundFontPath = temp / "Test.sf2";
        const std::vector<uint8> bytes = SoundFontBuilder::TestSoundFont();
        ASSERT_EQ(WriteFileAtomically(soundFontPath.c_str(), bytes.data(), bytes.size()),
                  int64(bytes.size()));
        synth = MakeSynth(48000);
    }
    void TearDown() override { delete SF2Synth::Get(); }

    static SF2Synth* MakeSynth(int rate) {
        delete SF2Synth::Get();
        CxMessage soundFonts(FourCC("sfnt"));
        return SF2Synth::Get(0.5f, 0, 0, &soundFonts, rate);
    }

    // Loads the test SoundFont and selects a preset on a channel.
    int32 SelectPreset(int32 program, int32 bank = 0, int32 channel = 0) {
        const int32 font = synth->LoadSoundFont(soundFontPath.c_str());
        EXPECT_GT(font, 0);
        EXPECT_EQ(synth->ProgramSelect(font, program, bank, channel), 0);
        return font;
    }

    std::vector<float> Render(int32 frames) {
        std::vector<float> buffer(size_t(frames) * 2, 7.0f);
        synth->Render(buffer.data(), frames, true);
        return buffer;
    }

    // Index of the first frame with a non-zero sample, or -1.
    static int64 FirstSoundingFrame(const std::vector<float>& interleaved) {
        for (size_t i = 0; i < interleaved.size(); ++i) {
            if (interleaved[i] != 0.0f)
                return int64(i / 2);
        }
        return -1;
    }

    static float Peak(const std::vector<float>& interleaved, size_t firstFrame, size_t frames) {
        float peak = 0.0f;
        for (size_t i = firstFrame * 2; i < (firstFrame + frames) * 2 && i < interleaved.size(); ++i)
            peak = std::max(peak, std::abs(interleaved[i]));
        return peak;
    }

    TempFolder temp;
    std::string soundFontPath;
    SF2Synth* synth = nullptr;
};
