/*
 * Checks how SoundFile acts on the type and encoding it is given. One test sends every call to an
 * object of an unknown type; the other creates files on disk and reads their header bytes back to
 * see which form was written.
 */
#include "BaseClasses/Core/SoundFile.h"

#include "SoundFileTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

SoundFormat Stereo16(int32 encoding = kEncodingPcm) {
    SoundFormat format;
    format.encoding = encoding;
    format.channels = 2;
    format.bitsPerSample = 16;
    format.sampleRate = 48000;
    return format;
}

TEST(SoundFileTest, AnUnknownTypeAnswersMinusTenEverywhere) {
    TempFolder temp;
    SoundFile file((temp / "x.snd").c_str(), 5, kSoundFileCreate);
    EXPECT_EQ(file.Status(), kSoundFileUnknownType);
    EXPECT_EQ(file.GetFormat(), nullptr);
    const SoundFormat format = Stereo16();
    EXPECT_EQ(file.SetFormat(&format), kSoundFileUnknownType);
    int16 buffer[4] = {};
    int32 frames = 1;
    EXPECT_EQ(file.ReadFrames(buffer, &frames), kSoundFileUnknownType);
    EXPECT_EQ(file.WriteFrames(buffer, 1), kSoundFileUnknownType);
    // Creation mode must not leave a file behind when the type is refused.
    EXPECT_FALSE(FileExists((temp / "x.snd").c_str()));
}

TEST(SoundFileTest, TheEncodingChoosesTheFileForm) {
    TempFolder temp;
    struct Case {
        int32 type;
        int32 encoding;
        int32 result;
        const char* form; // bytes 8..11, or null when nothing is written
        uint8 tag;        // WAVE format tag
    };
    const Case cases[] = {
        {SoundFile::kAiffType, kEncodingPcm, 0, "AIFF", 0},
        {SoundFile::kAiffType, kEncodingUncompressed, 0, "AIFC", 0},
        {SoundFile::kAiffType, kEncodingFloat, kSoundFileUnsupported, nullptr, 0},
        {SoundFile::kWaveType, kEncodingFloat, 0, "WAVE", 3},
        {SoundFile::kWaveType, kEncodingPcm, 0, "WAVE", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A fresh name per case keeps one case's bytes from being read as another's.
        const std::string path = temp / ("f" + std::to_string(n++));
        {
            // The inner block destroys the object before the file is read, so the header is
            // complete on disk by then.
            SoundFile file(path.c_str(), c.type, kSoundFileCreate);
            ASSERT_EQ(file.Status(), kSoundFileOk);
            const SoundFormat format = Stereo16(c.encoding);
            EXPECT_EQ(file.SetFormat(&format), c.result);
        }
        const std::vector<uint8> bytes = ReadBytes(path);
        if (c.form == nullptr) {
            // ReadBytes returns an empty vector for an absent file as well as for one of zero
            // length, so either passes.
            EXPECT_TRUE(bytes.empty());
            continue;
        }
        ASSERT_GE(bytes.size(), 22u);
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), c.form);
        // The tag sits at byte 20, after the 12-byte container header and the 8-byte chunk header;
        // AIFF cases carry 0 to skip this check.
        if (c.tag != 0) {
            EXPECT_EQ(bytes[20], c.tag);
        }
    }
}

} // namespace
