// A dropped track template is read whole only when it is a regular file within its limits: a FIFO or a
// folder is refused without waiting, a file one byte too short or too long is refused, the limits
// themselves are read.
#include "BaseClasses/Tracks/TrackTemplateFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TEST(TrackTemplateFile, OnlyRegularFilesWithinTheLimitsAreRead) {
    TempFolder folder;
    const auto sized = [&](const char* name, int64 size) {
        const std::string path = folder.Path() + "/" + name;
        std::ofstream(path, std::ios::binary) << "QVBN";
        std::filesystem::resize_file(path, std::uintmax_t(size));
        return path;
    };
    struct Case {
        std::string path;
        bool read;
        int64 size;
    };
    const std::string fifo = folder.Path() + "/pipe.qvTRAK";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const Case cases[] = {
        {sized("short.qvTRAK", kMinTrackTemplateFileSize - 1), false, 0},
        {sized("least.qvTRAK", kMinTrackTemplateFileSize), true, kMinTrackTemplateFileSize},
        {sized("most.qvTRAK", kMaxTrackTemplateFileSize), true, kMaxTrackTemplateFileSize},
        {sized("over.qvTRAK", kMaxTrackTemplateFileSize + 1), false, 0},
        {fifo, false, 0},
        {folder.Path(), false, 0},
        {folder.Path() + "/missing.qvTRAK", false, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8> bytes{1, 2, 3};
        EXPECT_EQ(c.read, ReadTrackTemplateFile(c.path.c_str(), bytes)) << c.path;
        EXPECT_EQ(size_t(c.size), bytes.size()) << c.path;
        if (c.read) {
            EXPECT_EQ('Q', bytes[0]) << c.path;
        }
    }
    std::vector<uint8> bytes;
    EXPECT_FALSE(ReadTrackTemplateFile(nullptr, bytes));
}

} // namespace
