#pragma once
// Helpers of the sound-file tests: files built byte by byte and read back whole.

#include "BaseClasses/Core/SoundFormat.h"
#include "CORVEX/UtilityKit/FileHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

class ByteWriter {
public:
    ByteWriter& Text(const char* text) {
        bytes.insert(bytes.end(), text, text + std::char_traits<char>::length(text));
        return *this;
    }
    ByteWriter& Le16(uint32 v) { return Byte(v).Byte(v >> 8); }
    ByteWriter& Le32(uint32 v) { return Le16(v).Le16(v >> 16); }
    ByteWriter& Be16(uint32 v) { return Byte(v >> 8).Byte(v); }
    ByteWriter& Be32(uint32 v) { return Be16(v >> 16).Be16(v); }
    ByteWriter& Byte(uint32 v) {
        bytes.push_back(uint8(v));
        return *this;
    }
    ByteWriter& Zeros(size_t count) {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    std::vector<uint8> bytes;
};

// A plain write: the truncation loops write hundreds of files and need no flush to the disk.
inline bool WriteBytes(const std::string& path, const std::vector<uint8>& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(stream);
}

inline std::vector<uint8> ReadBytes(const std::string& path) {
    void* block = nullptr;
    const int32 size = ReadFileToBuffer(path.c_str(), &block);
    std::vector<uint8> bytes;
    if (size > 0)
        bytes.assign(static_cast<uint8*>(block), static_cast<uint8*>(block) + size);
    std::free(block);
    return bytes;
}

inline std::vector<int16> TestFrames(int32 frames) {
    std::vector<int16> samples;
    for (int32 i = 0; i < frames; ++i) {
        samples.push_back(int16(i * 7 - 3000));
        samples.push_back(int16(0x1234 + i));
    }
    return samples;
}

inline SoundFormat TestFormat(int32 encoding, int16 channels, int16 bits, int32 rate) {
    SoundFormat format;
    format.encoding = encoding;
    format.channels = channels;
    format.bitsPerSample = bits;
    format.sampleRate = rate;
    return format;
}

// A top-level container (id, its size, the form type) around the given chunks; sizes in the file's order.
inline std::vector<uint8> Container(const char* id, const char* type,
                                    const std::vector<std::vector<uint8>>& chunks, bool bigEndian) {
    ByteWriter body;
    body.Text(type);
    for (const auto& chunk : chunks)
        body.bytes.insert(body.bytes.end(), chunk.begin(), chunk.end());
    ByteWriter file;
    file.Text(id);
    if (bigEndian)
        file.Be32(uint32(body.bytes.size()));
    else
        file.Le32(uint32(body.bytes.size()));
    file.bytes.insert(file.bytes.end(), body.bytes.begin(), body.bytes.end());
    return file.bytes;
}

// Every prefix of a written file (its bytes), saved at cutPath and opened as File, is refused with no frame
// delivered or reads a prefix of the samples written, never more frames than the bytes present behind the
// header of headerBytes.
template <typename File>
void ExpectEveryTruncationRefusedOrReadSafely(const std::vector<uint8>& bytes, const std::string& cutPath,
                                              const std::vector<int16>& samples, int32 headerBytes) {
    for (size_t length = 0; length < bytes.size(); ++length) {
        ASSERT_TRUE(WriteBytes(cutPath, std::vector<uint8>(bytes.begin(), bytes.begin() + length)));
        File file(cutPath.c_str(), kSoundFileRead);
        std::vector<int16> back(200, 0);
        int32 frames = 100;
        if (file.ReadFrames(back.data(), &frames) != 0) {
            EXPECT_EQ(frames, 0);
            continue;
        }
        ASSERT_EQ(file.Status(), kSoundFileOk);
        EXPECT_LE(headerBytes + frames * 4, int32(length));
        EXPECT_TRUE(std::equal(back.begin(), back.begin() + frames * 2, samples.begin())) << length;
    }
}
