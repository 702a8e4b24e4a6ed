/*
 * Checks the file helpers against real files and folders under a temporary folder that each test
 * gets for itself. The cases cover whole-file reads and writes with their limits and failures,
 * path and name handling where a backslash may be a separator or an ordinary byte, and the handle
 * calls for opening, seeking, reading and writing. Most tests create their input through the
 * fixture, call one helper, then compare both the returned value and what is left on disk.
 */
#include "CORVEX/UtilityKit/FileHelpers.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

class FileHelpersTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so names such as "missing" can't
    // collide with files another test wrote.
    TempFolder fTemp;
};

TEST_F(FileHelpersTest, ReadFileToBufferLimits) {
    struct Case {
        std::string name;
        size_t size;
        int32 result;
    };
    // The limit is inclusive: kMaxFileBufferSize bytes are read whole, one byte more gives -1. An
    // empty file counts as success and still yields a block.
    const Case cases[] = {
        {"empty", 0, 0},
        {"small", 10, 10},
        {"limit", kMaxFileBufferSize, int32(kMaxFileBufferSize)},
        {"over", kMaxFileBufferSize + 1, -1},
    };
    for (const Case& c : cases) {
        std::string path = fTemp.Write(c.name, std::string(c.size, 'x'));
        // Reset for each case, so that a block left from the case before can't pass for a result
        // of this one.
        void* block = nullptr;
        EXPECT_EQ(ReadFileToBuffer(path.c_str(), &block), c.result) << c.name;
        EXPECT_EQ(block != nullptr, c.result >= 0) << c.name;
        // The caller owns the block and releases it with free, which also accepts the null left by
        // the failed case.
        std::free(block);
    }
    void* block = nullptr;
    EXPECT_EQ(ReadFileToBuffer((fTemp / "missing").c_str(), &block), -1);
    // A folder can be opened on some systems but not read as a file, so it has to fail like a
    // missing path. Neither failure may set the pointer.
    EXPECT_EQ(ReadFileToBuffer(fTemp.Path().c_str(), &block), -1);
    EXPECT_EQ(block, nullptr);
}

TEST_F(FileHelpersTest, WriteBufferToFileReplacesTheWholeFile) {
    // The old content is longer than the new, so any of the 100 bytes surviving the write would
    // show in the text read back.
    std::string path = fTemp.Write("file.bin", std::string(100, 'o'));
    ::chmod(path.c_str(), 0640);
    EXPECT_EQ(WriteBufferToFile(path.c_str(), "new", 3), 3);
    EXPECT_EQ(TempFolder::Read(path), "new");
    struct stat info;
    // Stops the test on failure, because info would otherwise be read without having been filled.
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u); // the replaced file's permissions carry over

    std::string backslashed = fTemp.Path() + "\\other.bin";
    // Writing zero bytes is a success that creates the file. It is then found under the plain
    // folder path, which shows that the backslash was taken as a separator.
    EXPECT_EQ(WriteBufferToFile(backslashed.c_str(), "", 0), 0);
    EXPECT_TRUE(TempFolder::Exists(fTemp / "other.bin"));
    // The parent folder is not created on demand, and a folder can't be replaced by a file.
    EXPECT_EQ(WriteBufferToFile((fTemp / "missing/x").c_str(), "x", 1), -1);
    EXPECT_EQ(WriteBufferToFile(fTemp.Path().c_str(), "x", 1), -1);
}

// A backslash is a byte of a name the file system has, in a folder's name as in the last one, and of a
// new name beside an existing folder; elsewhere it separates names, as in old settings.
TEST_F(FileHelpersTest, NativePathKeepsTheNamesTheFileSystemHas) {
    // One folder whose name contains a backslash, not two nested ones; there is no folder called
    // Verse.
    fTemp.MakeFolder("Verse\\Chorus.qvCOMP.history");
    fTemp.MakeFolder("Old");
    fTemp.Write("Old/Song.qvCOMP", "x");
    const std::string base = fTemp.Path();
    struct Case {
        std::string written;
        std::string native;
    };
    // An empty native means the path must come back as written. Old exists as a folder, so
    // "Old\New.qvCOMP" is split although New.qvCOMP doesn't exist, while "Verse\Chorus.qvCOMP"
    // stays one name.
    for (const Case& c :
         {Case{base + "/Verse\\Chorus.qvCOMP.history/index", ""},
          Case{base + "/Verse\\Chorus.qvCOMP.history/12", ""}, Case{base + "/Verse\\Chorus.qvCOMP", ""},
          Case{base + "\\Old\\Song.qvCOMP", base + "/Old/Song.qvCOMP"},
          Case{base + "/Old\\Song.qvCOMP", base + "/Old/Song.qvCOMP"},
          Case{base + "/Old\\New.qvCOMP", base + "/Old/New.qvCOMP"},
          Case{base + "/Missing\\Sub/x", base + "/Missing/Sub/x"}}) {
        EXPECT_EQ(NativePath(c.written.c_str()), c.native.empty() ? c.written : c.native) << c.written;
    }
    EXPECT_EQ(WholeFileName((base + "/Verse\\Chorus.qvCOMP").c_str()), "Verse\\Chorus.qvCOMP");
    EXPECT_EQ(WholeFileName("C:\\Music\\Song.qvCOMP"), "Song.qvCOMP");
    EXPECT_EQ(WholeFileName((base + "/Old/Song.qvCOMP").c_str()), "Song.qvCOMP");
}

