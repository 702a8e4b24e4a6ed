/*
 * Tests WaveFile from both sides: files it writes are compared byte by byte, and files put
 * together by hand from chunks are opened through it. The helpers build fmt and data chunks and
 * wrap them in a RIFF container, so a test can damage one field and leave the rest intact. Files
 * go into a temporary folder, and a created file is closed by leaving its scope before its bytes
 * are read. The last test looks at the chunk tree itself, where offsets and sizes must follow each
 * added chunk.
 */
#include "BaseClasses/Core/WaveFile.h"

#include "SoundFileTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// The size is both written to the header and used to cut or zero-fill the body, so the two agree.
// The fields take 16 bytes; a size of 14 therefore drops the bits field. Byte rate and block size
// assume two bytes per sample whatever bits says.
std::vector<uint8> FmtChunk(uint16 tag, uint16 channels, uint32 rate, uint16 bits, uint32 size = 16) {
    ByteWriter fmt;
    fmt.Text("fmt ").Le32(size).Le16(tag).Le16(channels).Le32(rate).Le32(rate * channels * 2);
    fmt.Le16(channels * 2).Le16(bits);
    fmt.bytes.resize(8 + size, 0);
    return fmt.bytes;
}

// RIFF/WAVE around the given chunks.
std::vector<uint8> Riff(const std::vector<std::vector<uint8>>& chunks, const char* form = "WAVE") {
    return Container("RIFF", form, chunks, false);
}

// Two bytes per sample keep the size even, so no pad byte is needed.
std::vector<uint8> DataChunk(const std::vector<int16>& samples) {
    ByteWriter data;
    data.Text("data").Le32(uint32(samples.size() * 2));
    for (int16 s : samples)
        data.Le16(uint16(s));
    return data.bytes;
}

TEST(WaveFileTest, ACreatedFileHasTheExactHeaderAndReadsBack) {
    TempFolder temp;
    const std::string path = temp / "out.wav";
    const std::vector<int16> samples = TestFrames(1000);
    {
        WaveFile file(path.c_str(), kSoundFileCreate);
        ASSERT_EQ(file.Status(), kSoundFileOk);
        const SoundFormat format = TestFormat(kEncodingPcm, 2, 16, 44100);
        EXPECT_EQ(file.WriteFrames(samples.data(), 10), -1) << "no format yet";
        ASSERT_EQ(file.SetFormat(&format), 0);
        ASSERT_EQ(file.WriteFrames(samples.data(), 600), 0);
        // The pointer counts samples and the length counts frames: 600 stereo frames are 1200
        // samples, so this write goes on where the first one ended.
        ASSERT_EQ(file.WriteFrames(samples.data() + 1200, 400), 0);
    }
    const std::vector<uint8> bytes = ReadBytes(path);
    // 1000 frames of 4 bytes follow a 44-byte header. The RIFF size below leaves out its own 8
    // bytes, giving 4036, and the byte rate is 44100 * 4 = 176400.
    ASSERT_EQ(bytes.size(), 4044u);
    ByteWriter header;
    header.Text("RIFF").Le32(4036).Text("WAVEfmt ").Le32(16).Le16(1).Le16(2).Le32(44100).Le32(176400);
    header.Le16(4).Le16(16).Text("data").Le32(4000);
    EXPECT_EQ(std::vector<uint8>(bytes.begin(), bytes.begin() + 44), header.bytes);

    WaveFile file(path.c_str(), kSoundFileRead);
    ASSERT_EQ(file.Status(), kSoundFileOk);
    const SoundFormat* format = file.GetFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->sampleRate, 44100);
    std::vector<int16> back(2100 * 2);
    // The frame count goes in as the room in the buffer and comes back as the frames read. Asking
    // for 2100 of 1000 is a short read, not an error; only the next call, with nothing left,
    // returns -1 and sets the count to 0.
    int32 frames = 2100;
    ASSERT_EQ(file.ReadFrames(back.data(), &frames), 0);
    EXPECT_EQ(frames, 1000);
    back.resize(2000);
    EXPECT_EQ(back, samples);
    frames = 10;
    EXPECT_EQ(file.ReadFrames(back.data(), &frames), -1);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(file.WriteFrames(samples.data(), 1), -1) << "read mode";

    // Describe fills the text on failure too, so a caller can show it without looking at the
    // result; the result still tells success (1) from failure (0).
    char text[WaveFile::kDescribeSize];
    EXPECT_EQ(WaveFile::Describe(path.c_str(), text), 1);
    EXPECT_STREQ(text, "WAV stereo 16-bit PCM @ 44100 Hz");
    EXPECT_EQ(WaveFile::Describe((temp / "none.wav").c_str(), text), 0);
    EXPECT_STREQ(text, "WAV [open error]");
    EXPECT_EQ(WaveFile::Describe(nullptr, text), 0);
    EXPECT_STREQ(text, "WAV [prg error]");
}

