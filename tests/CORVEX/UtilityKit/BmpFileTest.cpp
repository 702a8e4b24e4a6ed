#include "CORVEX/UtilityKit/BmpFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

uint32 Read32(const std::string& bytes, size_t offset) {
    return uint32(uint8(bytes[offset])) | uint32(uint8(bytes[offset + 1])) << 8 |
           uint32(uint8(bytes[offset + 2])) << 16 | uint32(uint8(bytes[offset + 3])) << 24;
}

class BmpFileTest : public ::testing::Test {
protected:
    TempFolder fTemp;
};

TEST_F(BmpFileTest, Writes24BitRowsBottomFirstWithPadding) {
    // 3 x 2 pixels, top row first: bytes 1..9 then 11..19.
    std::vector<uint8> pixels;
    for (int row = 0; row < 2; ++row)
        for (int i = 1; i <= 9; ++i)
            pixels.push_back(uint8(row * 10 + i));
    const std::vector<uint8> original = pixels;
    std::string path = fTemp / "image.bmp";
    EXPECT_EQ(WriteBmp24(path.c_str(), 3, 2, pixels.data()), 1);
    EXPECT_EQ(pixels, original);

    std::string file = TempFolder::Read(path);
    ASSERT_EQ(file.size(), 78u);
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(Read32(file, 2), 78u);
    EXPECT_EQ(Read32(file, 10), 54u);
    EXPECT_EQ(Read32(file, 18), 3u);
    EXPECT_EQ(Read32(file, 22), 2u);
    EXPECT_EQ(Read32(file, 34), 24u);
    EXPECT_EQ(Read32(file, 38), 2834u);
    EXPECT_EQ(uint8(file[54]), 11); // bottom row first
    EXPECT_EQ(file.substr(63, 3), std::string(3, '\0'));
    EXPECT_EQ(uint8(file[66]), 1);
}

TEST_F(BmpFileTest, RefusalsAndFailuresGiveZero) {
    const uint32 pixel = 0xFF00FF00;
    std::string path = fTemp / "a.bmp";
    EXPECT_EQ(WriteBmp32(path.c_str(), 1, 1, nullptr), 0);
    EXPECT_EQ(WriteBmp32(path.c_str(), 0, 1, &pixel), 0);
    EXPECT_FALSE(TempFolder::Exists(path));
    EXPECT_EQ(WriteBmp32((fTemp / "missing/a.bmp").c_str(), 1, 1, &pixel), 0);
    EXPECT_EQ(WriteBmp32(path.c_str(), 1, 1, &pixel), 1);
    EXPECT_EQ(TempFolder::Read(path).size(), 58u);
}

TEST_F(BmpFileTest, ReadsBackWhatWasWritten) {
    const uint32 pixels[] = {1, 2, 3, 4, 5, 6}; // 2 x 3, top row first
    std::string path = fTemp / "round.bmp";
    ASSERT_EQ(WriteBmp32(path.c_str(), 2, 3, pixels), 1);
    void* data = nullptr;
    int32 width = 0, height = 0, bits = 0;
    std::unique_ptr<DibSection> dib(ReadBmpToDib(path.c_str(), &data, &width, &height, &bits));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 3);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(std::vector<uint32>(static_cast<uint32*>(data), static_cast<uint32*>(data) + 6),
              std::vector<uint32>(pixels, pixels + 6));

    // 24-bit rows are reversed with their own padded size.
    const uint8 rgb[] = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
    ASSERT_EQ(WriteBmp24(path.c_str(), 1, 4, rgb), 1);
    dib.reset(ReadBmpToDib(path.c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->rowBytes, 4);
    EXPECT_EQ(dib->pixels[0], 1);
    EXPECT_EQ(dib->pixels[12], 4);
}

TEST_F(BmpFileTest, DamagedFilesGiveNull) {
    const uint32 pixels[] = {1, 2, 3, 4};
    std::string path = fTemp / "good.bmp";
    ASSERT_EQ(WriteBmp32(path.c_str(), 2, 2, pixels), 1);
    const std::string good = TempFolder::Read(path);
    auto withBytes = [&](size_t offset, uint32 value) {
        std::string bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[offset + size_t(i)] = char(value >> (8 * i));
        return bytes;
    };
    const std::string cases[] = {
        "XM" + good.substr(2),     // not "BM"
        good.substr(0, 40),        // cut inside the info header
        withBytes(14, 0x7FFFFFFF), // header size beyond the file
        withBytes(18, 0x40000000), // width
        withBytes(28, 7),          // 7 bits per pixel
        withBytes(46, 0x10000),    // colours used
        withBytes(30, 1),          // run-length compression
    };
    for (const std::string& bytes : cases) {
        fTemp.Write("bad.bmp", bytes);
        std::unique_ptr<DibSection> dib(
            ReadBmpToDib((fTemp / "bad.bmp").c_str(), nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(dib, nullptr);
    }
    // A file shorter than its image still reads, its missing bytes zero.
    fTemp.Write("short.bmp", good.substr(0, 58));
    std::unique_ptr<DibSection> dib(
        ReadBmpToDib((fTemp / "short.bmp").c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->pixels.size(), 16u);
}

// Every cut and random damage of a file with a colour table either gives null or a bitmap whose sizes
// agree with each other; the sanitizer build catches any read past the file's bytes.
TEST_F(BmpFileTest, TruncatedAndCorruptedFilesAreReadSafely) {
    const uint32 pixels[] = {1, 2, 3, 4, 5, 6};
    std::string path = fTemp / "good.bmp";
    ASSERT_EQ(WriteBmp32(path.c_str(), 3, 2, pixels), 1);
    std::string good = TempFolder::Read(path);
    // Turn it into an 8-bit file with a 4-entry colour table between the headers and the rows.
    good[28] = 8;
    good.replace(46, 4, std::string("\4\0\0\0", 4));
    good.insert(54, std::string(16, '\x55'));
    const std::string bad = fTemp / "bad.bmp";
    auto expectSound = [&](const std::string& bytes) {
        fTemp.Write("bad.bmp", bytes);
        std::unique_ptr<DibSection> dib(ReadBmpToDib(bad.c_str(), nullptr, nullptr, nullptr, nullptr));
        if (dib == nullptr)
            return;
        ASSERT_GT(dib->width, 0);
        ASSERT_GT(dib->height, 0);
        ASSERT_GE(int64(dib->rowBytes) * 8, int64(dib->width) * dib->bitsPerPixel);
        ASSERT_EQ(dib->pixels.size(), size_t(dib->rowBytes) * size_t(dib->height));
    };
    fTemp.Write("bad.bmp", good);
    std::unique_ptr<DibSection> whole(ReadBmpToDib(bad.c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->colors, std::vector<uint32>(4, 0x55555555));
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        ASSERT_NO_FATAL_FAILURE(expectSound(good.substr(0, length)));
        if (length < 54 + 16) { // the headers and the colour table are needed whole
            std::unique_ptr<DibSection> dib(ReadBmpToDib(bad.c_str(), nullptr, nullptr, nullptr, nullptr));
            EXPECT_EQ(dib, nullptr);
        }
    }
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string damaged = good;
        for (int i = 0; i < 3; ++i)
            damaged[random() % 54] = char(random());
        ASSERT_NO_FATAL_FAILURE(expectSound(damaged)) << "round " << round;
    }
}

} // namespace
