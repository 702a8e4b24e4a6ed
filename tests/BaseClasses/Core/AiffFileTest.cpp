#include "BaseClasses/Core/AiffFile.h"

#include "SoundFileTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

SoundFormat Stereo16(int32 rate = 44100) {
    return TestFormat(kEncodingPcm, 2, 16, rate);
}

std::vector<uint8> Comm(uint16 channels, uint16 bits, uint32 size = 18, const char* compression = nullptr) {
    ByteWriter comm;
    comm.Text("COMM").Be32(size).Be16(channels).Be32(0).Be16(bits);
    uint8 rate[10];
    RateToExtended(8000, rate);
    for (uint8 b : rate)
        comm.Byte(b);
    if (compression != nullptr)
        comm.Text(compression).Byte(0).Byte(0);
    comm.bytes.resize(8 + size, 0);
    return comm.bytes;
}

std::vector<uint8> Ssnd(const std::vector<int16>& samples) {
    ByteWriter ssnd;
    ssnd.Text("SSND").Be32(uint32(8 + samples.size() * 2)).Be32(0).Be32(0);
    for (int16 s : samples)
        ssnd.Be16(uint16(s));
    return ssnd.bytes;
}

std::vector<uint8> Form(const char* type, const std::vector<std::vector<uint8>>& chunks) {
    return Container("FORM", type, chunks, true);
}

TEST(AiffFileTest, ACreatedFileHasTheExactHeaderAndReadsBack) {
    TempFolder temp;
    const std::string path = temp / "out.aif";
    const std::vector<int16> samples = TestFrames(1000);
    {
        AiffFile file(path.c_str(), kSoundFileCreate);
        const SoundFormat format = Stereo16();
        ASSERT_EQ(file.SetFormat(&format, false), 0);
        ASSERT_EQ(file.WriteFrames(samples.data(), 1000), 0);
    }
    const std::vector<uint8> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 4054u);
    ByteWriter header;
    header.Text("FORM").Be32(4046).Text("AIFFCOMM").Be32(18).Be16(2).Be32(1000).Be16(16);
    for (uint8 b : {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0})
        header.Byte(b);
    header.Text("SSND").Be32(4008).Be32(0).Be32(0);
    EXPECT_EQ(std::vector<uint8>(bytes.begin(), bytes.begin() + 54), header.bytes);
    // 16-bit words are big-endian in the file: the sample 0x1234 is stored as 12 34.
    EXPECT_EQ(bytes[56], 0x12);
    EXPECT_EQ(bytes[57], 0x34);

    AiffFile file(path.c_str(), kSoundFileRead);
    ASSERT_EQ(file.Status(), kSoundFileOk);
    EXPECT_EQ(file.GetFormat()->sampleRate, 44100);
    std::vector<int16> back(4000);
    int32 frames = 1500;
    ASSERT_EQ(file.ReadFrames(back.data(), &frames), 0);
    EXPECT_EQ(frames, 1000);
    back.resize(2000);
    EXPECT_EQ(back, samples);

    char text[AiffFile::kDescribeSize];
    EXPECT_EQ(AiffFile::Describe(path.c_str(), text), 1);
    EXPECT_STREQ(text, "AIFF stereo 16-bit PCM @ 44100 Hz");
}

TEST(AiffFileTest, EmptyFilesAndTheAifcLayout) {
    TempFolder temp;
    const SoundFormat format = Stereo16(48000);
    {
        AiffFile plain((temp / "plain.aif").c_str(), kSoundFileCreate);
        plain.SetFormat(&format, false);
        AiffFile aifc((temp / "c.aifc").c_str(), kSoundFileCreate);
        aifc.SetFormat(&format, true);
    }
    const std::vector<uint8> plain = ReadBytes(temp / "plain.aif");
    ASSERT_EQ(plain.size(), 54u);
    EXPECT_EQ(ReadBigEndian32(plain.data() + 42), 8u);
    EXPECT_EQ(ReadBigEndian32(plain.data() + 22), 0u);
    const std::vector<uint8> aifc = ReadBytes(temp / "c.aifc");
    ASSERT_EQ(aifc.size(), 86u);
    EXPECT_EQ(std::string(aifc.begin() + 8, aifc.begin() + 16), "AIFCFVER");
    EXPECT_EQ(ReadBigEndian32(aifc.data() + 20), AiffFile::kAifcVersion1);
    EXPECT_EQ(ReadBigEndian32(aifc.data() + 28), 38u);
    EXPECT_EQ(std::string(aifc.begin() + 50, aifc.begin() + 54), "NONE");
    EXPECT_EQ(aifc[54], 14);
    EXPECT_EQ(std::string(aifc.begin() + 55, aifc.begin() + 69), "not compressed");
    AiffFile back((temp / "c.aifc").c_str(), kSoundFileRead);
    EXPECT_EQ(back.Status(), kSoundFileOk);
    EXPECT_EQ(back.Flags(), AiffFile::kAifcFlag);
    EXPECT_EQ(back.GetFormat()->sampleRate, 48000);
}

TEST(AiffFileTest, SetFormatRefusesEncodingsItCannotWrite) {
    TempFolder temp;
    for (int32 encoding : {kEncodingUnknown, kEncodingFloat, kEncodingULaw, kEncodingALaw, kEncodingAdpcm}) {
        AiffFile file((temp / "x.aif").c_str(), kSoundFileCreate);
        SoundFormat format = Stereo16();
        format.encoding = encoding;
        EXPECT_EQ(file.SetFormat(&format, false), kSoundFileUnsupported) << encoding;
        EXPECT_EQ(file.CountChunks(), 0);
    }
}