TEST(WaveFileTest, AFileClosedWithoutFramesIsAFortyFourByteHeader) {
    TempFolder temp;
    const std::string path = temp / "empty.wav";
    {
        WaveFile file(path.c_str(), kSoundFileCreate);
        const SoundFormat format = TestFormat(kEncodingFloat, 1, 32, 48000);
        file.SetFormat(&format);
    }
    const std::vector<uint8> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 44u);
    // The RIFF size is 44 - 8 = 36 with no frames. The format tag sits at byte 20, behind the
    // 12-byte RIFF header and the 8-byte fmt chunk header, and the data size at byte 40.
    EXPECT_EQ(ReadLittleEndian32(bytes.data() + 4), 36u);
    EXPECT_EQ(bytes[20], 3) << "float tag";
    EXPECT_EQ(ReadLittleEndian32(bytes.data() + 40), 0u);
}

TEST(WaveFileTest, FormatTagsDecideWhatOpens) {
    TempFolder temp;
    struct Case {
        uint16 tag;
        int32 status;
        int32 encoding;
    };
    for (const Case& c :
         {Case{1, kSoundFileOk, kEncodingPcm}, Case{0xFFFE, kSoundFileOk, kEncodingPcm},
          Case{0xFFFF, kSoundFileOk, kEncodingPcm}, Case{3, kSoundFileOk, kEncodingFloat},
          Case{7, kSoundFileUnsupported, kEncodingULaw}, Case{6, kSoundFileUnsupported, kEncodingALaw},
          Case{2, kSoundFileUnsupported, kEncodingAdpcm}, Case{5, kSoundFileUnsupported, kEncodingUnknown}}) {
        const std::string path = temp / "tag.wav";
        ASSERT_TRUE(WriteBytes(path, Riff({FmtChunk(c.tag, 2, 8000, 16), DataChunk({1, 2})})));
        WaveFile file(path.c_str(), kSoundFileRead);
        EXPECT_EQ(file.Status(), c.status) << c.tag;
        // The format stays readable when the status is unsupported, so a caller can still tell
        // which encoding was turned down.
        ASSERT_NE(file.GetFormat(), nullptr);
        EXPECT_EQ(file.GetFormat()->encoding, c.encoding) << c.tag;
    }
}

TEST(WaveFileTest, DamagedHeadersAreRefused) {
    TempFolder temp;
    const std::string path = temp / "bad.wav";
    struct Case {
        const char* name;
        std::vector<uint8> bytes;
        int32 status;
    };
    // An empty file counts as a wrong form, while a file that does not exist is reported as one
    // that cannot be opened. A fmt chunk that is too short, or has zero channels or bits, gets as
    // far as the format check and fails there.
    const Case cases[] = {
        {"another form", Riff({FmtChunk(1, 2, 8000, 16)}, "AVI "), kSoundFileWrongForm},
        {"not RIFF", ByteWriter().Text("RIFX").Le32(4).Text("WAVE").bytes, kSoundFileWrongForm},
        {"empty", {}, kSoundFileWrongForm},
        {"short fmt", Riff({FmtChunk(1, 2, 8000, 16, 14), DataChunk({1, 2})}), kSoundFileUnsupported},
        {"no channels", Riff({FmtChunk(1, 0, 8000, 16), DataChunk({1, 2})}), kSoundFileUnsupported},
        {"no bits", Riff({FmtChunk(1, 2, 8000, 0), DataChunk({1, 2})}), kSoundFileUnsupported},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        WaveFile file(path.c_str(), kSoundFileRead);
        EXPECT_EQ(file.Status(), c.status) << c.name;
        // Four samples hold the two stereo frames asked for. Reading from a refused file must
        // return -1 whatever the reason for the refusal.
        int16 buffer[4];
        int32 frames = 2;
        EXPECT_EQ(file.ReadFrames(buffer, &frames), -1) << c.name;
    }
    WaveFile missing((temp / "missing.wav").c_str(), kSoundFileRead);
    EXPECT_EQ(missing.Status(), kSoundFileCannotOpen);
}

