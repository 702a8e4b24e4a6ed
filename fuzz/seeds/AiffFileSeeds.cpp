/*
 * Writes each row of a small table through the sound file writer into one scratch file, reads that
 * file back whole and adds the bytes as a seed under the row's name.
 */
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SoundFileFuzzSupport.h"

VELLATONE_FUZZ_SEEDS(AiffFile) {
    const std::string& path = soundfuzz::ScratchPath("a.aif");
    struct Seed {
        const char* name;
        SoundFormat format;
        bool aifc;
        int32 frames;
        const char* title;
    };
    const Seed made[] = {
        {"stereo16", soundfuzz::Format(kEncodingPcm, 2, 16, 44100), false, 100, nullptr},
        {"aifc", soundfuzz::Format(kEncodingUncompressed, 2, 16, 48000), true, 40, nullptr},
        {"mono-named", soundfuzz::Format(kEncodingPcm, 1, 16, 22050), false, 33, "Take 1"},
        {"empty", soundfuzz::Format(kEncodingPcm, 2, 16, 48000), false, 0, nullptr},
    };
    const std::vector<int16> ramp = soundfuzz::Ramp(800);
    for (const Seed& seed : made) {
        {
            // The inner block destroys the writer before ReadFile runs, so the seed is taken only
            // after the destructor has finished with the file.
            AiffFile file(path.c_str(), kSoundFileCreate);
            file.SetFormat(&seed.format, seed.aifc);
            if (seed.frames > 0)
                file.WriteFrames(ramp.data(), seed.frames);
            if (seed.title != nullptr)
                file.AddText(FourCC("INAM"), seed.title);
        }
        seeds.Add(seed.name, soundfuzz::ReadFile(path));
    }
}
