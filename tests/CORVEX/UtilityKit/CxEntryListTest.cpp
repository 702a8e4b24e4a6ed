// The tree operations of CxFile and the entry lists they fill.
#include "CORVEX/UtilityKit/CxEntryList.h"
#include "CORVEX/UtilityKit/CxFile.h"
#include "CORVEX/UtilityKit/CxList.h"

#include "support/TempFolder.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The list holds untyped pointers, so the cast is right just for lists of CxString without null
// items. Keeping the list's order lets the callers check sorting too.
std::vector<std::string> Texts(const CxList& list) {
    std::vector<std::string> texts;
    for (int32 i = 0; i < list.CountItems(); ++i)
        texts.push_back(static_cast<CxString*>(list.ItemAt(i))->Text());
    return texts;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and
// names such as "root" can recur.
class CxEntryListTest : public ::testing::Test {
protected:
    TempFolder fTemp;
};

TEST_F(CxEntryListTest, FileListingMatchesPatternAndSkipsDotNames) {
    fTemp.Write("a.ttf", "");
    fTemp.Write(".b.ttf", "");
    fTemp.Write("c.txt", "");
    fTemp.Write("E.TTF", "");
    fTemp.MakeFolder("d.ttf");
    CxFile folder(fTemp.Path().c_str(), kCxFileReadWrite);

    CxEntryList files = folder.GetFiles("*.ttf");
    // The match ignores case, so E.TTF is found, and it sorts after a.ttf although 'E' precedes
    // 'a' in byte order. The name with a leading dot and the folder d.ttf are left out.
    EXPECT_EQ(Texts(files), (std::vector<std::string>{fTemp / "a.ttf", fTemp / "E.TTF"}));

    // A plain list appends after what it holds and leaves the strings to the caller.
    CxList plain;
    // The null item marks the old content: the new string must land at index 1.
    plain.AddItem(nullptr);
    folder.AppendFiles(plain, "c.*");
    ASSERT_EQ(plain.CountItems(), 2);
    EXPECT_EQ(*static_cast<CxString*>(plain.ItemAt(1)), (fTemp / "c.txt").c_str());
    // The list knows no item type, so the string has to be deleted through its real type.
    delete static_cast<CxString*>(plain.ItemAt(1));
}

TEST_F(CxEntryListTest, DirectoryListing) {
    fTemp.MakeFolder("zeta");
    fTemp.MakeFolder("Alpha");
    fTemp.MakeFolder(".hidden");
    fTemp.Write("file", "");
    CxFile folder(fTemp.Path().c_str(), kCxFileReadOnly);
    EXPECT_EQ(Texts(folder.GetDirectories()), (std::vector<std::string>{fTemp / "Alpha", fTemp / "zeta"}));

    CxFile file((fTemp / "file").c_str(), kCxFileReadOnly);
    // A plain file has no directories to list; it gives an empty list, not an error.
    EXPECT_EQ(file.GetDirectories().CountItems(), 0);
    CxList list;
    file.AppendDirectories(list);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(CxEntryListTest, RemoveContentsEmptiesTheTreeButNeverFollowsLinks) {
    std::string outside = fTemp.MakeFolder("outside");
    fTemp.Write("outside/keep.txt", "keep");
    std::string root = fTemp.MakeFolder("root");
    fTemp.MakeFolder("root/a");
    fTemp.MakeFolder("root/a/b");
    fTemp.Write("root/a/b/deep.txt", "x");
    fTemp.Write("root/top.txt", "x");
    fTemp.Write("root/.dot", "x");
    // One link points to a folder and one to a file, at different depths. Following either would
    // destroy keep.txt outside the tree.
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/link-to-folder").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (root + "/a/link-to-file").c_str()), 0);

    CxFile folder(root.c_str(), kCxFileReadWrite);
    // A null target means the folder's own contents. The folder itself stays.
    EXPECT_EQ(folder.RemoveContents(nullptr), 0);

    CxFile check(root.c_str(), kCxFileReadOnly);
    char name[kCxFileNameBufferSize];
    // A search without a pattern also reports names with a leading dot, so -1 shows that .dot and
    // the links are gone as well.
    EXPECT_EQ(check.GetFirstEntry(name, nullptr, nullptr), -1) << "left behind: " << name;
    EXPECT_TRUE(TempFolder::Exists(root));
    EXPECT_EQ(TempFolder::Read(outside + "/keep.txt"), "keep");

    // Another object as the target; a plain-file target is refused and kept.
    std::string file = fTemp.Write("plain.txt", "x");
    CxFile plain(file.c_str(), kCxFileReadWrite);
    // With a target given, the work is done on that object and not on the folder the method is
    // called on.
    EXPECT_EQ(folder.RemoveContents(&plain), -1);
    EXPECT_TRUE(TempFolder::Exists(file));
}

TEST_F(CxEntryListTest, RemoveContentsLeavesReadOnlyFilesAndTheirFolders) {
    std::string root = fTemp.MakeFolder("root");
    fTemp.MakeFolder("root/sub");
    std::string locked = fTemp.Write("root/sub/locked.txt", "x");
    fTemp.Write("root/free.txt", "x");
    ::chmod(locked.c_str(), 0444);
    // The superuser is not bound by permission bits, so the read-only case needs an unprivileged
    // process.
    ASSERT_TRUE(Unprivileged::HandOver(fTemp.Path()));
    EXPECT_TRUE(Unprivileged::Run([&] {
        CxFile folder(root.c_str(), kCxFileReadWrite);
        // The checks are joined into one bool because a GoogleTest failure recorded in a child
        // process does not reach the parent. The result is 0 even though entries remain, so 0 does
        // not mean that the folder is empty. POSIX lets the owner of a folder unlink a read-only
        // file in it, so keeping locked.txt is a rule of RemoveContents itself.
        return folder.RemoveContents(nullptr) == 0 && TempFolder::Exists(locked) &&
               TempFolder::Exists(root + "/sub") && !TempFolder::Exists(root + "/free.txt");
    }));
    // The child's view is the file system's: the parent sees the same.
    EXPECT_TRUE(TempFolder::Exists(locked));
    EXPECT_FALSE(TempFolder::Exists(root + "/free.txt"));
}

TEST_F(CxEntryListTest, CreateFileAndDirectory) {
    std::string existing = fTemp.Write("existing.txt", "old content");
    CxFile folder(fTemp.Path().c_str(), kCxFileReadWrite);

    CxFile created;
    // An existing file is emptied and opened, not refused: its 11 bytes become 0. CreateDirectory
    // below differs and gives -1 for a name that exists.
    EXPECT_EQ(folder.CreateFile("existing.txt", &created), 0);
    EXPECT_EQ(created.GetSize(), 0);
    EXPECT_EQ(created.Write("new", 3), 3);
    EXPECT_EQ(folder.CreateFile("fresh.txt", nullptr), 0);
    EXPECT_TRUE(TempFolder::Exists(fTemp / "fresh.txt"));

    CxFile sub;
    EXPECT_EQ(folder.CreateDirectory("sub", &sub), 0);
    EXPECT_FALSE(sub.IsFile());
    EXPECT_EQ(std::string(sub.Path()), fTemp / "sub");
    EXPECT_EQ(folder.CreateDirectory("sub", nullptr), -1);
    // One call creates one level; MakePath is the method for several.
    EXPECT_EQ(folder.CreateDirectory("missing/level", nullptr), -1);

    CxFile file(existing.c_str(), kCxFileReadWrite);
    EXPECT_EQ(file.CreateDirectory("x", nullptr), kCxFileNotDirectory);
    EXPECT_EQ(file.CreateFile("x", nullptr), kCxFileNotDirectory);
    // A missing entry is no directory either, so it gives the same status as a plain file.
    CxFile missing((fTemp / "missing").c_str(), kCxFileReadWrite);
    EXPECT_EQ(missing.CreateFile("x", nullptr), kCxFileNotDirectory);
}

TEST_F(CxEntryListTest, MakePathCreatesEveryMissingLevel) {
    struct Case {
        std::string path;
        std::string deepest;
    };
    const Case cases[] = {
        {fTemp.Path() + "/one/two/three", fTemp / "one/two/three"},
        {fTemp.Path() + "\\bs1\\bs2\\bs3", fTemp / "bs1/bs2/bs3"},
        {fTemp.Path() + "/mixed\\m2/m3/", fTemp / "mixed/m2/m3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CxFile::MakePath(c.path.c_str()), 0);
        // A new object reports IsFile() as true for a missing path, so false proves that the
        // deepest level exists and is a directory.
        EXPECT_FALSE(CxFile(c.deepest.c_str(), kCxFileReadOnly).IsFile()) << c.path;
    }
    // An existing path, and one whose parent is a plain file, create nothing and still give 0.
    EXPECT_EQ(CxFile::MakePath((fTemp / "one/two/three").c_str()), 0);
    std::string file = fTemp.Write("file", "x");
    // The result 0 is no proof that the path exists, so the next line looks for it.
    EXPECT_EQ(CxFile::MakePath((file + "/below").c_str()), 0);
    EXPECT_FALSE(TempFolder::Exists(file + "/below"));
}

TEST_F(CxEntryListTest, RenameNeverReplacesAnExistingEntry) {
    std::string old = fTemp.Write("old.txt", "old");
    CxFile file(old.c_str(), kCxFileReadOnly);
    // Rename takes a bare name and keeps the entry in its folder. Path() then gives the new
    // location.
    EXPECT_EQ(file.Rename("new.txt"), 0);
    EXPECT_EQ(std::string(file.Path()), fTemp / "new.txt");
    EXPECT_FALSE(TempFolder::Exists(old));
    EXPECT_EQ(file.Write("NEW", 3), 3); // open for reading and writing now

    std::string other = fTemp.Write("other.txt", "other");
    CxFile second(other.c_str(), kCxFileReadWrite);
    // The name is taken. POSIX rename would replace a file silently, so the clash has to be
    // detected before it. The object keeps its old path but has closed the file, and must be set
    // again before further use.
    EXPECT_EQ(second.Rename("new.txt"), -1);
    EXPECT_EQ(std::string(second.Path()), other);
    char byte;
    EXPECT_EQ(second.Read(&byte, 1), kCxFileNotFound); // no longer open
    EXPECT_EQ(TempFolder::Read(other), "other");
    EXPECT_EQ(TempFolder::Read(fTemp / "new.txt"), "NEW");

    // Directories move the same way.
    CxFile folder(fTemp.MakeFolder("dir").c_str(), kCxFileReadOnly);
    EXPECT_EQ(folder.Rename("renamed"), 0);
    EXPECT_FALSE(folder.IsFile());
    EXPECT_TRUE(TempFolder::Exists(fTemp / "renamed"));
}

TEST_F(CxEntryListTest, MoveToWithAndWithoutTrailingSeparator) {
    std::string target = fTemp.MakeFolder("target");
    // Both kinds of trailing separator must lead to the same path, with a single slash before the
    // name.
    const std::string directories[] = {target, target + "/", target + "\\"};
    int index = 0;
    for (const std::string& directory : directories) {
        // A separate name per round avoids a clash in the target. The first, f0, is used for a
        // deliberate one below.
        std::string name = "f" + std::to_string(index++);
        CxFile file(fTemp.Write(name, name).c_str(), kCxFileReadOnly);
        EXPECT_EQ(file.MoveTo(directory.c_str()), 0) << directory;
        EXPECT_EQ(std::string(file.Path()), target + "/" + name);
        EXPECT_EQ(TempFolder::Read(target + "/" + name), name);
    }
    std::string clash = fTemp.Write("f0", "second f0");
    CxFile file(clash.c_str(), kCxFileReadOnly);
    // On a clash both files keep their content and the source stays where it was.
    EXPECT_EQ(file.MoveTo(target.c_str()), -1);
    EXPECT_EQ(TempFolder::Read(clash), "second f0");
    EXPECT_EQ(TempFolder::Read(target + "/f0"), "f0");
}

TEST_F(CxEntryListTest, MoveToAnotherFileSystemCopies) {
    struct stat here, shm;
    // Differing device numbers mean different file systems. On a single one a plain rename would
    // do, and the copying would not be tested.
    if (::stat(fTemp.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    // mkdtemp writes the final name over the X characters, so this must be a writable array, read
    // after the call.
    char pattern[] = "/dev/shm/vellatone-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::string elsewhere = pattern;

    CxFile file(fTemp.Write("moved.bin", "payload").c_str(), kCxFileReadOnly);
    EXPECT_EQ(file.MoveTo(elsewhere.c_str()), 0);
    EXPECT_EQ(TempFolder::Read(elsewhere + "/moved.bin"), "payload");
    EXPECT_FALSE(TempFolder::Exists(fTemp / "moved.bin"));
    // The object now stands for the moved file. It has to go first, because rmdir removes just
    // empty folders.
    file.Remove();
    ::rmdir(elsewhere.c_str());
}

} // namespace
