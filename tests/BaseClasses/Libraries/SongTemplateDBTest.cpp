/*
 * Checks how composition files in a folder become library records and how new files get names that
 * are still free. A record carries the file name without folder and extension, and its object is
 * the full path, read back through TemplatePath. For a new template the order is
 * ReserveTemplatePath, which creates the file and so holds the name, then writing the content,
 * then AddTemplateFile, which makes the record. The tests work on real files in a temporary
 * folder, except the one for path parsing, which feeds in paths directly.
 */
#include "BaseClasses/Libraries/SongTemplateDB.h"

#include "CORVEX/UtilityKit/FileHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

TEST(SongTemplateDBTest, OneRecordPerCompositionFileNamedWithoutFolderAndExtension) {
    TempFolder folder;
    // Three of the four files count: the extension is matched whatever its case, so
    // "Ballad.QVCOMP" is in and "notes.txt" is out. Just the last extension is cut, so
    // "a.b.qvCOMP" becomes "a.b".
    for (const char* name : {"Pop Song.qvCOMP", "a.b.qvCOMP", "notes.txt", "Ballad.QVCOMP"})
        ASSERT_EQ(WriteFileAtomically((folder / name).c_str(), "x", 1), 1);
    SongTemplateDB library(folder.Path().c_str());
    std::set<std::string> names;
    for (int32 i = 0; i < library.CountRecords(); ++i) {
        const Record2* record = library.RecordAt(i);
        names.insert(record->name);
        // The object is the file's path.
        EXPECT_EQ(std::string(SongTemplateDB::TemplatePath(record)),
                  folder / (std::string(record->name) + (record->name[0] == 'B' ? ".QVCOMP" : ".qvCOMP")));
        EXPECT_EQ(record->taglist, nullptr);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Pop Song", "a.b", "Ballad"}));
}

TEST(SongTemplateDBTest, RecordNamesFromEitherSeparator) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {{"C:\\Templates\\Pop Song.qvCOMP", "Pop Song"},
                          {"/templates/a.b.qvCOMP", "a.b"},
                          {"/templates/plain", "plain"},
                          {"bare.qvCOMP", "bare"}};
    // With a null folder the library is filled through FindOrAddFile alone, so these paths need
    // not exist on disk.
    SongTemplateDB library(nullptr);
    for (const Case& c : cases) {
        Record2 record;
        record.file_id = library.FindOrAddFile(c.path);
        // No property list is passed: name and object both come from the path behind file_id,
        // which therefore has to be set first.
        ASSERT_EQ(library.ReadRecord(&record, nullptr), 0);
        EXPECT_STREQ(record.name, c.name) << c.path;
        EXPECT_STREQ(SongTemplateDB::TemplatePath(&record), c.path);
        library.DeleteObject(&record);
        EXPECT_EQ(record.object, nullptr);
        // A second release frees nothing.
        library.DeleteObject(&record);
    }
}

TEST(SongTemplateDBTest, NewTemplatesTakeAFreeNameFromTheTitleAndNeverAFileThatIsThere) {
    TempFolder folder;
    ASSERT_EQ(WriteFileAtomically((folder / "Evening.qvCOMP").c_str(), "old", 3), 3);
    SongTemplateDB library(folder.Path().c_str());
    ASSERT_EQ(library.CountRecords(), 1);
    struct Case {
        std::string title;
        std::string file;
    };
    // 199 bytes plus the two of "é" make 201. A cut at exactly 200 would leave half a character,
    // so the whole "é" goes and 199 bytes remain.
    const std::string cut = std::string(199, 'a') + "\xC3\xA9"; // "é" across the 200-byte limit
    // The order matters, because each case leaves its file behind. "Evening" exists from the
    // start, so the first case gets 2 and the second 3. Slash, backslash and tab each turn into an
    // underscore. An empty title gives "Untitled", and ".." falls back to the same word, which is
    // taken by then and becomes "Untitled 2".
    const Case cases[] = {{"Evening", "Evening 2.qvCOMP"}, {"Evening", "Evening 3.qvCOMP"},
                          {"a/b\\c\td", "a_b_c_d.qvCOMP"}, {"", "Untitled.qvCOMP"},
                          {"..", "Untitled 2.qvCOMP"},     {cut, std::string(199, 'a') + ".qvCOMP"}};
    for (const Case& c : cases) {
        const std::string path = SongTemplateDB::ReserveTemplatePath(folder.Path().c_str(), c.title.c_str());
        EXPECT_EQ(path, folder / c.file) << c.title;
        ASSERT_TRUE(FileExists(path.c_str())) << c.title;
        ASSERT_EQ(WriteFileAtomically(path.c_str(), "new", 3), 3);
        // The path has to exist by now: AddTemplateFile returns null for a file that is not there,
        // as the last check shows.
        const Record2* record = library.AddTemplateFile(path.c_str());
        ASSERT_NE(record, nullptr) << c.title;
        EXPECT_EQ(std::string(SongTemplateDB::TemplatePath(record)), path);
    }
    EXPECT_EQ(library.CountRecords(), 1 + int32(std::size(cases)));
    // The file that was there is as it was.
    std::ifstream old(folder / "Evening.qvCOMP", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    // An empty string is the failure result, both for a null folder and for one in which no file
    // can be created.
    EXPECT_EQ(SongTemplateDB::ReserveTemplatePath(nullptr, "x"), "");
    EXPECT_EQ(SongTemplateDB::ReserveTemplatePath((folder / "missing").c_str(), "x"), "");
    EXPECT_EQ(library.AddTemplateFile((folder / "gone.qvCOMP").c_str()), nullptr);
}

} // namespace
