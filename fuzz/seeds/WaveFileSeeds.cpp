/*
 * Creates sound files through WaveFile at one scratch path and adds the bytes read back: 16-bit
 * stereo and mono, float, and a file without frames.
 */
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SoundFileFuzzSupport.h"

VELLATONE_FUZZ_SEEDS(WaveFile) {
    const std::string& path = soundfuzz::ScratchPath("a.wav");
    struct Seed {
        const char* name;
        SoundFormat format;
        int32 frames;
    };
    const Seed made[] = {
        {"stereo16", soundfuzz::Format(kEncodingPcm, 2, 16, 44100), 100},
        {"mono16", soundfuzz::Format(kEncodingPcm, 1, 16, 8000), 33},
        {"float", soundfuzz::Format(kEncodingFloat, 2, 32, 48000), 10},
        {"empty", soundfuzz::Format(kEncodingPcm, 2, 16, 48000), 0},
    };
    // Frame counts in the list must stay within this ramp: 100 frames of 16-bit stereo take 200
    // values.
    const std::vector<int16> ramp = soundfuzz::Ramp(800);
    for (const Seed& seed : made) {
        {
            // The inner block destroys the file object before its bytes are read back below.
            WaveFile file(path.c_str(), kSoundFileCreate);
            file.SetFormat(&seed.format);
            if (seed.frames > 0)
                file.WriteFrames(ramp.data(), seed.frames);
        }
        seeds.Add(seed.name, soundfuzz::ReadFile(path));
    }
}
