/*
 * Loads library folders from disk and checks the resulting list, the effect of the load flags, and
 * that saving and loading again settles on fixed bytes. One table holds the records expected from
 * the fixture folder; it serves for the fixture itself and for a copy in a temporary folder, which
 * the saving test may rewrite. Folder contents are compared as maps from path to bytes. The last
 * test runs a load and stores on two threads against one library and joins the loader before it
 * takes the final count.
 */
#include <gtest/gtest.h>

#include <ftw.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CORVEX/UtilityKit/CxFile.h"
#include "TestLibrary.h"
#include "support/TempFolder.h"

namespace {

const std::string kFixture = std::string(VELLATONE_TEST_DATA) + "/Libraries/Fixture";

// A position of -1 marks a file read as a single record. Other values are the place within a
// multi-record file, where dropped lines still count: in Multi.qvTEST the step from 1 to 3 is such
// a gap.
struct Expected {
    const char* name;
    const char* group; // null: no group
    const char* file;  // relative to the fixture
    int32 position;
};

// Rows are compared by index, so they must stand in load order: the files of a folder come before
// its sub-folders, and "d1" comes before "Pop" because case is ignored.
const Expected kExpectedRecords[] = {
    {"Piano", "MIDI", "MIDI_Piano.qvTEST", -1},
    {"Alpha", nullptr, "Multi.qvTEST", 0},
    {"Beta", "Pop\\Ballads", "Multi.qvTEST", 1},
    {"Gamma", "AC/DC", "Multi.qvTEST", 3},
    {"Delta", "Pop\\Ballads", "Multi.qvTEST", 5},
    {"Epsilon", nullptr, "Multi.qvTEST", 6},
    {"Zeta", nullptr, "Scrambled.qvTEST", 0},
    {"Eta", "Pop", "Scrambled.qvTEST", 1},
    {"Single", "", "Single.qvTEST", -1},
    {"Song", "AC/DC", "AC^DC/Song.qvTEST", -1},
    {"Deep12", "d1\\d2\\d3\\d4\\d5\\d6\\d7\\d8\\d9\\d10\\d11\\d12",
     "d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/Deep12.qvTEST", -1},
    {"Binary", "Pop\\Ballads", "Pop/Ballads/Binary.qvTEST", -1},
    {"Verse", "Pop\\Ballads", "Pop/Ballads/Verse.qvTEST", -1},
};

void ExpectFixtureRecords(const TestLibrary& library, const std::string& folder, bool positions = true) {
    // Checked first because the loop uses the library's index on the table. A failed ASSERT
    // returns from this helper only, and the calling test runs on.
    ASSERT_EQ(library.CountRecords(), int32(std::size(kExpectedRecords)));
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        const Expected& expected = kExpectedRecords[i];
        const Record2* record = library.RecordAt(i);
        EXPECT_STREQ(record->name, expected.name) << i;
        // No group and an empty group differ: "Alpha" must have the id -1, while "Single" has a
        // group whose text is empty.
        if (expected.group == nullptr)
            EXPECT_EQ(record->physical_or_virtual_group_id, -1) << expected.name;
        else
            EXPECT_STREQ(library.GroupOfRecord(record), expected.group) << expected.name;
        EXPECT_EQ(library.RecordFilePath(record), (folder + "/" + expected.file).c_str()) << expected.name;
        if (positions || expected.position < 0) {
            EXPECT_EQ(record->file_position, expected.position) << expected.name;
        }
        EXPECT_NE(record->object, nullptr) << expected.name;
    }
}

// Every file below the folder, by path, with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    // nftw takes a plain function pointer and passes no user argument, so the lambda cannot
    // capture and reaches the map through these statics. One walk must therefore end before the
    // next begins.
    static std::map<std::string, std::string>* target;
    static size_t prefix;
    std::map<std::string, std::string> files;
    target = &files;
    prefix = folder.size();
    ::nftw(
        folder.c_str(),
        [](const char* path, const struct stat*, int type, struct FTW*) {
            // Cutting off the folder's length leaves the leading slash, so the keys look like
            // "/Multi.qvTEST".
            if (type == FTW_F)
                (*target)[std::string(path).substr(prefix)] = TempFolder::Read(path);
            return 0;
        },
        16, FTW_PHYS);
    return files;
}

