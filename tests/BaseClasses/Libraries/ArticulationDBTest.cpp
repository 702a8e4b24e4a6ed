/*
 * Checks the articulation library from definition files on disk to lookups, menus and saving. The
 * fixture writes two small files into a folder of its own; constructing an ArticulationDB on that
 * folder reads them, and the tests then query by name hash or mark records dirty and call
 * SaveModified. The current controller set carries over from one file to the next, so the order A
 * before B matters to the results. Saved files are compared byte for byte, CR LF included.
 */
#include "BaseClasses/Libraries/ArticulationDB.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR LF pairs as they are, which the exact comparisons need on platforms that
// translate line ends. A file that cannot be opened reads as an empty string.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ArticulationDBTest : public ::testing::Test {
protected:
    ArticulationDBTest() {
        // The test name in the path keeps tests of this fixture from sharing files.
        folder = ProcessTempBase() / (std::string("vt-articulations-") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left, since any extra definition file
        // could change the counts.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before a library opens it. Several values are odd on purpose: a controller
        // number and a velocity of 200, and a ctrl without ctrlval.
        std::ofstream(folder / "A.qvCTRL")
            << "# Controller and articulation definitions\r\n"
            << "controllerset=\"Strings\"; \r\n"
            << "controller={name=\"Dynamics\"; num=1; default=64; },{name=\"Bend\"; status=224; numbytes=2; "
               "default=8192; },{name=\"Odd\"; num=200; status=208; }; \r\n"
            << "group=\"Bows\"; articulation=\"Legato\"; keyswitch=C3; \r\n"
            << "group=\"Bows\"; articulation=\"Spiccato\"; keyswitch=48; keyvelocity=200; \r\n"
            << "group=\"Plucks\"; articulation=\"Pizzicato\"; ctrl=32; ctrlval=5; \r\n"
            << "group=\"Plucks\"; articulation=\"Half\"; ctrl=33; \r\n";
        // The articulation comes before any controllerset line here, so it can only belong to the
        // set still current from A.
        std::ofstream(folder / "B.qvCTRL")
            << "group=\"Bows\"; articulation=\"Carried over\"; keyswitch=D#2; \r\n"
            << "controllerset=\"General MIDI\"; \r\n"
            << "controller={name=\"Volume\"; num=7; default=100; }; \r\n";
    }
    ~ArticulationDBTest() override { fs::remove_all(folder); }

    fs::path folder;
};

