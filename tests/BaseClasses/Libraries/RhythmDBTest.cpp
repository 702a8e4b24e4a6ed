/*
 * Writes small rhythm files into a temporary folder, loads them through RhythmDB and checks the
 * records, the column texts and the files written back. Loading happens in the constructor, so a
 * test writes its file first and creates the library afterwards. Column reads a record the way a
 * list would show it, while Definition reaches the phrase behind the record. The later tests
 * change the library and then look at the folder, as adding and replacing reach the disk at once.
 */
#include "BaseClasses/Libraries/RhythmDB.h"
#include "BaseClasses/Libraries/PropertyList.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "BaseClasses/Phrases/PhraseDefinition.h"
#include "CORVEX/UtilityKit/CxList.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The lengths use 256 units to the beat: 512 is two beats, and starts 128 apart are eighths.
const char* kStraight = "name=\"Straight Eighths\"; length=512; group2=\"Basic\"; _startbeat=0,128,256,384; "
                        "_notelength=64,64,64,64; _level=-1,-3,-2,-3; creationdate=\"2020-01-02\"; ";

std::string Column(RhythmDB& library, Record2* record, const char* key) {
    char out[128] = {};
    // The marker keeps a key the library does not know apart from a known one whose text is empty.
    if (!library.ColumnValue(record, key, out, int32(sizeof(out))))
        return "<none>";
    return out;
}

// The cast is unchecked and relies on record->object being a PhraseDefinition. The reference is
// good only while the record keeps that object.
const PhraseDefinition& Definition(const Record2* record) {
    return *static_cast<const PhraseDefinition*>(record->object);
}

TEST(RhythmDBTest, ReadsNotesTokensAndTags) {
    TempFolder folder;
    // The same rhythm with plain keys and positive levels. Both forms must load alike, so level=1
    // has to arrive as -1, and one set of checks serves both passes.
    const std::string oldForm =
        "name=\"Straight Eighths\"; length=512; group2=\"Basic\"; startbeat=0,128,256,384; "
        "notelength=64,64,64,64; level=1,3,2,3; creationdate=\"2020-01-02\"; ";
    for (const std::string& line : {std::string(kStraight), oldForm}) {
        folder.Write(RhythmDB::kFactoryFile, "#Rhythm Description\r\n" + line + "\r\n");
        RhythmDB library(folder.Path().c_str(), RhythmDB::kFactoryFile);
        ASSERT_EQ(library.CountRecords(), 1);
        Record2* record = library.RecordAt(0);
        const PhraseDefinition& d = Definition(record);
        EXPECT_STREQ(d.name.Text(), "Straight Eighths");
        EXPECT_EQ(d.length, 512);
        EXPECT_EQ(d.flags, RhythmDB::kRhythmFlag);
        ASSERT_EQ(d.CountNotes(), 4);
        const int8 levels[] = {-1, -3, -2, -3};
        for (int32 i = 0; i < 4; ++i) {
            EXPECT_EQ(d.NoteAt(i).startbeat, 128 * i);
            EXPECT_EQ(d.NoteAt(i).notelength, 64);
            EXPECT_EQ(d.NoteAt(i).level, levels[i]);
            // Neither the pitch nor the note flags are in the file; the library gives every note
            // the same ones.
            EXPECT_EQ(d.NoteAt(i).pitch, 60);
            EXPECT_EQ(d.NoteAt(i).noteflags, RhythmDB::kRhythmNoteFlags);
        }
        EXPECT_EQ(Column(library, record, "namewithlength"), "Straight Eighths (2 beats)");
        EXPECT_EQ(Column(library, record, "lengthbeats"), "2 beats");
        EXPECT_EQ(Column(library, record, "length"), "2");
        EXPECT_EQ(Column(library, record, "rhythmkind"), "1");
        EXPECT_EQ(Column(library, record, "other"), "<none>");
        char tag[16];
        // The tag holds beats, not the units of the file: 512 / 256 = 2.
        ASSERT_TRUE(record->taglist->GetValue("length", tag));
        EXPECT_STREQ(tag, "2");
        EXPECT_STREQ(d.group.Text(), "Basic");

        // Written back in the underscored forms, with no key twice.
        PropertyList out;
        library.WriteRecord(record, &out);
        const std::string written(out.Text(), size_t(out.TextLength()));
        EXPECT_NE(written.find("_startbeat=0,128,256,384"), std::string::npos) << written;
        EXPECT_NE(written.find("_level=-1,-3,-2,-3"), std::string::npos) << written;
        // "length=" also occurs inside "_notelength=", five characters in, after "_note". If the
        // second hit lies exactly there, the plain key was written once and ahead of the note
        // list.
        EXPECT_EQ(written.find("length=", written.find("length=") + 1), written.find("_notelength=") + 5)
            << written;
        EXPECT_NE(written.find("creationdate"), std::string::npos);
    }
}

