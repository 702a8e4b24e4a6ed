/*
 * Fills one byte buffer with a sine pattern and passes it to the AIFF or WAVE writer for each
 * table row, then adds the finished file as a seed.
 */
#include "fuzz/FuzzSeeds.h"
#include "fuzz/SoundFileFuzzSupport.h"

#include <cmath>

// Clips as the sound-file writers make them: both kinds, every depth the loader reads, at the engine's rate
// and at others (resampled).
VELLATONE_FUZZ_SEEDS(AudioPhrase) {
    struct Seed {
        const char* name;
        bool aiff;
        SoundFormat format;
        int32 frames;
    };
    const Seed made[] = {
        {"wave-stereo16-48k", false, soundfuzz::Format(kEncodingPcm, 2, 16, 48000), 400},
        {"wave-mono16-44k", false, soundfuzz::Format(kEncodingPcm, 1, 16, 44100), 441},
        {"wave-stereo24-96k", false, soundfuzz::Format(kEncodingPcm, 2, 24, 96000), 120},
        {"wave-mono32-22k", false, soundfuzz::Format(kEncodingPcm, 1, 32, 22050), 100},
        {"aiff-stereo16-44k", true, soundfuzz::Format(kEncodingPcm, 2, 16, 44100), 200},
        {"aiff-mono24-48k", true, soundfuzz::Format(kEncodingPcm, 1, 24, 48000), 150},
    };
    // Room for 441 frames of two channels at four bytes, 3528 bytes in all. The largest row, 400
    // stereo 16-bit frames, takes 1600; a new row must stay within the buffer, because the writers
    // get only a pointer and a frame count.
    std::vector<uint8_t> bytes(2 * 4 * 441);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(int(127.0 * std::sin(double(i) * 0.05)) & 0xFF);
    for (const Seed& seed : made) {
        const std::string& path = soundfuzz::ScratchPath(seed.aiff ? "seed.aif" : "seed.wav");
        // Each writer lives inside its branch, so it is destroyed before ReadFile opens the same
        // path.
        if (seed.aiff) {
            AiffFile file(path.c_str(), kSoundFileCreate);
            file.SetFormat(&seed.format, false);
            file.WriteFrames(bytes.data(), seed.frames);
        } else {
            WaveFile file(path.c_str(), kSoundFileCreate);
            file.SetFormat(&seed.format);
            file.WriteFrames(bytes.data(), seed.frames);
        }
        seeds.Add(seed.name, soundfuzz::ReadFile(path));
    }
}
