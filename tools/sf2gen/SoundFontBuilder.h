#pragma once
// Writes small SoundFont 2.01 files from synthesised samples: single-cycle looped waveforms and noise
// one-shots made with a fixed seed, so the same call always gives the same bytes. Tests load these
// instead of any SoundFont installed on the machine.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <string>
#include <vector>

// kClick: a short decaying tone, the metronome's beat.
enum class TestWaveform { kSine, kSaw, kSquare, kNoise, kClick };

struct SoundFontPreset {
    std::string name; // at most 19 bytes are stored
    uint16 bank = 0;
    uint16 program = 0;
    std::vector<int16> samples;
    // Loop [loopStart, loopEnd) in sample indices; loopEnd 0 makes a one-shot.
    uint32 loopStart = 0;
    uint32 loopEnd = 0;
    uint32 sampleRate = 44100;
    uint8 rootKey = 60;
};

class SoundFontBuilder {
public:
    // A preset playing one synthesised waveform at its natural pitch on key 60 (a noise one-shot for
    // kNoise and kClick).
    static SoundFontPreset MakePreset(TestWaveform waveform, const char* name, uint16 bank, uint16 program);

    void AddPreset(SoundFontPreset preset) { presets.push_back(std::move(preset)); }
    // The whole file.
    std::vector<uint8> Build(const char* soundFontName) const;

    // The file the tests use: "Sine", "Saw", "Square" on bank 0 programs 0-2, "Noise" on bank 128
    // program 0.
    static std::vector<uint8> TestSoundFont();
    // The metronome's SoundFont: "Click" on bank 0 program 0.
    static std::vector<uint8> ClickSoundFont();

private:
    std::vector<SoundFontPreset> presets;
};