TEST(RhythmDBTest, LengthTokensFollowThePhraseLengthSetting) {
    TempFolder folder;
    folder.Write("Mine.qvRHYT",
                 "#Rhythm Description\r\nname=Short; length=128; \r\nname=One; length=256; \r\n");
    RhythmDB library(folder.Path().c_str(), "Mine.qvRHYT");
    ASSERT_EQ(library.CountRecords(), 2);
    EXPECT_EQ(Column(library, library.RecordAt(0), "namewithlength"), "Short (1 beat)");
    // Half a beat is where the texts differ: 128 / 256 gives 0 for the "length" column, while the
    // name still says "1 beat".
    EXPECT_EQ(Column(library, library.RecordAt(0), "length"), "0");
    EXPECT_EQ(Column(library, library.RecordAt(1), "length"), "1");
    EXPECT_EQ(Column(library, library.RecordAt(1), "rhythmkind"), "2");
    // Set on the loaded definition directly. From here on the record takes its length from the
    // library's setting instead of its own 128 units.
    static_cast<PhraseDefinition*>(library.RecordAt(0)->object)->flags |= RhythmDB::kFollowsPhraseLength;
    struct Case {
        int32 setting;
        const char* beats;
        const char* length;
    };
    // Small settings count bars of four beats, so 2 gives 8. In the cases above 100 the rest is
    // beats: 103 - 100 = 3.
    const Case cases[] = {{1, "1 bar", "4"}, {2, "2 bars", "8"}, {101, "1 beat", "1"}, {103, "3 beats", "3"}};
    for (const Case& c : cases) {
        // Nothing is reloaded between the cases, so the columns must follow the setting when they
        // are asked for. The name then carries no length, as that would change with the setting.
        library.SetPhraseLengthSetting(c.setting);
        EXPECT_EQ(Column(library, library.RecordAt(0), "lengthbeats"), c.beats);
        EXPECT_EQ(Column(library, library.RecordAt(0), "length"), c.length);
        EXPECT_EQ(Column(library, library.RecordAt(0), "namewithlength"), "Short");
    }
}

TEST(RhythmDBTest, GroupsDatesAndRejectedLines) {
    TempFolder folder;
    folder.Write("Mine.qvRHYT", "#Rhythm Description\r\n"
                                "name=Plain; \r\n"
                                "length=4; \r\n"
                                "name=Bossa; group2=\"/Latin/Bossa\"; \r\n"
                                "name=Nova; group=\"Latin/Bossa^Nova\"; \r\n"
                                "name=Dated; explanation=\"Added 2015-03-12 14:22:05 by hand\"; \r\n"
                                "name=Cut; explanation=\"Added 2015-03-12\"; \r\n");
    RhythmDB library(folder.Path().c_str(), "Mine.qvRHYT");
    // Six lines give five records: the one with only a length has no name and is rejected, and the
    // records after it move up by one.
    ASSERT_EQ(library.CountRecords(), 5);
    char value[64];
    EXPECT_TRUE(library.RecordAt(0)->taglist->GetValue("group2", value));
    // A record without any group lands in "User", and both the tag and the definition must say so.
    EXPECT_STREQ(value, "User");
    EXPECT_STREQ(Definition(library.RecordAt(0)).group.Text(), "User");
    EXPECT_EQ(Definition(library.RecordAt(0)).CountNotes(), 0);
    EXPECT_TRUE(library.RecordAt(0)->taglist->Has("creationdate"));
    EXPECT_STREQ(Definition(library.RecordAt(1)).group.Text(), "Latin/Bossa");
    // The older "group" key is translated: a slash becomes a backslash, and then ^ stands for a
    // real slash. "group2" is taken as it is, apart from its leading slash.
    EXPECT_STREQ(Definition(library.RecordAt(2)).group.Text(), "Latin\\Bossa/Nova");
    // The date is picked out of the explanation text. With a time after it the tag is
    // "creationdatetime"; a date alone gives "creationdate".
    ASSERT_TRUE(library.RecordAt(3)->taglist->GetValue("creationdatetime", value));
    EXPECT_STREQ(value, "2015-03-12 14:22:05");
    ASSERT_TRUE(library.RecordAt(4)->taglist->GetValue("creationdate", value));
    EXPECT_STREQ(value, "2015-03-12");

    // A rhythm without notes writes no note lists.
    PropertyList out;
    library.WriteRecord(library.RecordAt(0), &out);
    EXPECT_EQ(std::string(out.Text(), size_t(out.TextLength())).find("startbeat"), std::string::npos);
}

