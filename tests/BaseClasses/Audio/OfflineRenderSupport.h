#pragma once
// Offline renders of a player into a WAVE file, read back as 16-bit frames, and the onsets found in them.

#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Core/SoundFile.h"
#include "BaseClasses/Core/SoundFormat.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The whole file's bytes.
inline std::vector<uint8> ReadWholeFile(const std::string& path) {
    std::vector<uint8> bytes;
    void* block = nullptr;
    const int32 size = ReadFileToBuffer(path.c_str(), &block);
    if (size > 0)
        bytes.assign(static_cast<uint8*>(block), static_cast<uint8*>(block) + size);
    std::free(block);
    return bytes;
}

// Renders the registered, cued player into a 16-bit stereo WAVE at 48000 Hz; the file's bytes.
inline std::vector<uint8> RenderPlayerToWave(RTAudioEngine& engine, SongPlayer* player,
                                             const std::string& path, int64 maxFrames) {
    {
        SoundFile file(path.c_str(), SoundFile::kWaveType, kSoundFileCreate);
        SoundFormat format{kEncodingPcm, 2, 16, 48000};
        EXPECT_EQ(file.SetFormat(&format), 0);
        EXPECT_GT(engine.RenderOffline(player, &file, maxFrames), 0);
    }
    return ReadWholeFile(path);
}

// The left and right samples of a 44-byte-header WAVE's frames, interleaved.
inline std::vector<int16> WaveSamples(const std::vector<uint8>& wave) {
    std::vector<int16> samples;
    if (wave.size() <= 44)
        return samples;
    samples.resize((wave.size() - 44) / 2);
    std::memcpy(samples.data(), wave.data() + 44, samples.size() * 2);
    return samples;
}

// The first frame of every sound that follows at least minimumSilence silent frames (or the start).
inline std::vector<int64> Onsets(const std::vector<int16>& interleaved, int64 minimumSilence) {
    std::vector<int64> onsets;
    int64 silent = minimumSilence;
    for (size_t frame = 0; frame < interleaved.size() / 2; ++frame) {
        const bool sounding = interleaved[2 * frame] != 0 || interleaved[2 * frame + 1] != 0;
        if (sounding && silent >= minimumSilence)
            onsets.push_back(int64(frame));
        silent = sounding ? 0 : silent + 1;
    }
    return onsets;
}
