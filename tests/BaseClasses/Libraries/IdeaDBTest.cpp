/*
 * Checks that IdeaDB makes records from the .qvIDEA files of a folder and its subfolders, with the
 * path kept on the record and the subfolder as its group.
 */
#include "BaseClasses/Libraries/IdeaDB.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

TEST(IdeaDBTest, EveryIdeaFileIsARecordCarryingItsPath) {
    TempFolder folder;
    ::mkdir((folder.Path() + "/Ideas").c_str(), 0755);
    ::mkdir((folder.Path() + "/Ideas/Pop").c_str(), 0755);
    // The content need not parse: free text and an empty file both count. Only the last extension
    // is dropped, leaving "Verse.v2".
    folder.Write("Ideas/Pop/Verse.v2.qvIDEA", "anything the idea tool wrote");
    folder.Write("Ideas/Top.qvIDEA", "");
    folder.Write("Ideas/empty.txt", "");
    folder.Write("Ideas/Pop/Notes.qvPHRS", "");

    IdeaDB library((folder.Path() + "/Ideas").c_str());
    ASSERT_EQ(library.CountRecords(), 2);
    const Record2* verse = library.FindByName("Verse.v2", "Pop");
    ASSERT_NE(verse, nullptr);
    EXPECT_EQ(std::string(IdeaDB::PathOf(verse)), folder.Path() + "/Ideas/Pop/Verse.v2.qvIDEA");
    ASSERT_NE(verse->taglist, nullptr);
    EXPECT_EQ(verse->taglist->CountEntries(), 0);
    const Record2* top = library.FindByName("Top", "");
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(library.GetDefaultPath(), (folder.Path() + "/Ideas").c_str());
}

} // namespace