TEST_F(FileHelpersTest, FailedReplacementLeavesTheOldFile) {
    std::string path = fTemp.Write("keep.bin", "old");
    // Stands in for the final replacement step and reports failure, so the new content never takes
    // the old file's place.
    FileReplaceFunction previous = SetFileReplaceFunction([](const char*, const char*) { return -1; });
    int32 result = WriteBufferToFile(path.c_str(), "new content", 11);
    // The replacement function outlives the fixture, so it is put back before the checks;
    // otherwise later writes would fail too.
    SetFileReplaceFunction(previous);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(TempFolder::Read(path), "old");
}

TEST_F(FileHelpersTest, ExistenceTests) {
    std::string file = fTemp.Write("f", "x");
    EXPECT_TRUE(FileExists(file.c_str()));
    EXPECT_FALSE(FileExists(fTemp.Path().c_str()));
    EXPECT_FALSE(FileExists((fTemp / "missing").c_str()));
    EXPECT_TRUE(DirectoryExists(fTemp.Path().c_str()));
    EXPECT_FALSE(DirectoryExists(file.c_str()));
    EXPECT_FALSE(DirectoryExists((fTemp / "missing").c_str()));
    EXPECT_FALSE(FileExists(nullptr));
    EXPECT_FALSE(DirectoryExists(nullptr));
}

TEST_F(FileHelpersTest, Sanitising) {
    struct Case {
        const char* input;
        const char* path;      // SanitizeFileName
        const char* component; // SanitizeFileNameComponent
    };
    // The path form keeps colons, separators, dots and tabs, which the component form replaces.
    // Dots are replaced only where the whole component is "." or ".."; the bytes of a UTF-8 letter
    // pass through both.
    const Case cases[] = {
        {"a?b*c:d", "a_b_c:d", "a_b_c_d"},
        {"C:\\x\\y.txt", "C:\\x\\y.txt", "C__x_y.txt"},
        {"<\"|>", "____", "____"},
        {"../../etc/passwd", "../../etc/passwd", ".._.._etc_passwd"},
        {"..", "..", "__"},
        {".", ".", "_"},
        {"...", "...", "..."},
        {"Fl\xC3\xB6te\tPad", "Fl\xC3\xB6te\tPad", "Fl\xC3\xB6te_Pad"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string path = c.input;
        std::string component = c.input;
        // Both functions edit the text in place, byte for byte. The string keeps its size, so a
        // result that became shorter would fail the comparison.
        SanitizeFileName(path.data());
        SanitizeFileNameComponent(component.data());
        EXPECT_EQ(path, c.path) << c.input;
        EXPECT_EQ(component, c.component) << c.input;
    }
}

TEST_F(FileHelpersTest, HandleLayer) {
    std::string path = fTemp / "sound.bin";
    EXPECT_EQ(FileOpen(path.c_str(), 0x8020, 0644), kInvalidFileHandle); // must exist to read
    FileHandle created = FileOpen(path.c_str(), 0x8322, 0644);
    ASSERT_NE(created, kInvalidFileHandle);
    EXPECT_EQ(FileWrite(created, "0123456789", 10), 10);
    // Ten bytes less three is position 7, which leaves "789": the read below asks for 8 bytes and
    // gets 3.
    EXPECT_EQ(FileSeek(created, -3, 5), 7); // any whence but 0 and 1 counts from the end
    // Zero-filled, so the three bytes read end in a terminator for the string comparison.
    char buffer[8] = {};
    EXPECT_EQ(FileRead(created, buffer, 8), 3);
    EXPECT_STREQ(buffer, "789");
    // A position kept in 32 bits would come back as 0x40000000. Seeking past the end without
    // writing doesn't lengthen the file.
    EXPECT_EQ(FileSeek(created, 0x140000000LL, 0), 0x140000000LL); // above 4 GiB comes back whole
    FileClose(created);

    FileHandle reading = FileOpen(path.c_str(), 0x8020, 0644);
    ASSERT_NE(reading, kInvalidFileHandle);
    EXPECT_EQ(FileWrite(reading, "x", 1), -1);
    FileClose(reading);
    // Opening for editing must not empty the file: two bytes are overwritten at the start and the
    // other eight remain.
    FileHandle editing = FileOpen(path.c_str(), 0x8022, 0644);
    EXPECT_EQ(FileWrite(editing, "AB", 2), 2);
    FileClose(editing);
    EXPECT_EQ(TempFolder::Read(path), "AB23456789");
    EXPECT_EQ(FileOpen(fTemp.Path().c_str(), 0x8020, 0644), kInvalidFileHandle);
    EXPECT_EQ(FileSeek(kInvalidFileHandle, 0, 0), -1);
}

} // namespace
