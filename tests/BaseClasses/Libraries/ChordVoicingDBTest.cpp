#include "BaseClasses/Libraries/ChordVoicingDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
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

} // namespace
