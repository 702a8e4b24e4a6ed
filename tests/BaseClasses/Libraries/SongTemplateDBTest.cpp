#include "BaseClasses/Libraries/SongTemplateDB.h"

#include "CORVEX/UtilityKit/FileHelpers.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(SongTemplateDBTest, OneRecordPerCompositionFileNamedWithoutFolderAndExtension) {
    TempFolder folder;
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
    SongTemplateDB library(nullptr);
    for (const Case& c : cases) {
        Record2 record;
        record.file_id = library.FindOrAddFile(c.path);
        ASSERT_EQ(library.ReadRecord(&record, nullptr), 0);
        EXPECT_STREQ(record.name, c.name) << c.path;
        EXPECT_STREQ(SongTemplateDB::TemplatePath(&record), c.path);
        library.DeleteObject(&record);
        EXPECT_EQ(record.object, nullptr);
        // A second release frees nothing.
        library.DeleteObject(&record);
    }
}

} // namespace
