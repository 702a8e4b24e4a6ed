/*
 * Drives ShortcutRegistry directly, without a window: key lookup, focus group order, shortcut
 * texts, conflict messages, archives, files and the shared instance. Most tests start from a
 * fixture registry whose dispatcher records the group and action of each command it is asked to
 * run, so a key press is judged by what reaches that record. Entries are addressed by index in the
 * order they were added, which ties the expected values to the fixture's constructor. The last
 * test uses the one registry behind Get() and brackets itself with Reset(), because that instance
 * outlives a single test.
 */
#include "App/Shell/Services/ShortcutRegistry.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32 kLeft = 28;

// The main window's six groups, with 'work' current, and a few entries of the built-in set.
struct Registry : ShortcutRegistry {
    // The order of the calls matters twice. Groups are cycled in the order added, and ShortcutAt()
    // counts entries from 0: 'Xtrk' is 0, 'MovL' 1, 'PLAY' 2, '2New' 3. A new entry put in front
    // of these shifts the indexes used below.
    Registry() {
        AddFocusGroup(FourCC("trak"), "Track Headers");
        AddFocusGroup(FourCC("work"), "Workspace");
        AddFocusGroup(FourCC("time"), "Timeline");
        AddFocusGroup(FourCC("mast"), "Master Track");
        AddFocusGroup(FourCC("edit"), "Phrase Editor");
        AddFocusGroup(FourCC("chrd"), "Chord Selector (all shortcuts must be global)");
        SetFocusGroup(FourCC("work"));
        AddShortcut(FourCC("trak"), FourCC("Xtrk"), false, "Cut Track", 'X', kShortcutCtrl, 0);
        AddShortcut(FourCC("time"), FourCC("MovL"), false, "Move Playback Position Left One Bar", kLeft,
                    kShortcutShift, 0);
        AddShortcut(FourCC("work"), FourCC("PLAY"), true, "Start/Stop Playback", 32, 0, 0);
        AddShortcut(FourCC("work"), FourCC("2New"), false, "New Track", '-', 0, 0);
        AddShortcut(FourCC("work"), FourCC("dele"), false, "Delete", 127, 0, 0);
        // This entry and the next share Ctrl+D on purpose: one belongs to 'mast' only, the other
        // is global from 'trak', so the lookup has to choose between them.
        AddShortcut(FourCC("mast"), FourCC("mdel"), false, "Delete Section", 'D', kShortcutCtrl, 0);
        AddShortcut(FourCC("trak"), FourCC("gdel"), true, "Global Delete", 'D', kShortcutCtrl, 0);
        // The dispatcher captures this, so a copy of a Registry would go on recording into the
        // original; the tests build each one in place.
        SetDispatcher([this](uint32 group, uint32 action) {
            ran.emplace_back(group, action);
            return handled;
        });
    }
    std::vector<std::pair<uint32, uint32>> ran;
    // What the dispatcher answers: true ends the lookup at the first entry run, false lets it go
    // on to a global one.
    bool handled = true;
};

TEST(ShortcutRegistryTest, KeyLookupPrefersTheCurrentGroupAndTreatsBackspaceAsDelete) {
    Registry registry;
    registry.FindByKey(8, 0);                         // Backspace finds the Delete entry
    // 'MovL' belongs to 'time' while 'work' is current, so this press adds nothing and the record
    // keeps just the Delete command.
    registry.FindByKey(kLeft, kShortcutShift | 0x40); // only the low four modifier bits count
    ASSERT_EQ(registry.ran.size(), 1u);
    EXPECT_EQ(registry.ran[0].second, FourCC("dele"));

    // 'MovL' is not global: it runs only while 'time' has the keyboard.
    registry.ran.clear();
    registry.SetFocusGroup(FourCC("time"));
    registry.FindByKey(kLeft, kShortcutShift | 0x40);
    registry.FindByKey(32, 0); // a global 'work' shortcut runs as a 'work' command
    const std::vector<std::pair<uint32, uint32>> expected = {{FourCC("time"), FourCC("MovL")},
                                                             {FourCC("work"), FourCC("PLAY")}};
    EXPECT_EQ(registry.ran, expected);

    // The current group's own entry beats another group's global one; when it is not handled the global
    // one runs as well.
    registry.ran.clear();
    registry.SetFocusGroup(FourCC("mast"));
    registry.FindByKey('D', kShortcutCtrl);
    // From here the dispatcher refuses, so the second press records 'mdel' and then 'gdel'. With
    // the first press that makes three records.
    registry.handled = false;
    registry.FindByKey('D', kShortcutCtrl);
    const std::vector<std::pair<uint32, uint32>> byPriority = {
        {FourCC("mast"), FourCC("mdel")}, {FourCC("mast"), FourCC("mdel")}, {FourCC("trak"), FourCC("gdel")}};
    EXPECT_EQ(registry.ran, byPriority);
}

