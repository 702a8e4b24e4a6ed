#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ChordVoicingDBTest, ReadsWritesAndListsVoicings) {
    TempFolder folder;
    folder.Write("Voicings.qvVOIC", "#Chord Voicing/Inversion\r\n"
                                    "name=\"1ST INV\"; inv=\"1;0;0\",\"1;0;0;0\",\"+7:1;0;0;0\"; \r\n"
                                    "name=Bare; \r\n"
                                    "inv=\"0;0\"; \r\n"
                                    "name=Wide; inv=\"0;1;-1;0\"; \r\n");
    ChordVoicingDB library(folder.Path().c_str());
    ASSERT_EQ(library.CountRecords(), 3);
    EXPECT_STREQ(static_cast<CxString*>(library.RecordAt(0)->object)->Text(),
                 "1ST INV@1;0;0$1;0;0;0$+7:1;0;0;0");
    EXPECT_STREQ(library.RecordAt(0)->name, "1ST INV");
    EXPECT_STREQ(static_cast<CxString*>(library.RecordAt(1)->object)->Text(), "Bare@");

    PropertyList out;
    library.WriteRecord(library.RecordAt(0), &out);
    const std::string written(out.Text(), size_t(out.TextLength()));
    EXPECT_EQ(written.find("name=\"1ST INV\"; inv=\"1;0;0\",\"1;0;0;0\",\"+7:1;0;0;0\""), 0u) << written;

    std::vector<ChordVoicingDB::MenuEntry> four;
    EXPECT_EQ(library.CollectMenuEntries(4, CxString("Wide"), four), 3);
    ASSERT_EQ(four.size(), 2u);
    EXPECT_EQ(four[0].label, "1ST INV");
    EXPECT_FALSE(four[0].marked);
    EXPECT_EQ(four[1].label, "Wide");
    EXPECT_TRUE(four[1].marked);
    std::vector<ChordVoicingDB::MenuEntry> all;
    library.CollectMenuEntries(0, CxString(""), all);
    EXPECT_EQ(all.size(), 3u);
}

TEST(ChordVoicingDBTest, AddedVoicingsAreWrittenAtOnce) {
    TempFolder folder;
    {
        ChordVoicingDB library(folder.Path().c_str());
        library.AddVoicing(new CxString("Mine@0;1;0"), "Jazz/Soul");
        ASSERT_EQ(library.CountRecords(), 1);
        const CxString path = library.RecordFilePath(library.RecordAt(0));
        EXPECT_NE(std::string(path.Text()).find("Jazz^Soul"), std::string::npos) << path.Text();
        EXPECT_NE(TempFolder::Read(path.Text()).find("inv=\"0;1;0\""), std::string::npos);
    }
    ChordVoicingDB reread(folder.Path().c_str());
    ASSERT_EQ(reread.CountRecords(), 1);
    EXPECT_STREQ(static_cast<CxString*>(reread.RecordAt(0)->object)->Text(), "Mine@0;1;0");
}

// Record lines the voicing library reads: the voicing it makes, and the line it writes of that, which
// reads back as the same voicing and writes as the same line. The tags behind the list of sections stay.
TEST(ChordVoicingDBTest, RecordsReadBackAsWritten) {
    struct Case {
        const char* line;
        const char* voicing;
        const char* tag;
    };
    const Case kCases[] = {
        {"name=\"Bare\"; inv=\"1;0;0\",\"1;0;0;0\"; creationdate=\"2020-01-02\"; @mine; \r\n",
         "Bare@1;0;0$1;0;0;0", "creationdate"},
        // Bytes the notation does not hold: the writer would fold them in every section but the first.
        {"name=\"Hi\"; inv=\"1;0;\xFF"
         "0\",\"1;0;\xCB"
         "0;0\"; \r\n",
         "Hi@1;0;0$1;0;0;0", nullptr},
        {"name=\"Q\"; inv=\"0;0\",\"0;\\\"1;0\"; \r\n", "Q@0;0$0;1;0", nullptr},
        // The name ends at the first '@' of the voicing.
        {"name=\"A@B\"; inv=\"0;0\"; \r\n", "AB@0;0", nullptr},
        // A "_inv" pair is read as sections; kept as a tag as well, it would add them again on every save.
        {"name=\"U\"; inv=\"0;0\"; _inv=\"1;0\"; \r\n", "U@0;0$1;0", nullptr},
    };
    ChordVoicingDB library(nullptr);
    for (const Case& c : kCases) {
        PropertyList line(c.line, nullptr);
        Record2 record;
        ASSERT_EQ(library.ReadRecord(&record, &line), 0) << c.line;
        EXPECT_STREQ(static_cast<CxString*>(record.object)->Text(), c.voicing) << c.line;
        PropertyList out;
        library.WriteRecord(&record, &out);
        out.EndLine();
        const std::string written(out.Text(), size_t(out.TextLength()));
        PropertyList again(written.c_str(), nullptr);
        Record2 reread;
        ASSERT_EQ(library.ReadRecord(&reread, &again), 0) << written;
        EXPECT_STREQ(static_cast<CxString*>(reread.object)->Text(), c.voicing) << written;
        if (c.tag != nullptr) {
            ASSERT_NE(reread.taglist, nullptr);
            EXPECT_TRUE(reread.taglist->Has(c.tag)) << written;
        }
        PropertyList twice;
        library.WriteRecord(&reread, &twice);
        twice.EndLine();
        EXPECT_EQ(std::string(twice.Text(), size_t(twice.TextLength())), written);
        library.DeleteObject(&record);
        library.DeleteObject(&reread);
    }
}

} // namespace
