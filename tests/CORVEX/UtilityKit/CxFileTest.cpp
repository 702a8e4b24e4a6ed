/*
 * Checks CxFile as one handle for files and directories: opening by mode, path clean-up, reading,
 * writing, seeking, directory search and removal. Each object carries a status from its last open,
 * a kind, a path and a position, and the tests follow how calls change or keep these. Failures
 * come back as negative values in place of counts or sizes. Real files in a temporary folder back
 * the tests, and permission checks run in an unprivileged process.
 */
#include "CORVEX/UtilityKit/CxFile.h"

#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string CurrentDirectory() {
    char buffer[4096];
    // A failed getcwd gives an empty string, not a null pointer, which std::string must not be
    // built from.
    return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

class CxFileTest : public ::testing::Test {
protected:
    TempFolder fTemp;
};

TEST_F(CxFileTest, NullPathLeavesObjectUnset) {
    CxFile file(nullptr, kCxFileReadWrite);
    char byte;
    EXPECT_EQ(file.InitCheck(), -1);
    EXPECT_EQ(file.Read(&byte, 1), -1);
    // An object without an entry counts as a file, so IsFile() alone does not show that something
    // is there.
    EXPECT_TRUE(file.IsFile());
    EXPECT_FALSE(file.Exists());
    EXPECT_STREQ(file.Path(), "");
}

TEST_F(CxFileTest, ModeAndStateTable) {
    enum State { kMissing, kExisting, kFolder };
    struct Case {
        State state;
        uint32 mode;
        int32 status;
        bool emptiedOrCreated; // the file exists afterwards with size 0
    };
    // The low bits choose access: 0 reads, 1 writes, 2 does both. 0x100 creates a missing file and
    // empties an existing one; 0x200 empties an existing file but does not create one. A folder
    // opens with status 0 in all the modes listed.
    const Case cases[] = {
        {kMissing, 0x000, kCxFileNotFound, false},
        {kMissing, 0x001, kCxFileNotFound, false},
        {kMissing, 0x002, kCxFileNotFound, false},
        {kMissing, 0x102, 0, true},
        {kMissing, 0x200, kCxFileNotFound, false},
        {kMissing, 0x302, 0, true},
        {kExisting, 0x000, 0, false},
        {kExisting, 0x001, 0, false},
        {kExisting, 0x002, 0, false},
        {kExisting, 0x102, 0, true},
        {kExisting, 0x200, 0, true},
        {kExisting, 0x302, 0, true},
        {kFolder, 0x000, 0, false},
        {kFolder, 0x001, 0, false},
        {kFolder, 0x002, 0, false},
        {kFolder, 0x102, 0, false},
        {kFolder, 0x200, 0, false},
        {kFolder, 0x302, 0, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(index));
        std::string path = fTemp / ("entry" + std::to_string(index++));
        if (c.state == kExisting)
            fTemp.Write(path.substr(fTemp.Path().size() + 1), "content");
        if (c.state == kFolder)
            ::mkdir(path.c_str(), 0777);

        CxFile file(path.c_str(), c.mode);
        EXPECT_EQ(file.InitCheck(), c.status);
        EXPECT_STREQ(file.Path(), path.c_str());
        EXPECT_EQ(file.Exists(), c.status == 0);
        EXPECT_EQ(file.IsFile(), c.state != kFolder);
        if (c.state == kFolder) {
            EXPECT_EQ(file.Write("x", 1), kCxFileIsDirectory);
            // GetSize returns a status in place of a size. The 32-bit code is widened with its
            // sign, so 0x80006004 becomes 0xFFFFFFFF80006004, a negative number that cannot pass
            // for a size.
            EXPECT_EQ(file.GetSize(), int64(int32(0x80006004)));
            EXPECT_EQ(file.GetSize(), int64(0xFFFFFFFF80006004));
            continue;
        }
        if (c.status != 0) {
            // A refused open must not leave a new file behind.
            EXPECT_FALSE(TempFolder::Exists(path));
            EXPECT_EQ(file.GetSize(), int64(kCxFileNotFound));
            continue;
        }
        // "content" has 7 bytes.
        EXPECT_EQ(file.GetSize(), c.emptiedOrCreated ? 0 : 7);
        // Access follows the mode: read-only refuses writes, write-only refuses reads.
        char buffer[4];
        bool canRead = c.mode != 0x001;
        // Mode 0x200 has access bits 0 but still allows writing, unlike plain 0x000.
        bool canWrite = c.mode != 0x000;
        EXPECT_EQ(file.Write("ab", 2), canWrite ? 2 : -1);
        // The write moved the position to 2. An emptied file holds just those two bytes, so
        // reading without going back would find nothing.
        file.SeekToStart();
        EXPECT_EQ(file.Read(buffer, 2), canRead ? 2 : -1);
    }
}

