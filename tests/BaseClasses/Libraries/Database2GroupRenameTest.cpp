/*
 * Renames group paths in a library and compares what became of the records below them, first with
 * records that share one file, then with a record whose file lies in a real folder. Each test
 * inserts clean records by hand and registers the view groups before the rename, since an unknown
 * view group is left alone. The results are read from the group texts, the dirty marks and the
 * paths on disk.
 */
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "TestLibrary.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Starts the record clean, so a dirty mark seen later comes from the rename.
Record2* AddRecord(Database2& library, const char* name, const char* group, int32 fileId, int32 position) {
    Record2* record = TestLibrary::MakeRecord(name, "");
    record->is_dirty = 0;
    record->physical_or_virtual_group_id = library.FindOrAddGroup(group);
    record->file_id = fileId;
    record->file_position = position;
    library.InsertRecord(record);
    return record;
}

TEST(Database2GroupRenameTest, SharedFilesMarkEveryRecordOfTheGroup) {
    TestLibrary library;
    const int32 file = library.FindOrAddFile("/lib/All.qvTEST");
    Record2* a = AddRecord(library, "A", "Pop\\Ballads", file, 0);
    Record2* b = AddRecord(library, "B", "Pop\\Ballads", file, 1);
    Record2* old = AddRecord(library, "C", "Pop\\Ballads\\Old", file, 2);
    Record2* popular = AddRecord(library, "D", "Popular", file, 3);
    Record2* rock = AddRecord(library, "E", "Pop", file, 4);
    library.FindOrAddViewGroup("Pop\\Ballads");
    library.FindOrAddViewGroup("Pop");

    // Just the last level is replaced: "Pop\Ballads" becomes "Pop\Slow", and "Pop\Ballads\Old"
    // keeps its tail as "Pop\Slow\Old".
    library.RenameGroup("Pop\\Ballads", "Slow");
    EXPECT_STREQ(library.GroupOfRecord(a), "Pop\\Slow");
    EXPECT_STREQ(library.GroupOfRecord(b), "Pop\\Slow");
    EXPECT_STREQ(library.GroupOfRecord(old), "Pop\\Slow\\Old");
    EXPECT_EQ(a->is_dirty + b->is_dirty + old->is_dirty, 3);
    EXPECT_EQ(popular->is_dirty, 0);
    EXPECT_EQ(library.FindViewGroup("Pop\\Slow", nullptr) >= 0, true);
    // The lookups follow the renamed entries.
    EXPECT_EQ(library.FindOrAddGroup("Pop\\Slow"), a->physical_or_virtual_group_id);

    // Matching goes by whole levels, so "Popular" keeps its name and stays clean although it
    // begins with "Pop".
    library.RenameGroup("Pop", "Rock");
    EXPECT_STREQ(library.GroupOfRecord(rock), "Rock");
    EXPECT_STREQ(library.GroupOfRecord(a), "Rock\\Slow");
    EXPECT_STREQ(library.GroupOfRecord(popular), "Popular");
    EXPECT_EQ(popular->is_dirty, 0);

    // An unknown view group, or an empty name, changes nothing.
    library.RenameGroup("Nonesuch", "X");
    library.RenameGroup("Rock", "");
    EXPECT_STREQ(library.GroupOfRecord(rock), "Rock");
}

TEST(Database2GroupRenameTest, FolderLibraryRenamesTheFolder) {
    TempFolder folder;
    TestLibrary library;
    library.SetDefaultPath(folder.Path().c_str(), 0);
    folder.MakeFolder("Pop");
    folder.MakeFolder("Pop/Ballads");
    const std::string path = folder.Write("Pop/Ballads/Verse.qvTEST", "name=Verse; \r\n");
    Record2* verse = AddRecord(library, "Verse", "Pop\\Ballads", library.FindOrAddFile(path.c_str()), -1);
    library.FindOrAddViewGroup("Pop\\Ballads");

    // A slash in the new name stays in the group text but becomes "^" on disk, so it opens no
    // further folder level. The file moves along with its folder and the record needs no rewrite,
    // hence no dirty mark.
    library.RenameGroup("Pop\\Ballads", "Slow/Soft");
    EXPECT_STREQ(library.GroupOfRecord(verse), "Pop\\Slow/Soft");
    EXPECT_EQ(library.RecordFilePath(verse), CxString((folder / "Pop/Slow^Soft/Verse.qvTEST").c_str()));
    EXPECT_TRUE(TempFolder::Exists(folder / "Pop/Slow^Soft/Verse.qvTEST"));
    EXPECT_FALSE(TempFolder::Exists(folder / "Pop/Ballads"));
    EXPECT_EQ(verse->is_dirty, 0);
}

} // namespace