// The snapshot holds files alone, so an empty folder is not copied. Its keys begin with a slash,
// which is why no separator is added to the target.
void CopyTree(const std::string& from, const std::string& to) {
    for (const auto& [path, bytes] : Snapshot(from)) {
        const std::string target = to + path;
        CxFile::MakePath(target.substr(0, target.rfind('/')).c_str());
        FILE* file = std::fopen(target.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

} // namespace

TEST(Database2LoadingTest, FixtureFolderLoadsInSortedOrder) {
    TestLibrary library;
    // The lower-case pattern still matches files ending in "qvTEST", and the library takes over
    // the extension as the files spell it.
    library.LoadAll(kFixture.c_str(), "*.qvtest", 0);
    ExpectFixtureRecords(library, kFixture);
    EXPECT_STREQ(library.GetExtension(), "qvTEST");
    EXPECT_STREQ(library.GetDefaultPath(), kFixture.c_str());
    EXPECT_EQ(library.defaultpath_is_file, 0);

    // The base folder's "group" tag became "group2"; "group2" wins over "group".
    const Record2* beta = library.FindByName("beta", "Pop\\Ballads");
    ASSERT_NE(beta, nullptr);
    EXPECT_TRUE(beta->taglist->Has("group2"));
    EXPECT_FALSE(beta->taglist->Has("group"));
    // A null group searches all groups, so the record is found although it lies in "Pop\Ballads".
    const Record2* delta = library.FindByName("Delta", nullptr);
    ASSERT_NE(delta, nullptr);
    EXPECT_STREQ(library.GroupOfRecord(delta), "Pop\\Ballads");

    // One-record files in sub-folders belong to the base folder they were loaded from.
    CxList inFolder;
    library.RecordsInFolder(&inFolder, kFixture.c_str());
    EXPECT_EQ(inFolder.CountItems(), library.CountRecords());
    // The list is filled afresh by each call: the count falls from all records to 0.
    library.RecordsInFolder(&inFolder, (kFixture + "/Pop").c_str());
    EXPECT_EQ(inFolder.CountItems(), 0);
    library.RecordsOfFile(&inFolder, (kFixture + "/Multi.qvTEST").c_str());
    EXPECT_EQ(inFolder.CountItems(), 5);

    // The expected order ignores case, which puts "Mood" between "kind" and "name".
    std::vector<std::string> keys;
    for (int32 i = 0; i < library.column_keys.CountItems(); ++i)
        keys.push_back(library.column_keys.ItemAt(i)->Text());
    EXPECT_EQ(keys, (std::vector<std::string>{"depth", "group", "group2", "key", "kind", "Mood", "name",
                                              "notes", "tempo", "x"}));
    // The dropped line's object and the duplicate's were freed.
    EXPECT_EQ(library.objectsMade - library.objectsFreed, library.CountRecords());
}

TEST(Database2LoadingTest, FlagsAndKindsThatReadNoBinary) {
    Database2 base; // the base reads no binary records
    base.LoadAll(kFixture.c_str(), "*.qvTEST", 0);
    EXPECT_EQ(base.FindByName("Binary", nullptr), nullptr);
    EXPECT_NE(base.FindByName("Verse", nullptr), nullptr);

    TestLibrary oneRecordFiles;
    // The flag reads the whole file as one record, so five records become one and its position is
    // -1.
    oneRecordFiles.LoadAll(kFixture.c_str(), "Multi.qvTEST", kLoadOneRecordFiles);
    ASSERT_EQ(oneRecordFiles.CountRecords(), 1);
    EXPECT_STREQ(oneRecordFiles.RecordAt(0)->name, "Alpha"); // the kind's name tag wins over the file name
    EXPECT_EQ(oneRecordFiles.RecordAt(0)->file_position, -1);

    TestLibrary namesOnly;
    // Groups follow from the path below the loaded folder: starting at "Pop", the file in
    // "Pop/Ballads" gets "Ballads". The tag list stays null in this mode.
    namesOnly.LoadAll((kFixture + "/Pop").c_str(), "*.qvTEST", kLoadNamesOnly);
    ASSERT_EQ(namesOnly.CountRecords(), 2);
    EXPECT_EQ(namesOnly.RecordAt(0)->taglist, nullptr);
    EXPECT_STREQ(namesOnly.GroupOfRecord(namesOnly.RecordAt(1)), "Ballads");

    TestLibrary stopped;
    TempFolder folder;
    const std::string path =
        folder.Write("Stop.qvTEST", "name=\"A\"; \r\nname=\"B\"; stop=1; \r\nname=\"C\"; \r\n");
    // The record with stop=1 ends the load with -1. "A", read before it, stays in the list, while
    // "B" and "C" do not get in.
    EXPECT_EQ(stopped.LoadFile(nullptr, path.c_str(), 0), -1);
    ASSERT_EQ(stopped.CountRecords(), 1);
    EXPECT_EQ(stopped.LoadFile(nullptr, (folder / "missing").c_str(), 0), -1);
    EXPECT_EQ(stopped.LoadFile(&stopped, path.c_str(), 0), -1);
    EXPECT_STREQ(stopped.GetDefaultPath(), path.c_str());
    EXPECT_EQ(stopped.defaultpath_is_file, 1);
    // Loading the same file again adds nothing: its records are duplicates of themselves.
    EXPECT_EQ(stopped.CountRecords(), 1);
    // A file name without a dot leaves the extension alone.
    EXPECT_EQ(stopped.LoadRecordFile(folder.Path().c_str(), folder.Write("noext", "x=1; ").c_str(), 0), 0);
    EXPECT_STREQ(stopped.GetExtension(), "qvTEST");
    EXPECT_STREQ(stopped.RecordAt(1)->name, "noext");
}

TEST(Database2LoadingTest, SaveLoadSaveIsByteIdentical) {
    TempFolder folder;
    const std::string first = folder.MakeFolder("first");
    CopyTree(kFixture, first);
    std::map<std::string, std::string> saved;
    // Each round uses a new library, so the second one reads what the first wrote. The first save
    // may change the bytes, the second must not.
    for (int32 round = 0; round < 2; ++round) {
        TestLibrary library;
        library.LoadAll(first.c_str(), "*.qvTEST", 0);
        // Lines dropped by the first load are gone from the rewritten files, so positions move up.
        ExpectFixtureRecords(library, first, round == 0);
        for (int32 i = 0; i < library.CountRecords(); ++i)
            library.RecordAt(i)->is_dirty = 1;
        ASSERT_EQ(library.SaveModified(), 0);
        const auto files = Snapshot(first);
        if (round == 0)
            saved = files;
        else
            EXPECT_EQ(files, saved);
    }
    // The rewritten multi-record file lost its duplicate and dropped lines and is plain text.
    EXPECT_EQ(saved["/Multi.qvTEST"].find("Drop"), std::string::npos);
    EXPECT_EQ(saved["/Scrambled.qvTEST"].rfind("#This is a library file.", 0), 0u);
}

// A custom folder loads on the loader's thread while "Save As" stores into the same library and the loader
// counts it: every record of both ends up in the list once, found by name, and the counts agree.
TEST(Database2LoadingTest, ALoadAndStoresOnAnotherThreadShareTheList) {
    TempFolder loaded;
    TempFolder own;
    constexpr int32 kLoaded = 300;
    constexpr int32 kStored = 40;
    for (int32 i = 0; i < kLoaded; ++i) {
        const std::string group = "G" + std::to_string(i % 7);
        loaded.MakeFolder(group);
        loaded.Write(group + "/Loaded" + std::to_string(i) + ".qvTEST", "x=" + std::to_string(i) + "; ");
    }
    TestLibrary library;
    // The stores go to their own folder, apart from the one being loaded, so the files found there
    // at the end come from Save.
    library.SetDefaultPath(own.Path().c_str(), 0);
    library.SetExtension("qvTEST");
    std::thread loader([&] { library.LoadAll(loaded.Path().c_str(), "*.qvTEST", 0); });
    int32 lastCount = 0;
    for (int32 i = 0; i < kStored; ++i) {
        const std::string name = "Stored" + std::to_string(i);
        Record2* record = TestLibrary::MakeRecord(name.c_str(), "x=1; ");
        record->is_dirty = 1;
        ASSERT_EQ(library.Save(record, "Mine", nullptr, false), 0);
        EXPECT_NE(library.FindByName(name.c_str(), "Mine"), nullptr);
        const int32 count = library.CountRecordsLocked();
        // Neither thread removes or replaces a record, as all names differ, so the count may grow
        // between two looks but must not fall.
        EXPECT_GE(count, lastCount);
        lastCount = count;
    }
    loader.join();
    ASSERT_EQ(library.CountRecordsLocked(), kLoaded + kStored);
    for (int32 i = 0; i < kLoaded; ++i) {
        const std::string name = "Loaded" + std::to_string(i);
        // The group follows from the number as in the writing loop: Loaded9 lies in "G2".
        const Record2* record = library.FindByName(name.c_str(), ("G" + std::to_string(i % 7)).c_str());
        ASSERT_NE(record, nullptr) << name;
        EXPECT_NE(record->object, nullptr) << name;
    }
    for (int32 i = 0; i < kStored; ++i)
        EXPECT_TRUE(TempFolder::Exists(own / ("Mine/Stored" + std::to_string(i) + ".qvTEST"))) << i;
}
