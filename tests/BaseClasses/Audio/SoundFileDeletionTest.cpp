// Deleting sound-file objects closes their files and frees what they own (the leak checker of the
// sanitizer build reports anything left).
#include "BaseClasses/Audio/AiffFile.h"
#include "BaseClasses/Audio/WaveFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

void* Block(size_t size) {
    return std::calloc(1, size);
}

TEST(SoundFileDeletionTest, WaveFileClosesAndFreesItsChunks) {
    TempFolder temp;
    auto* file = new WaveFile;
    file->mode = WaveFile::kCreate;
    file->handle = FileOpen((temp / "a.wav").c_str(), 0x8322, 0644);
    ASSERT_NE(file->handle, kInvalidFileHandle);
    auto* riff = new SoundChunk(FourCC("RIFF"), FourCC("WAVE"), 4, 8, nullptr, 0, nullptr);
    file->formatChunk = new SoundChunk(FourCC("fmt "), 0, 16, 20, riff, 0, Block(16));
    file->dataChunk = new SoundChunk(FourCC("data"), 0, 0, 44, riff, 0, nullptr);
    file->chunks = {riff, file->formatChunk, file->dataChunk};
    const int fd = file->handle;

    DeleteWaveFile(file);
    EXPECT_FALSE(IsOpen(fd));
    DeleteWaveFile(nullptr);
}

TEST(SoundFileDeletionTest, AiffFileAlsoFreesItsExtraBlock) {
    TempFolder temp;
    auto* file = new AiffFile;
    file->handle = FileOpen((temp / "a.aif").c_str(), 0x8322, 0644);
    ASSERT_NE(file->handle, kInvalidFileHandle);
    auto* form = new SoundChunk(FourCC("FORM"), FourCC("AIFF"), 4, 8, nullptr, 0, nullptr);
    file->formatChunk = new SoundChunk(FourCC("COMM"), 0, 18, 20, form, 0, Block(18));
    file->chunks = {form, file->formatChunk};
    file->extra = Block(64);
    const int fd = file->handle;

    DeleteAiffFile(file);
    EXPECT_FALSE(IsOpen(fd));

    // An object that never opened a file is deleted just as well.
    DeleteAiffFile(new AiffFile);
}

} // namespace