TEST(ShortcutRegistryTest, NextFocusGroupCyclesAndPassesThePhraseEditorBy) {
    Registry registry;
    // Setting the group that is already current reports no change.
    EXPECT_FALSE(registry.SetFocusGroup(FourCC("work")));
    std::vector<uint32> seen;
    // Five of the six groups take part, so from 'work' the fifth step is back at 'work' and the
    // sixth repeats 'time'.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(registry.SetFocusGroup(kNextFocusGroup));
        seen.push_back(registry.GetFocusGroup());
    }
    const std::vector<uint32> expected = {FourCC("time"), FourCC("mast"), FourCC("chrd"),
                                          FourCC("trak"), FourCC("work"), FourCC("time")};
    EXPECT_EQ(seen, expected);
    // 'edit' is passed over only by the cycling; asked for by its code, it becomes current.
    EXPECT_TRUE(registry.SetFocusGroup(FourCC("edit")));
    EXPECT_EQ(registry.GetFocusGroup(), FourCC("edit"));
    EXPECT_STREQ(registry.GetFocusGroupName(FourCC("none")), "Global");
}

TEST(ShortcutRegistryTest, TextsOfAssignmentsAndConflicts) {
    struct Case {
        uint32 key, modifiers, midi;
        const char* text;
    };
    // A shortcut counts as unassigned only when key and MIDI note are both 0: with note 60 and key
    // 0 the text is "Unknown". Printable keys show their character (86 is V), and a key without a
    // name shows its number in brackets.
    const Case cases[] = {
        {86, kShortcutCtrl | kShortcutShift, 0, "Ctrl+Shift+V"},
        {32, 0, 0, "Space"},
        {0, 0, 0, "<Unassigned>"},
        {0, 0, 60, "Unknown"},
        {0, kShortcutCtrl, 0, "Ctrl+Unknown"},
        {0x100C, kShortcutOption | kShortcutAlt, 0, "Option+Alt+F12"},
        {200, 0, 0, "[200]"},
    };
    Registry registry;
    for (const Case& c : cases) {
        ShortcutEntry entry;
        entry.key = c.key;
        entry.modifiers = c.modifiers;
        entry.midiNote = c.midi;
        EXPECT_EQ(std::string(registry.GetShortcutText(entry).Text()), c.text);
    }
    EXPECT_STREQ(registry.CheckConflict(FourCC("time"), kLeft, kShortcutShift).Text(),
                 "Shortcut already exists in same focus group!");
    EXPECT_STREQ(registry.CheckConflict(FourCC("work"), 32, 0).Text(),
                 "Global shortcut already exists in same focus group!");
    // 'mast' has no entry of its own on Space, so the global one is found and the message names
    // the group that owns it.
    EXPECT_STREQ(registry.CheckConflict(FourCC("mast"), 32, 0).Text(),
                 "Shortcut already exists globally in 'Workspace'!");
    // Backspace is not Delete here, and another group's non-global entry is no conflict.
    EXPECT_STREQ(registry.CheckConflict(FourCC("work"), 8, 0).Text(), "");
    EXPECT_STREQ(registry.CheckConflict(FourCC("work"), 'X', kShortcutCtrl).Text(), "");
}

