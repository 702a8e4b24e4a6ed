#pragma once
// RIFF WAVE files on the chunk tree: reads integer PCM and float files, writes the header of a new file
// for any encoding, and moves sample frames exactly as stored (little-endian, no conversion).

#include "BaseClasses/Core/ChunkFile.h"

class WaveFile : public ChunkFile {
public:
    static constexpr uint32 kRiffId = FourCC("RIFF");
    static constexpr uint32 kWaveType = FourCC("WAVE");
    static constexpr uint32 kFormatId = FourCC("fmt ");
    static constexpr uint32 kDataId = FourCC("data");
    static constexpr uint32 kFormatSize = 16;
    // The text buffer Describe writes into.
    static constexpr int32 kDescribeSize = 51;

    WaveFile() : ChunkFile(false) {}
    // A null path gives an object without file, with status 0.
    WaveFile(const char* path, int32 mode);
    // Finishes a created file, then closes it.
    ~WaveFile() override;

    int32 Open(const char* path, int32 mode);
    // The closing header update, without closing; -1 when a write failed.
    int32 UpdateHeader();
    // Null without a usable "fmt " chunk.
    SoundFormat* GetFormat();
    // frames in: frames wanted; out: frames delivered. 0 or -1.
    int32 ReadFrames(void* buffer, int32* frames);
    int32 WriteFrames(const void* buffer, int32 frames);
    int32 SetFormat(const SoundFormat* format);
    // INFO texts; the key's most significant byte is the first character of the chunk id.
    const char* GetInfo(uint32 key) const;
    const char* GetInfoAt(int32 index, uint32* key) const;
    // "WAV stereo 16-bit PCM @ 44100 Hz" into text (kDescribeSize bytes); 1, or 0 with an error text.
    static int32 Describe(const char* path, char* text);

private:
    bool LoadsChunk(uint32 id) const override { return id == kFormatId; }
    // Reads the "fmt " content; false when it is short or no frame can be formed from it.
    static bool DecodeWaveFormat(const ChunkNode* chunk, SoundFormat* format);

    ChunkNode* riff = nullptr;
    ChunkNode* info = nullptr;
};

// Deletes the object (null is allowed); a created file is finished first.
void DeleteWaveFile(WaveFile* file);
