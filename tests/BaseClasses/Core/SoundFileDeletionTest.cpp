// Deleting sound-file objects finishes a created file, closes it and frees what the object owns (the
// leak checker of the sanitizer build reports anything left).
#include "BaseClasses/Core/AiffFile.h"
#include "BaseClasses/Core/WaveFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>

namespace {

int32 CountOpenDescriptors() {
    int32 count = 0;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (::readdir(folder) != nullptr)
            ++count;
        ::closedir(folder);
    }
    return count;
}

int64 FileLength(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? int64(info.st_size) : -1;
}

SoundFormat Stereo16() {
    SoundFormat format;
    format.encoding = kEncodingPcm;
    format.channels = 2;
    format.bitsPerSample = 16;
    format.sampleRate = 44100;
    return format;
}

TEST(SoundFileDeletionTest, DeletingFinishesClosesAndFrees) {
    TempFolder temp;
    const int32 before = CountOpenDescriptors();
    const SoundFormat format = Stereo16();
    const int16 frames[8] = {1, 2, 3, 4, 5, 6, 7, 8};

    auto* wave = new WaveFile((temp / "a.wav").c_str(), kSoundFileCreate);
    wave->SetFormat(&format);
    ASSERT_EQ(wave->WriteFrames(frames, 4), 0);
    auto* aiff = new AiffFile((temp / "a.aif").c_str(), kSoundFileCreate);
    aiff->SetFormat(&format, false);
    ASSERT_EQ(aiff->WriteFrames(frames, 4), 0);
    ASSERT_NE(aiff->extra, nullptr);
    EXPECT_EQ(CountOpenDescriptors(), before + 2);

    DeleteWaveFile(wave);
    DeleteAiffFile(aiff);
    EXPECT_EQ(CountOpenDescriptors(), before);
    EXPECT_EQ(FileLength(temp / "a.wav"), 44 + 16);
    EXPECT_EQ(FileLength(temp / "a.aif"), 54 + 16);

    // Objects that never opened a file, and null, are deleted just as well.
    DeleteWaveFile(new WaveFile);
    DeleteAiffFile(new AiffFile);
    DeleteWaveFile(nullptr);
}

} // namespace
