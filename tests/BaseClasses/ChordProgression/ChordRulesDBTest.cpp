/*
 * Checks the library of rule sets, which keeps each set in its own .qvCPRL file and installs
 * missing built-in sets when it is created. Tests open it on a temporary folder, change sets
 * through the library or files by hand, and look at the result on disk or in a second library.
 * File times show whether a file was written again, and full texts show how rules turn into lines.
 * Because the built-in sets are installed beside a test's own files, sets are looked up by name
 * and not by position.
 */
#include "BaseClasses/ChordProgression/ChordRulesDB.h"

#include "BaseClasses/ChordProgression/ChordProgressionRule.h"
#include "BaseClasses/Harmony/Scale.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Returns names in an ordered set, without paths, and passes over files with other extensions.
std::set<std::string> RuleFiles(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".qvCPRL")
            names.insert(entry.path().filename().string());
    }
    return names;
}

// Counts in nanoseconds, because a restart can follow within the same second and a rewrite would
// then leave the seconds unchanged. The cast comes before the multiplication so that it is done in
// 64 bits.
int64_t ModifiedNanoseconds(const std::string& path) {
    struct stat info = {};
    ::stat(path.c_str(), &info);
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

// The first library has to be gone before the folder is changed, hence the inner block; its file
// times are kept outside for comparison after the restart.
TEST(ChordRulesDBTest, AnEmptyFolderReceivesTheEightSetsAndARestartRebuildsNone) {
    TempFolder folder;
    std::map<std::string, int64_t> written;
    {
        std::unique_ptr<ChordRulesDB> library(CreateRulesLibrary(folder.Path().c_str()));
        EXPECT_EQ(library->CountRecords(), 8);
        const std::set<std::string> files = RuleFiles(folder.Path());
        EXPECT_EQ(files.size(), 8u);
        EXPECT_TRUE(files.count("Default Major Scale Rules.qvCPRL"));
        EXPECT_TRUE(files.count("Selmoth Harmonic Minor Scale Rules.qvCPRL"));
        for (const std::string& name : files)
            written[name] = ModifiedNanoseconds(folder / name);
        // Records are sorted by set name.
        for (int32 i = 1; i < library->CountRecords(); ++i)
            EXPECT_LT(std::string(library->RuleSetAt(i - 1)->GetName()), library->RuleSetAt(i)->GetName());
    }
    const std::string major = ReadAll(folder / "Default Major Scale Rules.qvCPRL");
    EXPECT_EQ(
        major.rfind(
            "#Chord Progression Rules\r\n#Default Major Scale Rules\r\nthis=\"start\"; next=\"I\",\"I7\","
            "\"IIm\",",
            0),
        0u)
        << major.substr(0, 200);
    // Weights are written as percentages: the start weights 1, 1 and 0.1 become 100, 100 and 10.
    EXPECT_NE(major.find("nextw=100,100,10,"), std::string::npos);

    // A user's change to a shipped set survives; a missing set alone is installed again.
    std::filesystem::remove(folder / "Pop Minor Scale Rules.qvCPRL");
    folder.Write("Default Minor Scale Rules.qvCPRL",
                 "#Chord Progression Rules\r\nthis=\"start\"; next=\"Im\"; "
                 "nextw=100; \r\nthis=\"Im\"; next=\"IVm\"; nextw=50; \r\n");
    // Taken after the edit, since it is the edited file that the restart must leave alone.
    const int64_t minorTime = ModifiedNanoseconds(folder / "Default Minor Scale Rules.qvCPRL");
    std::unique_ptr<ChordRulesDB> again(CreateRulesLibrary(folder.Path().c_str()));
    // Six untouched sets, the edited one and the one installed again make eight.
    EXPECT_EQ(again->CountRecords(), 8);
    for (const auto& [name, time] : written) {
        // The removed file is new and the edited one has its own time, so both are left out here
        // and checked below.
        if (name != "Pop Minor Scale Rules.qvCPRL" && name != "Default Minor Scale Rules.qvCPRL") {
            EXPECT_EQ(ModifiedNanoseconds(folder / name), time) << name;
        }
    }
    EXPECT_EQ(ModifiedNanoseconds(folder / "Default Minor Scale Rules.qvCPRL"), minorTime);
    EXPECT_TRUE(std::filesystem::exists(folder / "Pop Minor Scale Rules.qvCPRL"));
    const ChordProgressionRule* minor = again->RuleSetByName("default minor scale rules");
    ASSERT_NE(minor, nullptr);
    // The edited file has two lines, but its "start" line goes to the start rules, which leaves
    // one rule between chords. The name is found regardless of case.
    EXPECT_EQ(minor->rules.CountItems(), 1);
    EXPECT_FLOAT_EQ(minor->rules.ItemAt(0)->weight, 0.5f);
    // Read sets are prepared for drawing at diversity 0.
    EXPECT_EQ(minor->rules.ItemAt(0)->baseTickets, 10);
}

TEST(ChordRulesDBTest, RuleFilesReadAndWriteLineByLine) {
    TempFolder folder;
    folder.Write("Mine.qvCPRL", "#Chord Progression Rules\r\n#Mine\r\n"
                                "this=\"start\"; next=\"I\",\"VIm\",\"?\"; nextw=100,50,20; \r\n"
                                "this=\"end\"; next=\"V\"; nextw=100; \r\n"
                                "this=\"I\"; next=\"IV\",\"V\"; nextw=50; \r\n"
                                "this=\"VIm\",\"IV\"; next=\"I\"; nextw=99; \r\n"
                                "next=\"II\"; nextw=10; \r\n"
                                "this=\"IVm\"; next=\"?x\"; nextw=10; \r\n");
    {
        std::unique_ptr<ChordRulesDB> library(CreateRulesLibrary(folder.Path().c_str()));
        ChordProgressionRule* mine = library->RuleSetByName("Mine");
        ASSERT_NE(mine, nullptr);
        ASSERT_EQ(mine->start_rules.CountItems(), 3);
        ASSERT_EQ(mine->end_rules.CountItems(), 1);
        EXPECT_STREQ(mine->end_rules.ItemAt(0)->from, "V");
        EXPECT_STREQ(mine->end_rules.ItemAt(0)->to, "");
        ASSERT_EQ(mine->rules.CountItems(), 3);
        // Sorted by degree: I -> IV, IV (after VIm) -> I, IVm -> ?x.
        EXPECT_STREQ(mine->rules.ItemAt(0)->from, "I");
        EXPECT_STREQ(mine->rules.ItemAt(0)->to, "IV");
        EXPECT_FLOAT_EQ(mine->rules.ItemAt(0)->weight, 0.5f);
        // When "this" holds two names, the last is the chord the rule leads from and the one
        // before it is its context.
        EXPECT_STREQ(mine->rules.ItemAt(1)->context1, "VIm");
        EXPECT_STREQ(mine->rules.ItemAt(1)->from, "IV");
        // 0.999 is written as 99, so the percentage is cut off and not rounded up to 100.
        mine->rules.ItemAt(1)->weight = 0.999f;
        library->StoreRuleSet(mine);
    }
    // Rules leading to a name with a question mark are read but not written: "?" is missing from
    // the start line, and the line for IVm is gone.
    EXPECT_EQ(ReadAll(folder / "Mine.qvCPRL"), "#Chord Progression Rules\r\n#Mine\r\n"
                                               "this=\"start\"; next=\"I\",\"VIm\"; nextw=100,50; \r\n"
                                               "this=\"end\"; next=\"V\"; nextw=100; \r\n"
                                               "this=\"I\"; next=\"IV\"; nextw=50; \r\n"
                                               "this=\"VIm\",\"IV\"; next=\"I\"; nextw=99; \r\n");
}

TEST(ChordRulesDBTest, StoringRenamingAndChoosingSets) {
    TempFolder folder;
    std::unique_ptr<ChordRulesDB> library(CreateRulesLibrary(folder.Path().c_str()));
    auto* slashed = new ChordProgressionRule();
    slashed->SetName("A/B");
    library->StoreRuleSet(slashed);
    // A slash cannot be part of a file name, so it becomes ^ there, while the line inside the file
    // keeps "A/B". An empty set leaves three bare line ends.
    EXPECT_TRUE(std::filesystem::exists(folder / "A^B.qvCPRL"));
    EXPECT_EQ(ReadAll(folder / "A^B.qvCPRL"), "#Chord Progression Rules\r\n#A/B\r\n\r\n\r\n\r\n");

    ChordProgressionRule copy;
    EXPECT_EQ(LoadRuleSetByName(library.get(), "DEFAULT MAJOR SCALE RULES", &copy), 0);
    EXPECT_EQ(copy.rules.CountItems(), 54);
    EXPECT_EQ(LoadRuleSetByName(library.get(), "Nope", &copy), -1);
    // The failed load must not touch the copy, which still has the 54 rules of the set loaded
    // before.
    EXPECT_EQ(copy.rules.CountItems(), 54);
    EXPECT_EQ(LoadRuleSetByName(library.get(), nullptr, nullptr), -1);
    // Phrygian has no set of its own here and falls back to the default major rules. The return
    // value is still 0, so the caller cannot tell a fallback from a match.
    const struct {
        const char* scale;
        const char* set;
    } kScales[] = {{"Major", "Default Major Scale Rules"},
                   {"Minor", "Default Minor Scale Rules"},
                   {"Harmonic Minor", "Dravin Harmonic Minor Scale Rules"},
                   {"Phrygian", "Default Major Scale Rules"}};
    for (const auto& c : kScales) {
        const Scale scale(c.scale, 0, nullptr);
        EXPECT_EQ(LoadRuleSetForScale(library.get(), &scale, &copy), 0);
        EXPECT_STREQ(copy.GetName(), c.set);
    }

    copy.SetName("Renamed");
    // The library keeps the object it is given, so it gets a new copy and the local one stays with
    // the test.
    auto* moved = new ChordProgressionRule(copy);
    library->StoreRuleSet(moved);
    // The second argument is the old name; the new one is read from the set itself. With both
    // equal, the set must stay where it is.
    library->RenameRuleSet(moved, "Renamed");
    EXPECT_EQ(library->RuleSetByName("Renamed"), moved);
    // The set gets its new name first, then the library is told the old one so that it can move
    // the record and its file.
    moved->SetName("Moved");
    library->RenameRuleSet(moved, "Renamed");
    EXPECT_EQ(library->RuleSetByName("Renamed"), nullptr);
    EXPECT_EQ(library->RuleSetByName("Moved"), moved);
    EXPECT_TRUE(std::filesystem::exists(folder / "Moved.qvCPRL"));
    library->DeleteRuleSet("Moved");
    // Deleting a name that does not exist has to pass without effect. After the deletion above,
    // the test no longer uses the pointer and looks the set up by name.
    library->DeleteRuleSet("Never There");
    EXPECT_EQ(library->RuleSetByName("Moved"), nullptr);

    std::vector<RuleSetMenuItem> menu;
    // The return value tells whether an entry was marked, so without a chosen name it is false
    // although the menu is filled.
    EXPECT_FALSE(FillRuleSetMenu(library.get(), menu, nullptr));
    ASSERT_EQ(int32(menu.size()), library->CountRecords());
    EXPECT_TRUE(FillRuleSetMenu(library.get(), menu, "Pop Major Scale Rules"));
    int32 marked = 0;
    for (const RuleSetMenuItem& item : menu) {
        if (item.marked) {
            ++marked;
            // The number in the label covers the rules between chords; the set's 12 start rules
            // and 25 end rules are not included.
            EXPECT_EQ(item.label, "Pop Major Scale Rules (167 Rules)");
            EXPECT_EQ(item.rulename, "Pop Major Scale Rules");
        }
    }
    EXPECT_EQ(marked, 1);
}