TEST_F(ArticulationDBTest, SetsControllersAndSwitchesAreRead) {
    ArticulationDB library(folder.c_str());
    // Only articulations count as records: four from A and one from B. Controllers are reached
    // through their sets.
    ASSERT_EQ(library.CountRecords(), 5);
    ASSERT_EQ(library.controller_sets.CountItems(), 2);
    const uint32 strings = NameHash("Strings");
    EXPECT_EQ(library.FindGeneralMidiSet(), NameHash("General MIDI"));

    CxString name;
    int32 number = 0, value = 0, status = 0, bytes = 0;
    // The index counts within one set. The result is 1 when found and 0 past the end, and outputs
    // the caller does not need may be null.
    ASSERT_EQ(library.GetController(1, strings, &name, &number, &value, &status, &bytes), 1);
    EXPECT_STREQ(name.Text(), "Bend");
    // Bend has no num, which reads as 255.
    EXPECT_EQ(number, 255);
    EXPECT_EQ(status, 224);
    EXPECT_EQ(bytes, 2);
    EXPECT_EQ(value, 8192);
    ASSERT_EQ(library.GetController(2, strings, &name, &number, nullptr, &status, nullptr), 1);
    EXPECT_EQ(number, 255) << "a number outside 0..127 falls back to the status";
    EXPECT_EQ(status, 208);
    EXPECT_EQ(library.GetController(3, strings, &name, nullptr, nullptr, nullptr, nullptr), 0);
    // Number and status must both match. Dynamics names no status and is found under 176, the MIDI
    // control change status for the first channel; 177 finds nothing.
    EXPECT_EQ(library.FindControllerName(strings, 1, 176, &name), 1);
    EXPECT_STREQ(name.Text(), "Dynamics");
    EXPECT_EQ(library.FindControllerName(strings, 1, 177, &name), 0);
    EXPECT_EQ(library.FindControllerName(NameHash("General MIDI"), 7, 176, &name), 1);

    const uint32 bows = NameHash("Bows");
    uint32 legato = 0, spiccato = 0, nameHash = 0;
    ASSERT_EQ(library.GetArticulation(0, strings, bows, &name, &nameHash, &legato), 1);
    EXPECT_EQ(nameHash, NameHash("Legato"));
    ASSERT_EQ(library.GetArticulation(1, strings, bows, &name, nullptr, &spiccato), 1);
    EXPECT_EQ(legato >> 24, 48u) << "C3 is note 48";
    EXPECT_EQ(spiccato >> 24, 48u);
    EXPECT_EQ((spiccato >> 16) & 0xFF, 100u) << "a velocity of 200 reads as 100";
    EXPECT_EQ(legato & 0xFFFF, 0xFFFFu);
    uint32 pizzicato = 0, half = 0;
    ASSERT_EQ(library.GetArticulation(0, strings, NameHash("Plucks"), nullptr, nullptr, &pizzicato), 1);
    ASSERT_EQ(library.GetArticulation(1, strings, NameHash("Plucks"), nullptr, nullptr, &half), 1);
    // From the top byte down: key, velocity, controller, value. 0xFF means no key, 0x64 is the
    // velocity 100 used when none is given, 0x20 is controller 32 and 0x05 its value. Legato, with
    // a key but no controller, ends in 0xFFFF instead.
    EXPECT_EQ(pizzicato, 0xFF642005u);
    EXPECT_EQ((half >> 8) & 0xFF, 255u) << "ctrl without ctrlval sets no controller";
    // The second file's first line belongs to the set the first file named last.
    EXPECT_STREQ(library.FindArticulationName(strings, bows, NameHash("Carried over")), "Carried over");

    CxString setName;
    uint32 setHash = 0;
    // Groups are listed per run of neighbouring records, not per distinct name, so callers must
    // expect the same hash more than once.
    ASSERT_EQ(library.GetArticulationSet(1, strings, &setName, &setHash), 1);
    EXPECT_STREQ(setName.Text(), "Plucks");
    EXPECT_EQ(library.GetArticulationSet(2, strings, &setName, &setHash), 1) << "Bows again after Plucks";
    EXPECT_EQ(library.GetArticulationSet(3, strings, &setName, &setHash), 0);
}

TEST_F(ArticulationDBTest, FilesAreWrittenBackWithTheirSetsAndControllers) {
    {
        ArticulationDB library(folder.c_str());
        // Every record is marked so that both files count as modified.
        for (int32 i = 0; i < library.CountRecords(); ++i)
            library.RecordAt(i)->is_dirty = 1;
        ASSERT_EQ(library.SaveModified(), 0);
    }
    // Saving writes what was understood, not the original text. Key 48 becomes "C3", the velocity
    // of 200 becomes 100, Odd loses its number but gains explicit numbytes and default, and Half
    // loses the ctrl that had no value.
    EXPECT_EQ(ReadText(folder / "A.qvCTRL"),
              "# Controller and articulation definitions\r\n"
              "controllerset=\"Strings\"; \r\n"
              "controller={name=\"Dynamics\"; num=1; default=64; },{name=\"Bend\"; status=224; numbytes=2; "
              "default=8192; },{name=\"Odd\"; status=208; numbytes=1; default=0; }; \r\n"
              "group=\"Bows\"; articulation=\"Legato\"; keyswitch=\"C3\"; keyvelocity=100; \r\n"
              "group=\"Bows\"; articulation=\"Spiccato\"; keyswitch=\"C3\"; keyvelocity=100; \r\n"
              "group=\"Plucks\"; articulation=\"Pizzicato\"; ctrl=32; ctrlval=5; \r\n"
              "group=\"Plucks\"; articulation=\"Half\"; \r\n");
    // A second library reads the result, showing that the rewritten form keeps the record count
    // and the packed value.
    ArticulationDB again(folder.c_str());
    EXPECT_EQ(again.CountRecords(), 5);
    uint32 packed = 0;
    ASSERT_EQ(again.GetArticulation(0, NameHash("Strings"), NameHash("Plucks"), nullptr, nullptr, &packed),
              1);
    EXPECT_EQ(packed, 0xFF642005u);
}