TEST_F(CxFileTest, PathsAreMadeAbsoluteWithSlashes) {
    fTemp.MakeFolder("a");
    fTemp.Write("f.txt", "x");
    std::string backslashed = fTemp.Path() + "\\a\\..\\.\\f.txt";
    CxFile file(backslashed.c_str(), kCxFileReadOnly);
    EXPECT_EQ(file.InitCheck(), 0);
    // Both "a\.." and "." drop out, leaving the file directly in the folder.
    EXPECT_EQ(std::string(file.Path()), fTemp / "f.txt");

    std::string before = CurrentDirectory();
    CxFile relative("no-such-entry\\x//y", kCxFileReadOnly);
    EXPECT_EQ(relative.InitCheck(), kCxFileNotFound);
    // A path is made absolute even when nothing exists there; the double slash shrinks to one.
    EXPECT_EQ(std::string(relative.Path()), before + "/no-such-entry/x/y");

    // Recognising a directory leaves the process's current directory alone.
    CxFile folder(fTemp.Path().c_str(), kCxFileReadWrite);
    EXPECT_FALSE(folder.IsFile());
    EXPECT_EQ(CurrentDirectory(), before);

    // The conversion works in place, so it needs a writable array and not a literal.
    char text[] = "a\\b\\c";
    CxFile::ConvertSlashes(text);
    EXPECT_STREQ(text, "a/b/c");
}

TEST_F(CxFileTest, ReadOnlyFileOpensOnlyForReading) {
    std::string path = fTemp.Write("ro.txt", "data");
    ::chmod(path.c_str(), 0444);
    // The superuser may write to a read-only file, so the refusal can be seen just from an
    // unprivileged process. It is reported as not found, the same status as for a missing file.
    ASSERT_TRUE(Unprivileged::HandOver(fTemp.Path()));
    EXPECT_TRUE(Unprivileged::Run([&] {
        return CxFile(path.c_str(), kCxFileReadWrite).InitCheck() == kCxFileNotFound &&
               CxFile(path.c_str(), kCxFileReadOnly).InitCheck() == 0;
    }));
}

