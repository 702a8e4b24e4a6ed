#pragma once
// What the sound-file fuzz targets and their seeds share: the readers and writers work on paths, so
// inputs pass through one scratch file of the process.

#include "BaseClasses/Core/AiffFile.h"
#include "BaseClasses/Core/WaveFile.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace soundfuzz {

// A scratch file of this process per suffix, removed at exit.
inline const std::string& ScratchPath(const char* suffix) {
    static std::map<std::string, std::string> paths;
    std::string& path = paths[suffix];
    if (path.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/vellatone-fuzz-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            std::abort();
        ::close(fd);
        path = pattern + suffix;
        std::rename(pattern.c_str(), path.c_str());
        static std::vector<std::string>* owned = new std::vector<std::string>;
        owned->push_back(path);
        std::atexit([] {
            for (const std::string& p : *owned)
                std::remove(p.c_str());
        });
    }
    return path;
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    if (size > 0)
        stream.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!stream)
        std::abort();
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

inline SoundFormat Format(int32 encoding, int16 channels, int16 bits, int32 rate) {
    SoundFormat format;
    format.encoding = encoding;
    format.channels = channels;
    format.bitsPerSample = bits;
    format.sampleRate = rate;
    return format;
}

inline std::vector<int16> Ramp(int32 samples) {
    std::vector<int16> ramp;
    for (int32 i = 0; i < samples; ++i)
        ramp.push_back(int16(i * 613 - 9000));
    return ramp;
}

// Reads every frame the file offers, at most limit bytes; false when the first read already fails.
// A frame larger than the limit cannot be in the file: false at once.
template <typename File> bool ReadAll(File& file, int32 frameSize, std::vector<uint8_t>* out, size_t limit) {
    if (frameSize <= 0 || size_t(frameSize) > limit)
        return false;
    const int32 perRead = int32(std::clamp<size_t>(limit / size_t(frameSize), 1, 256));
    std::vector<uint8_t> block(size_t(frameSize) * size_t(perRead));
    bool any = false;
    while (out->size() < limit) {
        int32 frames = perRead;
        if (file.ReadFrames(block.data(), &frames) != 0)
            break;
        if (frames <= 0 || frames > perRead)
            std::abort();
        any = true;
        out->insert(out->end(), block.begin(), block.begin() + size_t(frames) * size_t(frameSize));
    }
    return any;
}

// The check both reader targets make on any bytes: the reader refuses or reads within the file; a file it
// reads as 16-bit PCM is written again by the writer and reads back to the same frames and format.
// textAt(file, index, key) is the reader's indexed text lookup, setFormat(writer, format) its SetFormat.
template <typename File, typename TextAt, typename SetFormat>
int CheckReadAndRewrite(const uint8_t* data, size_t size, const char* suffix, TextAt textAt,
                        SetFormat setFormat) {
    if (size > 1u << 20)
        return 0;
    const std::string& input = ScratchPath((std::string("a") + suffix).c_str());
    const std::string& copy = ScratchPath((std::string("b") + suffix).c_str());
    WriteFile(input, data, size);

    File file(input.c_str(), kSoundFileRead);
    uint32 key = 0;
    for (int32 i = 0; i < 4; ++i)
        if (const char* text = textAt(file, i, &key))
            (void)std::strlen(text);
    char description[File::kDescribeSize];
    File::Describe(input.c_str(), description);
    if (std::strlen(description) >= sizeof(description))
        std::abort();
    const SoundFormat* found = file.GetFormat();
    if (file.Status() != kSoundFileOk || found == nullptr)
        return 0;
    const SoundFormat format = *found;
    std::vector<uint8_t> frames;
    if (!ReadAll(file, format.FrameSize(), &frames, size))
        return 0;
    if (frames.size() > size)
        std::abort();
    if (format.encoding != kEncodingPcm || format.bitsPerSample != 16 || format.channels > 8)
        return 0;
    {
        File writer(copy.c_str(), kSoundFileCreate);
        setFormat(writer, format);
        if (writer.WriteFrames(frames.data(), int32(frames.size() / size_t(format.FrameSize()))) != 0)
            std::abort();
    }
    File again(copy.c_str(), kSoundFileRead);
    const SoundFormat* back = again.GetFormat();
    if (again.Status() != kSoundFileOk || back == nullptr || back->channels != format.channels ||
        back->sampleRate != format.sampleRate || back->bitsPerSample != 16)
        std::abort();
    std::vector<uint8_t> reread;
    ReadAll(again, back->FrameSize(), &reread, frames.size() + 1);
    if (reread != frames)
        std::abort();
    return 0;
}

} // namespace soundfuzz