TEST_F(ArticulationDBTest, AnArticulationOfAnUnknownSetIsWrittenUnderUnknown) {
    // With A and B gone, no controllerset line comes before the articulation, so it has no set to
    // join.
    fs::remove(folder / "A.qvCTRL");
    fs::remove(folder / "B.qvCTRL");
    std::ofstream(folder / "C.qvCTRL") << "group=\"Bows\"; articulation=\"Loose\"; \r\n"
                                       << "group=\"Bows\"; \r\n"
                                       << "group=\"Bows\"; articulation=\"Lost\"; \r\n";
    {
        ArticulationDB library(folder.c_str());
        ASSERT_EQ(library.CountRecords(), 1) << "a line without articulation ends the file";
        library.RecordAt(0)->is_dirty = 1;
        ASSERT_EQ(library.SaveModified(), 0);
    }
    // The file is rewritten from the records alone: Lost came after the line that ended reading,
    // so it is missing from the saved text.
    EXPECT_EQ(ReadText(folder / "C.qvCTRL"), "# Controller and articulation definitions\r\n"
                                             "controllerset=\"<unknown>\"; \r\n"
                                             "group=\"Bows\"; articulation=\"Loose\"; \r\n");
}

TEST_F(ArticulationDBTest, MenusListWhatCanBeChosen) {
    ArticulationDB library(folder.c_str());
    const uint32 strings = NameHash("Strings");
    const std::vector<ArticulationMenuEntry> sets = library.ControllerSetMenuEntries(strings);
    // The first entry is always "None", followed by the two sets.
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0].label, "None");
    EXPECT_FALSE(sets[0].marked);
    EXPECT_TRUE(sets[1].marked);
    EXPECT_EQ(sets[2].controller_set, NameHash("General MIDI"));
    EXPECT_TRUE(library.ControllerSetMenuEntries(12345)[0].marked) << "nothing marked marks the first";

    const std::vector<ArticulationMenuEntry> groups =
        library.ArticulationSetMenuEntries(strings, NameHash("Plucks"));
    // "Bows" appears twice, once for each run, after the leading entry.
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[1].label, "Bows");
    EXPECT_TRUE(groups[2].marked);
    const std::vector<ArticulationMenuEntry> none =
        library.ArticulationSetMenuEntries(NameHash("General MIDI"), 0);
    // A set without articulations gives one disabled entry, with no leading choice before it.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].label, "N/A");
    EXPECT_FALSE(none[0].enabled);

    const std::vector<ArticulationMenuEntry> bows =
        library.ArticulationMenuEntries(strings, NameHash("Bows"), NameHash("Spiccato"));
    ASSERT_EQ(bows.size(), 4u);
    // The leading entry carries -1, all bits set, so its key byte is 255 like that of an
    // articulation without a key.
    EXPECT_EQ(bows[0].articulation, -1);
    EXPECT_TRUE(bows[2].marked);
    EXPECT_EQ(bows[2].artihash, NameHash("Spiccato"));
    EXPECT_EQ(uint32(bows[1].articulation) >> 24, 48u);
    EXPECT_EQ(library.ArticulationMenuEntries(strings, NameHash("Nothing"), 0)[0].label, "N/A");

    // A null folder gives a library without sets. The menu keeps "None" and adds a notice that
    // carries no message.
    ArticulationDB empty(nullptr);
    const std::vector<ArticulationMenuEntry> noSets = empty.ControllerSetMenuEntries(0);
    ASSERT_EQ(noSets.size(), 2u);
    EXPECT_EQ(noSets[1].label, "None found");
    EXPECT_FALSE(noSets[1].has_message);
}

TEST(KeySwitchNoteTest, NamesAndNumbers) {
    // The number is (octave + 1) * 12 plus the pitch class: C3 gives 4 * 12 = 48, D#2 gives 36 + 3
    // = 39 and C-1 gives 0. Plain digits are taken as the number itself. An unknown letter or a
    // missing octave gives -1.
    EXPECT_EQ(ParseKeySwitchNote("C3"), 48);
    EXPECT_EQ(ParseKeySwitchNote("c3"), 48);
    EXPECT_EQ(ParseKeySwitchNote("D#2"), 39);
    EXPECT_EQ(ParseKeySwitchNote("Eb2"), 39);
    EXPECT_EQ(ParseKeySwitchNote("C-1"), 0);
    EXPECT_EQ(ParseKeySwitchNote("48"), 48);
    EXPECT_EQ(ParseKeySwitchNote("H3"), -1);
    EXPECT_EQ(ParseKeySwitchNote("C"), -1);
    // Formatting always spells with sharps, so Eb2 comes back as D#2; the number survives the
    // round trip, the spelling may not.
    EXPECT_EQ(FormatKeySwitchNote(39), "D#2");
    for (int32 note = 0; note < 128; ++note)
        EXPECT_EQ(ParseKeySwitchNote(FormatKeySwitchNote(note).c_str()), note);
}

} // namespace