TEST_F(CxFileTest, PositionedTransfersKeepThePosition) {
    std::string bytes;
    // Each byte equals its offset, so a value read tells where it came from.
    for (int i = 0; i < 200; ++i)
        bytes += char(i);
    std::string path = fTemp.Write("data.bin", bytes);
    CxFile file(path.c_str(), kCxFileReadWrite);
    ASSERT_EQ(file.Seek(4, 0), 4);

    unsigned char got[10];
    ASSERT_EQ(file.ReadAt(100, got, 10), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(got[i], 100 + i);
    // Seek takes an offset and an origin: 0 is the start, 1 the current position, 2 the end. An
    // offset of 0 from origin 1 asks for the position without moving it.
    EXPECT_EQ(file.Seek(0, 1), 4);

    EXPECT_EQ(file.WriteAt(150, "XY", 2), 2);
    EXPECT_EQ(file.Seek(0, 1), 4);
    EXPECT_EQ(file.ReadAt(195, got, 10), 5); // the end of the file shortens the read
    EXPECT_EQ(file.Seek(0, 1), 4);
    EXPECT_EQ(TempFolder::Read(path).substr(150, 2), "XY");

    EXPECT_EQ(file.Seek(0, 2), 200);
    EXPECT_EQ(file.Seek(0, 9), 200);
    // A target before the start of the file is refused with -1.
    EXPECT_EQ(file.Seek(-300, 0), -1);
}

TEST_F(CxFileTest, PositionsBeyondTwoGibibytes) {
    std::string path = fTemp / "sparse.bin";
    CxFile file(path.c_str(), kCxFileCreate | kCxFileReadWrite);
    // truncate extends the file without writing data, so on a file system with sparse files the 3
    // GiB take almost no space.
    ASSERT_EQ(::truncate(path.c_str(), 0xC0000000LL), 0);
    EXPECT_EQ(file.GetSize(), 0xC0000000LL);
    // 0x90000000 is above 2^31 - 1 and would turn negative in a signed 32-bit offset.
    EXPECT_EQ(file.Seek(0x90000000LL, 0), 0x90000000LL);
    EXPECT_EQ(file.Seek(0, 2), 0xC0000000LL);
}

TEST_F(CxFileTest, ReadAllLimits) {
    std::string empty = fTemp.Write("empty", "");
    void* block = nullptr;
    int64 size = 0;
    // An empty file counts as a failure here, not as a block of size 0.
    EXPECT_EQ(CxFile(empty.c_str(), kCxFileReadWrite).ReadAll(&block, &size), -1);

    std::string limit = fTemp / "limit";
    std::string over = fTemp / "over";
    // The temporaries create the two files and close them at the end of each statement, before
    // truncate sets the sizes.
    CxFile(limit.c_str(), kCxFileCreate | kCxFileReadWrite);
    CxFile(over.c_str(), kCxFileCreate | kCxFileReadWrite);
    ASSERT_EQ(::truncate(limit.c_str(), kCxFileMaxReadAll), 0);
    ASSERT_EQ(::truncate(over.c_str(), kCxFileMaxReadAll + 1), 0);
    // One byte above the limit is refused.
    EXPECT_EQ(CxFile(over.c_str(), kCxFileReadWrite).ReadAll(nullptr, nullptr), -1);
    // A null block pointer only checks the size: exactly 256 MiB passes.
    EXPECT_EQ(CxFile(limit.c_str(), kCxFileReadWrite).ReadAll(nullptr, nullptr), 0);

    std::string path = fTemp.Write("text", "0123456789");
    CxFile file(path.c_str(), kCxFileReadWrite);
    // Starting at position 3 leaves 10 - 3 = 7 bytes to read.
    file.Seek(3, 0);
    ASSERT_EQ(file.ReadAll(&block, &size), 0);
    EXPECT_EQ(size, 7); // from the current position
    EXPECT_EQ(std::string(static_cast<char*>(block), 7), "3456789");
    // The block belongs to the caller and is released with free, not delete.
    std::free(block);

    CxFile folder(fTemp.Path().c_str(), kCxFileReadWrite);
    EXPECT_EQ(folder.ReadAll(&block, &size), kCxFileIsDirectory);
    CxFile missing((fTemp / "missing").c_str(), kCxFileReadWrite);
    EXPECT_EQ(missing.ReadAll(&block, &size), kCxFileNotFound);
}

TEST_F(CxFileTest, UnsetKeepsStatusButClosesTheFile) {
    std::string path = fTemp.Write("f", "abc");
    CxFile file(path.c_str(), kCxFileReadWrite);
    // Unset closes the file and clears the path, but InitCheck() and Exists() still describe the
    // last open. They do not tell whether the object can be read.
    file.Unset();
    char byte;
    EXPECT_EQ(file.InitCheck(), 0);
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(file.Read(&byte, 1), kCxFileNotFound);
    EXPECT_STREQ(file.Path(), "");

    // A failed open keeps the kind of the previous entry.
    CxFile entry(fTemp.Path().c_str(), kCxFileReadOnly);
    EXPECT_FALSE(entry.IsFile());
    // After a failed SetTo the kind is left over from the folder, so check the status before
    // relying on IsFile().
    EXPECT_EQ(entry.SetTo((fTemp / "missing").c_str(), kCxFileReadOnly), kCxFileNotFound);
    EXPECT_FALSE(entry.IsFile());
    EXPECT_EQ(entry.SetTo(fTemp.Path().c_str(), "f", kCxFileReadOnly), 0);
    EXPECT_TRUE(entry.IsFile());
    EXPECT_EQ(std::string(entry.Path()), path);
}

// The pattern goes to GetFirstEntry alone; the object remembers it and its place for GetNextEntry.
// One object therefore runs one search at a time, and a new first call starts over. The loop ends
// at the first result other than 0.
std::vector<std::string> Search(CxFile& folder, const char* pattern,
                                std::vector<bool>* directories = nullptr) {
    std::vector<std::string> names;
    char name[kCxFileNameBufferSize];
    bool isDirectory = false;
    for (int32 result = folder.GetFirstEntry(name, pattern, &isDirectory); result == 0;
         result = folder.GetNextEntry(name, &isDirectory)) {
        // The buffer is filled again for the next entry, so the name is copied out now.
        names.push_back(name);
        if (directories != nullptr)
            directories->push_back(isDirectory);
    }
    return names;
}

TEST_F(CxFileTest, DirectorySearchWithAndWithoutPattern) {
    fTemp.Write("b.txt", "");
    fTemp.Write("a.mid", "");
    fTemp.Write("C.MID", "");
    fTemp.Write("..x", "");
    fTemp.MakeFolder("sub");
    CxFile folder(fTemp.Path().c_str(), kCxFileReadOnly);

    // Matching and sorting ignore case: C.MID fits "*.mid" and comes after a.mid.
    EXPECT_EQ(Search(folder, "*.mid"), (std::vector<std::string>{"a.mid", "C.MID"}));
    EXPECT_EQ(Search(folder, "?.txt"), (std::vector<std::string>{"b.txt"}));
    EXPECT_EQ(Search(folder, "*.none"), std::vector<std::string>{});

    std::vector<bool> directories;
    // Without a pattern all five entries appear, folders included. "..x" is an ordinary name here,
    // unlike in the listings of GetFiles.
    EXPECT_EQ(Search(folder, nullptr, &directories),
              (std::vector<std::string>{"..x", "a.mid", "b.txt", "C.MID", "sub"}));
    EXPECT_EQ(directories, (std::vector<bool>{false, false, false, false, true}));
    // "*.*" takes every entry, even "sub", which has no dot.
    EXPECT_EQ(Search(folder, "*.*").size(), 5u);

    char name[kCxFileNameBufferSize];
    // The search has run out. Asking again keeps giving -1 and does not start over.
    EXPECT_EQ(folder.GetNextEntry(name, nullptr), -1);
    EXPECT_EQ(folder.GetNextEntry(name, nullptr), -1);
    EXPECT_EQ(folder.GetFirstEntry(nullptr, nullptr, nullptr), -1);

    CxFile file((fTemp / "b.txt").c_str(), kCxFileReadOnly);
    EXPECT_EQ(file.GetFirstEntry(name, nullptr, nullptr), -1);
}

TEST_F(CxFileTest, RemoveFilesAndEmptyDirectoriesOnly) {
    std::string path = fTemp.Write("f", "abc");
    CxFile file(path.c_str(), kCxFileReadWrite);
    EXPECT_EQ(file.Remove(), 0);
    // A successful Remove also updates the object, so a second call has nothing to remove and
    // gives -1.
    EXPECT_FALSE(file.Exists());
    EXPECT_FALSE(TempFolder::Exists(path));
    EXPECT_EQ(file.Remove(), -1);

    fTemp.MakeFolder("full");
    fTemp.Write("full/x", "");
    CxFile full((fTemp / "full").c_str(), kCxFileReadOnly);
    // A directory with content is refused and stays; emptying it first is the job of
    // RemoveContents.
    EXPECT_EQ(full.Remove(), -1);
    EXPECT_TRUE(full.Exists());

    // Read-only mode is enough to remove an empty directory.
    CxFile empty(fTemp.MakeFolder("empty").c_str(), kCxFileReadOnly);
    EXPECT_EQ(empty.Remove(), 0);
    EXPECT_FALSE(TempFolder::Exists(fTemp / "empty"));
}

} // namespace
