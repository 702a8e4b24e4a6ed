/*
 * Runs the progression database against a temporary folder of .qvCHPR text files, one file for
 * each group. Tests either write such a file by hand and check the records read from it, or add
 * progressions, end the database and open a second one on the same folder. That second database
 * knows nothing but the files, so whatever it finds has survived the disk. Lookups return 0 when
 * found and -1 otherwise, and copy the progression into the target if one is given. Progressions
 * passed to AddRecord and StoreProgression are created with new and not deleted by the tests.
 */
#include "BaseClasses/ChordProgression/ChordProgressionDB.h"

#include "BaseClasses/ChordProgression/ChordProgression.h"
#include "BaseClasses/Libraries/MemoryHarmonyLibraries.h"
#include "BaseClasses/Libraries/TagSet.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

namespace {

class ChordProgressionDBTest : public ::testing::Test {
protected:
    // Turns a refused column into "(none)", so that the table of expected texts can also hold keys
    // the database does not know.
    std::string Column(ChordProgressionDB& library, int32 index, const char* key) {
        char text[256] = {};
        if (!library.ColumnValue(library.RecordAt(index), key, text, int32(sizeof(text))))
            return "(none)";
        return text;
    }

    // Both members outlive the databases, which are locals of the test bodies, so a database can
    // still use the folder and the harmony libraries while it is destroyed.
    StandardHarmonyLibraries libraries;
    TempFolder folder;
};

// Binary mode keeps the \r\n line ends, which the expected texts spell out. A file that cannot be
// opened gives an empty string, so the comparison fails instead of the helper.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

// Eight lines follow the header and seven become records: the line without a name is left out,
// while the one without chords stays as an empty progression. Records keep the order of the file,
// which the column table relies on.
TEST_F(ChordProgressionDBTest, LinesGiveProgressionsWithLengthsCarriedForward) {
    folder.Write("Mine.qvCHPR", "#Chord Progression Database\r\n"
                                "name=\"Pop\"; chords=\"I - V - VIm - IV\"; lengths=100; \r\n"
                                "name=\"Timed\"; chords=\"C\",\"F\",\"G\",\"C\"; lengths=1024,512; \r\n"
                                "name=\"*\"; chords=\"I\",\"V7\"; \r\n"
                                "name=\"Blues\"; chords=\"C\",\"F\",\"G\"; lengths=80,80,80; \r\n"
                                "name=\"Minor\"; chords=\"Im\",\"IVm\",\"V\"; \r\n"
                                "name=\"Odd\"; chords=\"nothing\"; lengths=300; \r\n"
                                "chords=\"I\"; \r\n"
                                "name=\"Empty\"; \r\n");
    ChordProgressionDB library(folder.Path().c_str());
    ASSERT_EQ(library.CountRecords(), 7);

    ChordProgression target;
    // The single length of 100 on this line is read as no length, so the four chords have 0.
    ASSERT_EQ(library.FindProgression("Pop", "", &target), 0);
    ASSERT_EQ(target.CountChords(), 4);
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(target.ChordAt(i)->length, 0);
    ASSERT_EQ(library.FindProgression("timed", "", &target), 0);
    // Two lengths serve four chords: after 1024 and 512 the last one given is repeated. The total
    // is 1024 + 3 * 512 = 2560 ticks, or 10 beats of 256, as the table expects for record 1.
    const int32 kLengths[] = {1024, 512, 512, 512};
    for (int32 i = 0; i < 4; ++i)
        EXPECT_EQ(target.ChordAt(i)->length, kLengths[i]);
    // The line named "*" is found under its chord texts joined by spaces. A null target makes the
    // call a plain test for existence.
    EXPECT_EQ(library.FindProgression("I V7", "", nullptr), 0);
    EXPECT_EQ(library.FindProgression("Nope", "", &target), -1);
    // The failed lookup just before must leave the target as the earlier one filled it.
    EXPECT_STREQ(target.GetName(), "Timed");

    // Here progkind is 1 for major numerals, 2 for minor ones, 4 for letter names and 0 without
    // chords. A progression without lengths shows its bare name in namewithlength.
    const struct {
        int32 index;
        const char* key;
        const char* text;
    } kColumns[] = {
        {0, "progkind", "1"},
        {0, "chordcount", "4"},
        {0, "namewithlength", "Pop"},
        {1, "progkind", "4"},
        {1, "length", "2560"},
        {1, "namewithlength", "Timed (10 beats)"},
        {3, "complexity", "1309665"},
        {3, "namewithlength", "Blues (1 beat)"},
        {4, "progkind", "2"},
        {5, "namewithlength", "Odd (1 beats)"},
        {6, "progkind", "0"},
        {6, "unknown", "(none)"},
        {0, "chordlist", "I - V - VIm - IV"},
    };
    for (const auto& c : kColumns)
        EXPECT_EQ(Column(library, c.index, c.key), c.text) << c.index << " " << c.key;
    // A text naming no chord becomes C.
    ASSERT_EQ(library.FindProgression("Odd", "", &target), 0);
    EXPECT_EQ(target.ChordAt(0)->base, 0);
    EXPECT_EQ(target.ChordAt(0)->notecount, 3);
}

// The inner block ends the first database before the file is read, so the test holds whether a
// record is written when it is added or when the database goes.
TEST_F(ChordProgressionDBTest, AddedProgressionsAreWrittenAndReadBack) {
    {
        ChordProgressionDB library(folder.Path().c_str());
        auto* progression = new ChordProgression();
        progression->SetName("Four Bars");
        for (const char* text : {"I", "VIm", "IV", "V7"}) {
            Chord chord = Chord::ChordFromText(text);
            chord.length = 1024;
            progression->AddChord(chord);
        }
        // The same lookup before and after AddRecord shows that the record is available at once,
        // without opening the folder again.
        EXPECT_EQ(library.FindProgression("Four Bars", "Pop", nullptr), -1);
        library.AddRecord(progression, "Pop");
        EXPECT_EQ(library.FindProgression("Four Bars", "Pop", nullptr), 0);
        auto* untimed = new ChordProgression();
        untimed->SetName("Plain");
        Chord chord = Chord::ChordFromText("C");
        untimed->AddChord(chord);
        chord = Chord::ChordFromText("Dm7[1ST INV]");
        // The second chord has a length but the first has none. The first decides, so the written
        // line carries no lengths at all and this 512 is not stored.
        chord.length = 512;
        untimed->AddChord(chord);
        library.AddRecord(untimed, "Pop");
    }
    const std::string text = ReadAll(folder / "Pop.qvCHPR");
    // A search from the end that may start no later than 0 can match only at the beginning, which
    // makes this a prefix test.
    EXPECT_EQ(
        text.rfind("#Chord Progression Database\r\n#format: name=<name>; chords=<list of chords with short "
                   "names>;\r\n",
                   0),
        0u);
    // Equal lengths are written out for every chord, although the reader would carry a single one
    // forward.
    EXPECT_NE(
        text.find("name=\"Four Bars\"; chords=\"I\",\"VIm\",\"IV\",\"V7\"; lengths=1024,1024,1024,1024; "),
        std::string::npos)
        << text;
    // A voicing follows its symbol in brackets; lengths are left out when the first chord has none.
    Chord voiced = Chord::ChordFromText("Dm7[1ST INV]");
    // The voicing text may go on after "1ST INV", so the expected line is built from a freshly
    // parsed chord and not spelled out here.
    const std::string voicing = voiced.VoicingText().Text();
    ASSERT_EQ(voicing.rfind("1ST INV", 0), 0u);
    const std::string plain = "name=\"Plain\"; chords=\"C\",\"Dm7[" + voicing + "]\"; ";
    EXPECT_NE(text.find(plain), std::string::npos) << text;
    // The expected text ends after the separator, where a lengths entry would begin, so finding it
    // joined to "lengths" would mean that lengths had been written.
    EXPECT_EQ(text.find(plain + "lengths"), std::string::npos) << text;

    ChordProgressionDB again(folder.Path().c_str());
    ASSERT_EQ(again.CountRecords(), 2) << text;
    EXPECT_STREQ(again.GroupOfRecord(again.RecordAt(0)), "Pop") << text;
    ChordProgression target;
    ASSERT_EQ(again.FindProgression("Four Bars", "Pop", &target), 0);
    ASSERT_EQ(target.CountChords(), 4);
    EXPECT_EQ(target.ChordAt(3)->length, 1024);
    EXPECT_STREQ(target.ChordAt(3)->name, "7th");
    ASSERT_EQ(again.FindProgression("Plain", "Pop", &target), 0);
    ASSERT_EQ(target.CountChords(), 2);
    EXPECT_STREQ(target.ChordAt(1)->name, "Minor 7th");
    EXPECT_EQ(std::string(target.ChordAt(1)->VoicingText().Text()), voicing);
}

// What a progression carries besides its chords comes back on every start: a name ending in a backslash
// does not swallow the line, the tags behind the chord list stay, and a group's file holding one
// progression keeps it in the group.
TEST_F(ChordProgressionDBTest, AProgressionKeepsItsNameTagsAndGroupAcrossStarts) {
    {
        ChordProgressionDB library(folder.Path().c_str());
        auto* progression = new ChordProgression();
        // The semicolon also separates entries in the file, so it has to survive inside the
        // quotes. The closing backslash comes back as a slash, which is why the later lookup asks
        // for "Slow; Blue/".
        progression->SetName("Slow; Blue\\");
        for (const char* text : {"I", "IV", "V"}) {
            Chord chord = Chord::ChordFromText(text);
            chord.length = 512;
            progression->AddChord(chord);
        }
        library.AddRecord(progression, "Jazz");
        Record2* record = library.RecordAt(0);
        ASSERT_NE(record->taglist, nullptr);
        record->taglist->Set("@mood", "calm");
        // The tag is set directly on the record, so the record is marked as changed by hand for
        // SaveModified to write it.
        record->is_dirty = 1;
        ASSERT_EQ(library.SaveModified(), 0);
    }
    const std::string first = ReadAll(folder / "Jazz.qvCHPR");
    // The second round reads what the first one wrote, so a loss that appears only after a rewrite
    // is caught as well.
    for (int32 start = 0; start < 2; ++start) {
        ChordProgressionDB library(folder.Path().c_str());
        ASSERT_EQ(library.CountRecords(), 1) << first;
        Record2* record = library.RecordAt(0);
        EXPECT_STREQ(library.GroupOfRecord(record), "Jazz") << first;
        ChordProgression target;
        ASSERT_EQ(library.FindProgression("Slow; Blue/", "Jazz", &target), 0) << first;
        ASSERT_EQ(target.CountChords(), 3);
        EXPECT_EQ(target.ChordAt(2)->length, 512);
        ASSERT_NE(record->taglist, nullptr);
        CxString value;
        EXPECT_TRUE(record->taglist->GetValue("@mood", value)) << first;
        EXPECT_STREQ(value.Text(), "calm");
        // The test never sets this tag; the database adds it to the record, and it has to come
        // back with the others.
        EXPECT_TRUE(record->taglist->Has("creationdate")) << first;
        // Forces a rewrite of a record nothing has changed. The file must come out byte for byte
        // the same, so neither the order of tags nor the creation date may move.
        record->is_dirty = 1;
        ASSERT_EQ(library.SaveModified(), 0);
        EXPECT_EQ(ReadAll(folder / "Jazz.qvCHPR"), first);
    }
}

TEST_F(ChordProgressionDBTest, AGroupNameBeginningWithABackslashIsTheSameGroupAfterAStart) {
    // The store drops the leading backslash; the group tag written with the record keeps it, and the next
    // start read the tag as a group of its own, where no lookup of either spelling found the record.
    auto turn = [](const char* text) {
        auto* progression = new ChordProgression();
        progression->SetName("Turn");
        Chord chord = Chord::ChordFromText(text);
        progression->AddChord(chord);
        return progression;
    };
    {
        ChordProgressionDB library(folder.Path().c_str());
        // Storing under "\\Jazz" must give the group "Jazz" both now and after the next start,
        // where either spelling has to find the record.
        library.StoreProgression(turn("I"), "\\Jazz");
        ASSERT_EQ(library.CountRecords(), 1);
        EXPECT_STREQ(library.GroupOfRecord(library.RecordAt(0)), "Jazz");
    }
    ChordProgressionDB again(folder.Path().c_str());
    ASSERT_EQ(again.CountRecords(), 1);
    EXPECT_STREQ(again.GroupOfRecord(again.RecordAt(0)), "Jazz");
    for (const char* group : {"Jazz", "\\Jazz"})
        EXPECT_EQ(again.FindProgression("Turn", group, nullptr), 0) << group;
    // Storing it again replaces it rather than adding a second one.
    again.StoreProgression(turn("V"), "\\Jazz");
    EXPECT_EQ(again.CountRecords(), 1);
}

// Storing under a name the group has replaces that record, on disk too, and leaves the group's others.
TEST_F(ChordProgressionDBTest, StoringUnderAnExistingNameReplacesTheRecord) {
    // The result is a new object for the database to take, so every call to StoreProgression gets
    // its own.
    auto make = [](const char* name, std::initializer_list<const char*> chords) {
        auto* progression = new ChordProgression();
        progression->SetName(name);
        for (const char* text : chords) {
            Chord chord = Chord::ChordFromText(text);
            progression->AddChord(chord);
        }
        return progression;
    };
    {
        ChordProgressionDB library(folder.Path().c_str());
        library.StoreProgression(make("Test", {"C", "F"}), "Mine");
        library.StoreProgression(make("Other", {"Am"}), "Mine");
        // The second "Test" differs in chord count and first chord (G, C, D after C, F), so the
        // later checks for three chords and base 7 tell the new record from the old one.
        library.StoreProgression(make("Test", {"G", "C", "D"}), "Mine");
        EXPECT_EQ(library.CountRecords(), 2);
        // The same name in another group is another record.
        library.StoreProgression(make("Test", {"E"}), "Yours");
        EXPECT_EQ(library.CountRecords(), 3);
    }
    ChordProgressionDB again(folder.Path().c_str());
    // Two records come from the file of "Mine" and one from that of "Yours"; a replaced record
    // left in the file would make it four.
    EXPECT_EQ(again.CountRecords(), 3) << ReadAll(folder / "Mine.qvCHPR");
    ChordProgression target;
    ASSERT_EQ(again.FindProgression("Test", "Mine", &target), 0);
    ASSERT_EQ(target.CountChords(), 3);
    EXPECT_EQ(target.ChordAt(0)->base, 7);
    EXPECT_EQ(again.FindProgression("Other", "Mine", nullptr), 0);
    ASSERT_EQ(again.FindProgression("Test", "Yours", &target), 0);
    EXPECT_EQ(target.CountChords(), 1);
}