TEST(ShortcutRegistryTest, ArchivesRoundTripAndOldDefaultsAreAdjusted) {
    Registry registry;
    CxMessage archive;
    registry.ArchiveTo(&archive);
    int32 count = 0;
    // Each shortcut puts one "midi" value in the archive, so the number of values must equal the
    // number of shortcuts.
    archive.GetInfo("midi", nullptr, &count);
    EXPECT_EQ(count, registry.CountShortcuts());

    Registry other;
    other.ShortcutAt(0)->key = 'Q';
    other.UnarchiveFrom(archive);
    EXPECT_EQ(other.ShortcutAt(0)->key, uint32('X'));

    // An old archive: 'M' for '2New'; an index without its "midi" value and an unknown command are
    // skipped.
    CxMessage old;
    // Each pass appends one value to every field, so index i across the fields describes one
    // entry. "midi" is added once, after the loop, which leaves only index 0 ('2New') complete.
    for (uint32 action : {FourCC("2New"), FourCC("Xtrk"), FourCC("none")}) {
        old.AddInt32("focusID", int32(action == FourCC("Xtrk") ? FourCC("trak") : FourCC("work")));
        old.AddInt32("actionID", int32(action));
        old.AddInt32("global", 0);
        old.AddInt32("key", 'M');
        old.AddInt32("modi", 0);
    }
    old.AddInt32("midi", 0);
    other.UnarchiveFrom(old);
    // Index 0 is complete, yet its 'M' is not taken over: '2New' keeps '-'. 'Xtrk' keeps 'X'
    // because index 1 lacks "midi".
    EXPECT_EQ(other.ShortcutAt(3)->key, uint32('-'));
    EXPECT_EQ(other.ShortcutAt(0)->key, uint32('X'));
}

TEST(ShortcutRegistryTest, FilesExportAndImportAndBadFilesChangeNothing) {
    TempFolder folder;
    Registry registry;
    registry.ShortcutAt(2)->key = 'P';
    registry.ShortcutAt(2)->midiNote = 61;
    const std::string path = folder / "MyShortcuts.qvKEYS";
    ASSERT_EQ(registry.ExportToFile(path.c_str()), 0);

    Registry imported;
    EXPECT_EQ(imported.ImportFromFile(path.c_str()), 0);
    EXPECT_EQ(imported.ShortcutAt(2)->key, uint32('P'));
    EXPECT_EQ(imported.ShortcutAt(2)->midiNote, 61u);

    // One byte above the limit, the smallest size that must be refused.
    const std::string tooLarge(size_t(ShortcutRegistry::kMaxFileSize) + 1, 'x');
    const std::string bad[] = {folder / "missing.qvKEYS", folder.Write("garbage.qvKEYS", "XMSG not really"),
                               folder.Write("large.qvKEYS", tooLarge)};
    for (const std::string& file : bad) {
        // A new registry for each file, so that a change made by one bad import cannot hide behind
        // another; 32 is the fixture's key for entry 2.
        Registry untouched;
        EXPECT_EQ(untouched.ImportFromFile(file.c_str()), -1) << file;
        EXPECT_EQ(untouched.ShortcutAt(2)->key, 32u);
    }
}

TEST(ShortcutRegistryTest, GetCreatesOneRegistryAndResetEndsIt) {
    // An earlier test in the same process may have left a shared registry behind.
    ShortcutRegistry::Reset();
    ShortcutRegistry& first = ShortcutRegistry::Get();
    first.AddFocusGroup(FourCC("work"), "Workspace");
    EXPECT_EQ(&ShortcutRegistry::Get(), &first);
    ShortcutRegistry::Reset();
    // The new instance is recognised by being empty, not by its address, which could be the same
    // again. The reference first must not be used after the Reset above.
    EXPECT_EQ(ShortcutRegistry::Get().CountFocusGroups(), 0);
    EXPECT_EQ(ShortcutRegistry::Get().GetFocusGroup(), 0u);
    ShortcutRegistry::Reset();
}

} // namespace
