/*
 * Checks the menus that RecordMenu, ChordDB and ScaleDB build from a library's records and group
 * paths. Named fills a library with bare records, and Shape flattens the resulting tree of entries
 * into one line, so a single string comparison covers labels, nesting, order and marks. Messages
 * and record pointers do not appear in that line and are checked separately. The chord test works
 * in a folder on disk and adds the filter by scale.
 */
#include "BaseClasses/Libraries/RecordMenu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BaseClasses/Harmony/Chord.h"
#include "BaseClasses/Harmony/Scale.h"
#include "BaseClasses/Libraries/ChordDB.h"
#include "BaseClasses/Libraries/Database2.h"
#include "BaseClasses/Libraries/ScaleDB.h"
#include "support/TempFolder.h"

namespace {

// A library of plain records: names and groups only.
class Named : public Database2 {
public:
    // A backslash in group separates levels: Modes\Church puts the record in Church below Modes.
    // The group id is set before the record goes into the library.
    void Add(const char* name, const char* group) {
        auto* record = new Record2();
        record->SetName(name);
        record->physical_or_virtual_group_id = FindOrAddGroup(group);
        InsertRecord(record);
    }
};

// The labels of a menu, submenus in brackets.
std::string Shape(const std::vector<RecordMenuEntry>& entries) {
    // Submenus are resolved by recursion. The star is printed for plain items only, so a mark on a
    // submenu would not show in the result.
    std::string text;
    for (const RecordMenuEntry& entry : entries) {
        if (!text.empty())
            text += ", ";
        text += entry.label;
        if (entry.is_submenu)
            text += " [" + Shape(entry.submenu) + "]";
        else if (entry.marked)
            text += "*";
    }
    return text;
}

TEST(RecordMenuTest, ModesGroupsAndMarks) {
    Named library;
    library.Add("Dorian", "Modes");
    library.Add("Phrygian", "Modes\\Church");
    library.Add("Blues", "");
    library.Add("Lydian", "Modes\\Church");
    library.Add("Hirajoshi", "World\\Japan");
    // Mode 1 puts records without a group in front of the groups, mode 2 behind them, and mode 0
    // lists everything flat in library order. Inside a group, submenus come before its own
    // records. Without a name to mark, mode 0 marks the first item.
    EXPECT_EQ(Shape(RecordMenu::Entries(library, 1, "Lydian", true)),
              "Blues, Modes [Church [Phrygian, Lydian*], Dorian], World [Japan [Hirajoshi]]");
    EXPECT_EQ(Shape(RecordMenu::Entries(library, 2, nullptr, false)),
              "Modes [Church [Phrygian, Lydian], Dorian], World [Japan [Hirajoshi]], Blues");
    EXPECT_EQ(Shape(RecordMenu::Entries(library, 0, nullptr, false)),
              "Dorian*, Phrygian, Blues, Lydian, Hirajoshi");
    EXPECT_FALSE(RecordMenu::Entries(library, 0, nullptr, false)[0].has_message);
    EXPECT_TRUE(RecordMenu::Entries(library, 1, nullptr, false)[0].has_message)
        << "mode 1 items always carry one";
    // Lydian sits two submenus down, so FindMarked has to search below the top level.
    EXPECT_EQ(RecordMenu::FindMarked(RecordMenu::Entries(library, 1, "Lydian", true))->label, "Lydian");
    // A group's entries come without a submenu for the group itself. The empty name gives the top
    // groups and leaves out Blues, which has none.
    EXPECT_EQ(Shape(RecordMenu::GroupEntries(library, "Modes", nullptr)),
              "Church [Phrygian, Lydian], Dorian");
    EXPECT_EQ(Shape(RecordMenu::GroupEntries(library, "", nullptr)),
              "Modes [Church [Phrygian, Lydian], Dorian], World [Japan [Hirajoshi]]");

    Named empty;
    const std::vector<RecordMenuEntry> none = RecordMenu::Entries(empty, 0, nullptr, true);
    // An empty library still gives one entry, a marked placeholder without a message.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].label, "<no items found>");
    EXPECT_TRUE(none[0].marked);
    EXPECT_FALSE(none[0].has_message);
}

// The whole library by group, in the library's own order: a group's submenu comes where its first record
// does, and a record without a group keeps its place among them.
TEST(RecordMenuTest, TheRecordMenuListsEveryRecordInLibraryOrderUnderItsGroupLevels) {
    Named library;
    library.Add("Ballad One", "Pop\\Ballads");
    library.Add("Loose", "");
    library.Add("Rock One", "Pop\\Rock");
    library.Add("Dorian", "Modes");
    library.Add("Ballad Two", "Pop\\Ballads");
    library.Add("Pop Itself", "Pop");
    EXPECT_EQ(Shape(RecordMenu::BuildRecordMenu(library)),
              "Pop [Ballads [Ballad One, Ballad Two], Rock [Rock One], Pop Itself], Loose, Modes [Dorian]");
    const std::vector<RecordMenuEntry> menu = RecordMenu::BuildRecordMenu(library);
    EXPECT_TRUE(menu[1].has_message);
    // Pop takes the first place and Loose the second, so the menu index happens to match the
    // record index here.
    EXPECT_EQ(menu[1].record, library.RecordAt(1));
    Named empty;
    // Unlike Entries, this menu has no placeholder for an empty library.
    EXPECT_TRUE(RecordMenu::BuildRecordMenu(empty).empty());
}

TEST(RecordMenuTest, ChordGroupsOfAScaleLeaveOutOrFlagTheChordsOutsideIt) {
    const std::filesystem::path folder = ProcessTempBase() / "vt-chord-menus";
    // Anything left from an earlier run goes first, so the databases start without stored records.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    {
        ChordDB chords(folder.c_str());
        const int16 major[] = {0, 4, 7};
        const int16 minor[] = {0, 3, 7};
        chords.AddRecord(
            new Chord(Chord::ChordFromNotes("Major", 3, major, Chord::kKeyboardChord, Chord::kNoBass, false)),
            "Triads");
        chords.AddRecord(
            new Chord(Chord::ChordFromNotes("Minor", 3, minor, Chord::kKeyboardChord, Chord::kNoBass, false)),
            "Triads");
        const int16 cMajor[] = {0, 2, 4, 5, 7, 9, 11};
        const Scale scale("Major", 7, cMajor);
        // On D, C major holds the minor chord, not the major one.
        EXPECT_EQ(Shape(chords.ScaleGroupMenuEntries("Triads", "Minor", scale, 2, false)), "Minor*");
        // On root 2 the major chord is 2, 6, 9, and 6 is not in the scale; the minor chord 2, 5, 9
        // fits. With true the outsider stays and is flagged with (!), with false it is left out.
        EXPECT_EQ(Shape(chords.ScaleGroupMenuEntries("Triads", nullptr, scale, 2, true)), "Major (!), Minor");
        EXPECT_EQ(Shape(chords.ChordMenuEntries(1, nullptr, true)), "Triads [Major, Minor]");
    }
    {
        ScaleDB scales(folder.c_str());
        EXPECT_EQ(Shape(scales.ScaleMenuEntries(0, nullptr, true)), "<no items found>*");
    }
    // Both databases have left their scopes by now, so neither still uses the folder.
    std::filesystem::remove_all(folder);
}

} // namespace
