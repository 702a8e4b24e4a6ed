#pragma once
// AIFF and AIFC files on the chunk tree: reads integer PCM (plain AIFF, and AIFC with an uncompressed
// compression type), writes plain AIFF for PCM and AIFC for encoding 2, and exchanges the bytes of every
// 16-bit word between the big-endian file and memory.

#include "BaseClasses/Core/ChunkFile.h"

class AiffFile : public ChunkFile {
public:
    static constexpr uint32 kFormId = FourCC("FORM");
    static constexpr uint32 kAiffType = FourCC("AIFF");
    static constexpr uint32 kAifcType = FourCC("AIFC");
    static constexpr uint32 kCommonId = FourCC("COMM");
    static constexpr uint32 kSoundId = FourCC("SSND");
    static constexpr uint32 kVersionId = FourCC("FVER");
    static constexpr uint32 kAifcVersion1 = 0xA2805140;
    static constexpr uint32 kNameId = FourCC("NAME");
    static constexpr uint32 kAuthorId = FourCC("AUTH");
    static constexpr uint32 kCopyrightId = FourCC("(c) ");
    static constexpr uint32 kAnnotationId = FourCC("ANNO");
    static constexpr uint32 kCommentsId = FourCC("COMT");
    static constexpr uint32 kPlainCommonSize = 18;
    static constexpr uint32 kAifcCommonSize = 38;
    static constexpr int32 kDescribeSize = 52;
    // Flag bit of an AIFC file.
    static constexpr int32 kAifcFlag = 1;

    AiffFile() : ChunkFile(true) {}
    AiffFile(const char* path, int32 mode);
    ~AiffFile() override;

    int32 Open(const char* path, int32 mode);
    int32 UpdateHeader();
    SoundFormat* GetFormat();
    int32 ReadFrames(void* buffer, int32* frames);
    int32 WriteFrames(const void* buffer, int32 frames);
    // -3 for encodings 0 and 3 to 6.
    int32 SetFormat(const SoundFormat* format, bool aifc);
    // INFO keys "INAM", "IART", "ICOP", "ICMT" map to "NAME", "AUTH", "(c) ", "ANNO".
    int32 AddText(uint32 key, const char* text);
    const char* GetText(uint32 key) const;
    const char* GetTextAt(int32 index, uint32* key) const;
    static int32 Describe(const char* path, char* text);

    int32 Flags() const { return flags; }

    // The conversion buffer of WriteFrames: malloc'ed, kept between writes, only grows.
    void* extra = nullptr;

private:
    bool LoadsChunk(uint32 id) const override;
    static bool DecodeCommon(const ChunkNode* chunk, SoundFormat* format);

    int32 flags = 0;
    int32 extraCapacity = 0;
    ChunkNode* form = nullptr;
    ChunkNode* version = nullptr;
};

void DeleteAiffFile(AiffFile* file);

// The sample rate as the 80-bit extended number of the AIFF header, and back (truncated toward zero;
// infinity and values outside int32 give 0).
void RateToExtended(double rate, uint8 bytes[10]);
int32 ExtendedToRate(const uint8 bytes[10]);