TEST(WaveFileTest, InfoTextsAndChunksBehindTheData) {
    TempFolder temp;
    const std::string path = temp / "info.wav";
    ByteWriter list;
    // The list body is the 4-byte form, 14 bytes for INAM (8 + 5 + 1 pad) and 12 for JUNK (8 + 4).
    // The pad byte counts towards the list's size but not towards INAM's own.
    list.Text("LIST").Le32(4 + 14 + 12).Text("INFO");
    list.Text("INAM").Le32(5).Text("Song").Byte(0).Byte(0); // odd size, padded
    list.Text("JUNK").Le32(4).Text("xxxx");
    const std::vector<uint8> odd = ByteWriter().Text("odd ").Le32(3).Text("abc").Byte(0).bytes;
    ASSERT_TRUE(WriteBytes(path, Riff({FmtChunk(1, 1, 22050, 16), odd, DataChunk({5, 6, 7}), list.bytes})));
    WaveFile file(path.c_str(), kSoundFileRead);
    ASSERT_EQ(file.Status(), kSoundFileOk);
    EXPECT_STREQ(file.GetInfo(FourCC("INAM")), "Song");
    EXPECT_EQ(file.GetInfo(FourCC("JUNK")), nullptr);
    uint32 key = 0;
    // GetInfoAt also gives null for an entry whose key is not a known info key, but it still
    // reports the key, here JUNK. Null alone therefore does not mean the end of the list.
    EXPECT_EQ(file.GetInfoAt(1, &key), nullptr);
    EXPECT_EQ(key, FourCC("JUNK"));
    EXPECT_EQ(file.GetInfoAt(2, &key), nullptr);
    // The odd chunk's size became even, and its pad byte is accounted for in the later offsets.
    EXPECT_EQ(file.ChunkAt(file.IndexOfChunk(FourCC("odd ")))->size, 4u);
    // The terms are the RIFF header with its form (12), the fmt chunk (24), the padded odd chunk
    // (12) and the data chunk's own header (8), so the samples start at 56. For the list below, 6
    // bytes of samples and another 8-byte header follow, which gives 70.
    EXPECT_EQ(file.dataChunk->dataOffset, 12 + 24 + 12 + 8);
    const int32 listIndex = file.IndexOfChunk(FourCC("LIST"));
    // Index 0 is the file itself, so a real chunk has to come after it.
    ASSERT_GT(listIndex, 0);
    EXPECT_EQ(file.ChunkAt(listIndex)->dataOffset, 12 + 24 + 12 + 8 + 6 + 8);
    EXPECT_EQ(file.ChunkAt(0)->id, ChunkFile::kFileId);

    int16 buffer[8] = {};
    int32 frames = 8;
    ASSERT_EQ(file.ReadFrames(buffer, &frames), 0);
    EXPECT_EQ(frames, 3) << "only the frames of the data chunk";
}