TEST(AiffFileTest, CompressionTypesAndDamagedCommonChunks) {
    TempFolder temp;
    const std::string path = temp / "in.aifc";
    struct Case {
        const char* name;
        std::vector<uint8> bytes;
        int32 status;
    };
    const Case cases[] = {
        {"NONE", Form("AIFC", {Comm(1, 16, 24, "NONE"), Ssnd({1, 2})}), kSoundFileOk},
        {"twos", Form("AIFC", {Comm(1, 16, 24, "twos"), Ssnd({1, 2})}), kSoundFileOk},
        {"fl32", Form("AIFC", {Comm(1, 32, 24, "fl32"), Ssnd({1, 2})}), kSoundFileUnsupported},
        {"MAC3", Form("AIFC", {Comm(1, 16, 24, "MAC3"), Ssnd({1, 2})}), kSoundFileUnsupported},
        {"short COMM", Form("AIFF", {Comm(1, 16, 16), Ssnd({1, 2})}), kSoundFileUnsupported},
        {"no channels", Form("AIFF", {Comm(0, 16), Ssnd({1, 2})}), kSoundFileUnsupported},
        {"no bits", Form("AIFF", {Comm(2, 0), Ssnd({1, 2})}), kSoundFileUnsupported},
        {"another form", Form("8SVX", {Comm(1, 16)}), kSoundFileWrongForm},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        AiffFile file(path.c_str(), kSoundFileRead);
        EXPECT_EQ(file.Status(), c.status) << c.name;
        int16 buffer[4];
        int32 frames = 2;
        EXPECT_EQ(file.ReadFrames(buffer, &frames) == 0, c.status == kSoundFileOk) << c.name;
    }
}

TEST(AiffFileTest, TextChunksAndCommentsBehindTheSamples) {
    TempFolder temp;
    const std::string path = temp / "text.aif";
    {
        AiffFile file(path.c_str(), kSoundFileCreate);
        const SoundFormat format = Stereo16();
        file.SetFormat(&format, false);
        const std::vector<int16> samples = TestFrames(10);
        file.WriteFrames(samples.data(), 10);
        EXPECT_EQ(file.AddText(FourCC("INAM"), "Song"), 0);
        EXPECT_EQ(file.AddText(FourCC("IART"), "Ann"), 0);
        EXPECT_EQ(file.AddText(FourCC("IXYZ"), "no"), -1);
        EXPECT_EQ(file.AddText(FourCC("INAM"), nullptr), -1);
    }
    const std::vector<uint8> bytes = ReadBytes(path);
    // 54 + 40 sample bytes, then NAME (8 + 6) and AUTH (8 + 4).
    ASSERT_EQ(bytes.size(), 54u + 40u + 14u + 12u);
    EXPECT_EQ(ReadBigEndian32(bytes.data() + 4), uint32(bytes.size() - 8));
    EXPECT_EQ(std::string(bytes.begin() + 94, bytes.begin() + 98), "NAME");
    EXPECT_EQ(ReadBigEndian32(bytes.data() + 98), 6u);

    // A comment chunk behind the samples is loaded but not offered as a text; reads stop at SSND.
    std::vector<uint8> withComment = bytes;
    ByteWriter comt;
    comt.Text("COMT").Be32(4).Be16(0).Be16(0);
    withComment.insert(withComment.end(), comt.bytes.begin(), comt.bytes.end());
    const uint32 formSize = uint32(withComment.size() - 8);
    withComment[4] = uint8(formSize >> 24), withComment[5] = uint8(formSize >> 16);
    withComment[6] = uint8(formSize >> 8), withComment[7] = uint8(formSize);
    ASSERT_TRUE(WriteBytes(path, withComment));
    AiffFile file(path.c_str(), kSoundFileRead);
    ASSERT_EQ(file.Status(), kSoundFileOk);
    EXPECT_STREQ(file.GetText(FourCC("INAM")), "Song");
    EXPECT_STREQ(file.GetText(FourCC("IART")), "Ann");
    uint32 key = 0;
    EXPECT_STREQ(file.GetTextAt(1, &key), "Ann");
    EXPECT_EQ(key, FourCC("AUTH"));
    EXPECT_EQ(file.GetTextAt(2, &key), nullptr);
    EXPECT_NE(file.ChunkAt(file.IndexOfChunk(FourCC("COMT")))->data, nullptr);
    int16 buffer[100];
    int32 frames = 50;
    ASSERT_EQ(file.ReadFrames(buffer, &frames), 0);
    EXPECT_EQ(frames, 10);
}

TEST(AiffFileTest, ExtendedRatesRoundTrip) {
    struct Case {
        double rate;
        uint8 bytes[10];
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {8000, {0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}},
        {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
        {192000, {0x40, 0x10, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
        {-44100, {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint8 bytes[10];
        RateToExtended(c.rate, bytes);
        EXPECT_EQ(std::vector<uint8>(bytes, bytes + 10), std::vector<uint8>(c.bytes, c.bytes + 10)) << c.rate;
        EXPECT_EQ(ExtendedToRate(bytes), int32(c.rate));
    }
    const uint8 infinite[10] = {0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ExtendedToRate(infinite), 0);
}

TEST(AiffFileTest, EveryTruncationIsRefusedOrReadSafely) {
    TempFolder temp;
    const std::string whole = temp / "whole.aif";
    const std::vector<int16> samples = TestFrames(40);
    {
        AiffFile file(whole.c_str(), kSoundFileCreate);
        const SoundFormat format = Stereo16(8000);
        file.SetFormat(&format, true);
        file.WriteFrames(samples.data(), 40);
        file.AddText(FourCC("INAM"), "Name");
    }
    ExpectEveryTruncationRefusedOrReadSafely<AiffFile>(ReadBytes(whole), temp / "cut.aif", samples, 86);
}

} // namespace