TEST(RhythmDBTest, AddAndReplaceKeepSharedFiles) {
    TempFolder folder;
    folder.Write(RhythmDB::kFactoryFile, std::string("#Rhythm Description\r\n") + kStraight +
                                             "\r\nname=Other; length=256; group2=\"Basic\"; _startbeat=0; "
                                             "_notelength=32; _level=-2; \r\n");
    RhythmDB library(folder.Path().c_str(), RhythmDB::kFactoryFile);
    ASSERT_EQ(library.CountRecords(), 2);

    auto* renamed = new PhraseDefinition();
    renamed->name.SetTo("Renamed");
    renamed->length = 256;
    // On 0 the library takes over the new definition, so the test does not delete it. The group
    // and name say which record is replaced, and the new file is named after the new rhythm.
    ASSERT_EQ(library.ReplaceRhythm(renamed, "Basic", "Straight Eighths"), 0);
    // The shared factory file stays, holding only the other rhythm.
    const std::string factory = TempFolder::Read(folder / RhythmDB::kFactoryFile);
    EXPECT_NE(factory.find("Other"), std::string::npos);
    EXPECT_EQ(factory.find("Straight"), std::string::npos);
    const std::string own = folder / "Basic/Renamed.qvRHYT";
    ASSERT_TRUE(TempFolder::Exists(own));
    EXPECT_NE(TempFolder::Read(own).find("Renamed"), std::string::npos);

    // A one-record file is removed when its record moves.
    auto* again = new PhraseDefinition();
    again->name.SetTo("Again");
    ASSERT_EQ(library.ReplaceRhythm(again, "Basic", "Renamed"), 0);
    EXPECT_FALSE(TempFolder::Exists(own));
    EXPECT_TRUE(TempFolder::Exists(folder / "Basic/Again.qvRHYT"));
    auto* unused = new PhraseDefinition();
    EXPECT_EQ(library.ReplaceRhythm(unused, "Basic", "Nonesuch"), -1);
    // After -1 nothing was taken over, and the definition still belongs to the caller.
    delete unused;

    auto* added = new PhraseDefinition();
    added->name.SetTo("Fresh");
    added->flags = RhythmDB::kRhythmFlag;
    library.AddRhythm(false, added, "/Mine");
    EXPECT_EQ(library.CountRecords(), 3);
    // Read through the caller's pointer: the library keeps this very object and writes the group
    // into it, without the leading slash.
    EXPECT_STREQ(added->group.Text(), "Mine");
    EXPECT_TRUE(TempFolder::Exists(folder / "Mine/Fresh.qvRHYT"));
    auto* replacement = new PhraseDefinition();
    replacement->name.SetTo("Fresh");
    library.AddRhythm(false, replacement, "Mine");
    // Same group and name, so the record is replaced rather than doubled. The three are Other,
    // Again and Fresh.
    EXPECT_EQ(library.CountRecords(), 3);

    CxList found;
    // The result says whether anything matched, 0 for yes and -1 for no; the number found has to
    // be read from the list.
    EXPECT_EQ(CollectDefinitionsByFlags(library, RhythmDB::kRhythmFlag, RhythmDB::kRhythmFlag, 0, 0, found),
              0);
    // Only the factory rhythm still carries the rhythm flag: the replacements came without it.
    EXPECT_EQ(found.CountItems(), 1);
    CxList none;
    EXPECT_EQ(CollectDefinitionsByFlags(library, 0x100, 0x100, 0, 0, none), -1);

    // Files the library wrote read back alike.
    RhythmDB reread(folder.Path().c_str(), RhythmDB::kFactoryFile);
    // The constructor reads only the factory file. The rhythms in files of their own come in
    // through this second step.
    reread.LoadCustomFolder(folder.Path().c_str());
    EXPECT_GE(reread.CountRecords(), 3);
}

} // namespace