TEST(WaveFileTest, AnInfoKeyOutsideTheInfoListIsNoEntryOfIt) {
    TempFolder temp;
    const std::string path = temp / "stray.wav";
    // Here the text and its closing zero make 6 bytes, so no pad byte follows. The chunk lies
    // directly under RIFF, where an INAM must not be taken for a title even if it comes before the
    // real one.
    const std::vector<uint8> stray = ByteWriter().Text("INAM").Le32(6).Text("Wrong").Byte(0).bytes;
    ByteWriter list;
    list.Text("LIST").Le32(4 + 14).Text("INFO");
    list.Text("INAM").Le32(5).Text("Song").Byte(0).Byte(0);
    struct Case {
        const char* name;
        std::vector<std::vector<uint8>> chunks;
        const char* title;
    };
    const Case cases[] = {
        {"a stray key and no list", {FmtChunk(1, 1, 22050, 16), stray, DataChunk({1})}, nullptr},
        {"a stray key before the list",
         {FmtChunk(1, 1, 22050, 16), stray, DataChunk({1}), list.bytes},
         "Song"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(path, Riff(c.chunks)));
        WaveFile file(path.c_str(), kSoundFileRead);
        ASSERT_EQ(file.Status(), kSoundFileOk) << c.name;
        const char* title = file.GetInfo(FourCC("INAM"));
        EXPECT_STREQ(title != nullptr ? title : "(none)", c.title != nullptr ? c.title : "(none)") << c.name;
    }
}

TEST(WaveFileTest, EveryTruncationIsRefusedOrReadSafely) {
    TempFolder temp;
    const std::string whole = temp / "whole.wav";
    const std::vector<int16> samples = TestFrames(50);
    {
        WaveFile file(whole.c_str(), kSoundFileCreate);
        const SoundFormat format = TestFormat(kEncodingPcm, 2, 16, 8000);
        file.SetFormat(&format);
        file.WriteFrames(samples.data(), 50);
    }
    // The whole file is 244 bytes: 44 of header and 50 stereo frames of 4 bytes.
    ExpectEveryTruncationRefusedOrReadSafely<WaveFile>(ReadBytes(whole), temp / "cut.wav", samples, 44);
}

TEST(WaveFileTest, TheLayoutPassPlacesNewChunksBehindTheirSiblingsSubtrees) {
    TempFolder temp;
    WaveFile file((temp / "tree.wav").c_str(), kSoundFileCreate);
    const SoundFormat format = TestFormat(kEncodingPcm, 2, 16, 8000);
    file.SetFormat(&format);
    // Index 0 is the file, 1 the RIFF chunk, and fmt and data come next. The three chunks added
    // below make seven.
    ChunkNode* riff = file.ChunkAt(1);
    ChunkNode* list = file.AddChunk(FourCC("LIST"), FourCC("INFO"), 4, riff, nullptr);
    // INAM is added under the list after the list itself, so the sizes of its parents must grow
    // with it. The test does not free the allocated block after handing it over.
    file.AddChunk(FourCC("INAM"), 0, 6, list, std::calloc(6, 1));
    ChunkNode* after = file.AddChunk(FourCC("cue "), 0, 4, riff, nullptr);
    ASSERT_EQ(file.CountChunks(), 7);
    EXPECT_EQ(file.ChunkAt(6), after);
    // The list holds its 4-byte form and INAM with 8 + 6 bytes. The cue chunk starts behind that
    // whole subtree: 44 + 12 + 14, plus its own 8-byte header, puts its data at 78. The file's
    // total of 82 is 44 + 26 + 12.
    EXPECT_EQ(list->size, 4u + 14u);
    EXPECT_EQ(after->dataOffset, 44 + 12 + 14 + 8);
    EXPECT_EQ(file.ChunkAt(0)->size, uint32(44 + 26 + 12));

    // Writing must clear both change flags, or a later pass would write the same chunks again. The
    // loops start at 1 and leave out the file node.
    ASSERT_EQ(file.WriteDirtyChunks(), 0);
    for (int32 i = 1; i < file.CountChunks(); ++i)
        EXPECT_FALSE(file.ChunkAt(i)->headerChanged || file.ChunkAt(i)->dataChanged);
    // Nothing changed: the second layout marks nothing.
    file.LayoutChunks();
    for (int32 i = 1; i < file.CountChunks(); ++i)
        EXPECT_FALSE(file.ChunkAt(i)->headerChanged);
}

} // namespace
