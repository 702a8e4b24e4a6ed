// The shortcuts registered at start-up and the stored assignments laid over them.
#include "App/Shell/Services/DefaultShortcuts.h"
#include "App/Shell/Commands/KeyboardCommands.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Returns the first entry matching both codes, or nullptr. The array references accept only
// literals of four characters plus the terminator, so a code of the wrong length does not compile.
// The entry stays the registry's own.
const ShortcutEntry* Entry(const ShortcutRegistry& registry, const char (&group)[5],
                           const char (&action)[5]) {
    for (int32 i = 0; i < registry.CountShortcuts(); ++i)
        if (registry.ShortcutAt(i)->focusGroup == FourCC(group) &&
            registry.ShortcutAt(i)->action == FourCC(action))
            return registry.ShortcutAt(i);
    return nullptr;
}

// Adds one value to each of six parallel lists; the values at the same index form one assignment,
// so leaving one out would shift the later ones. The note 61 differs from the defaults' 0, which
// shows that an entry was overlaid.
void Store(CxMessage& archive, uint32 group, uint32 action, int32 key, int32 modifiers) {
    archive.AddInt32("focusID", int32(group));
    archive.AddInt32("actionID", int32(action));
    archive.AddInt32("global", 1);
    archive.AddInt32("key", key);
    archive.AddInt32("modi", modifiers);
    archive.AddInt32("midi", 61);
}

} // namespace

// Registering twice must leave one set. A new default changes the number of its group, and the
// global or keyless number where it applies.
TEST(DefaultShortcuts, TheTablesInOrderOnce) {
    ShortcutRegistry registry;
    KeyboardCommands::RegisterDefaultShortcuts(registry);
    KeyboardCommands::RegisterDefaultShortcuts(registry);
    ASSERT_EQ(registry.CountShortcuts(), KeyboardCommands::kDefaultShortcutCount);
    std::map<uint32, int32> perGroup;
    int32 global = 0, keyless = 0;
    for (int32 i = 0; i < registry.CountShortcuts(); ++i) {
        const ShortcutEntry& entry = *registry.ShortcutAt(i);
        ++perGroup[entry.focusGroup];
        // Summing the flag counts the global entries as long as it is 0 or 1.
        global += entry.global;
        keyless += entry.key == 0 ? 1 : 0;
        EXPECT_EQ(entry.midiNote, 0u);
    }
    EXPECT_EQ(perGroup[FourCC("trak")], 40);
    EXPECT_EQ(perGroup[FourCC("time")], 21);
    EXPECT_EQ(perGroup[FourCC("mast")], 18);
    EXPECT_EQ(perGroup[FourCC("work")], 67);
    EXPECT_EQ(perGroup[FourCC("chrd")], 3);
    EXPECT_EQ(perGroup[FourCC("edit")], 18);
    EXPECT_EQ(global, 48);
    EXPECT_EQ(keyless, 34);
    // The first and last entries pin the order of the tables.
    EXPECT_EQ(registry.ShortcutAt(0)->action, FourCC("Xtrk"));
    EXPECT_EQ(std::string(registry.ShortcutAt(0)->name.Text()), "Cut Track");
    EXPECT_EQ(registry.ShortcutAt(KeyboardCommands::kDefaultShortcutCount - 1)->action, FourCC("PElo"));
    const ShortcutEntry* fill = Entry(registry, "trak", "Fill");
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->key, uint32('H'));
    EXPECT_EQ(fill->global, 1);
}

TEST(DefaultShortcuts, StoredAssignmentsLieOverTheDefaultsWithOldKeysTakenOn) {
    ShortcutRegistry registry;
    KeyboardCommands::RegisterDefaultShortcuts(registry);
    CxMessage stored;
    Store(stored, FourCC("trak"), FourCC("Xtrk"), 'K', 1);
    Store(stored, FourCC("work"), FourCC("2New"), 'M', 0);
    Store(stored, FourCC("trak"), FourCC("FLME"), 'F', 0);
    // No default has this action, so the assignment is dropped and the count stays the same.
    Store(stored, FourCC("trak"), FourCC("gone"), 'G', 0);
    // An index missing its key is skipped, the ones after it still apply.
    stored.AddInt32("focusID", int32(FourCC("trak")));
    // At index 4 there is now a group and an action but no key, as the key list ends at index 3;
    // Cut's neighbour therefore keeps its default C.
    stored.AddInt32("actionID", int32(FourCC("Ctrk")));
    RestoreShortcuts(registry, stored);
    EXPECT_EQ(registry.CountShortcuts(), KeyboardCommands::kDefaultShortcutCount);
    const ShortcutEntry* cut = Entry(registry, "trak", "Xtrk");
    EXPECT_EQ(cut->key, uint32('K'));
    EXPECT_EQ(cut->modifiers, 1u);
    EXPECT_EQ(cut->midiNote, 61u);
    EXPECT_EQ(cut->global, 1);
    // The old keys are translated on the way in: a stored M becomes the minus key here, and a
    // stored F becomes M below.
    EXPECT_EQ(Entry(registry, "work", "2New")->key, uint32('-'));
    EXPECT_EQ(Entry(registry, "trak", "FLME")->key, uint32('M'));
    EXPECT_EQ(Entry(registry, "trak", "Ctrk")->key, uint32('C'));
}
