/*
 * Archives a shortcut registry into a message and flattens it, first with the registered defaults
 * and then after edits to the same registry, so the second seed holds the changed and added
 * entries along with the defaults.
 */
#include "App/Shell/Commands/KeyboardCommands.h"
#include "App/Shell/Services/DefaultShortcuts.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSeeds.h"

#include <vector>

namespace {

// The archive as the clean-up stores it with the preferences.
std::vector<uint8_t> Flattened(const CxMessage& message) {
    std::vector<uint8_t> bytes(message.FlattenedSize());
    message.Flatten(bytes.data(), uint32(bytes.size()));
    return bytes;
}

} // namespace

VELLATONE_FUZZ_SEEDS(StoredShortcuts) {
    ShortcutRegistry registry;
    KeyboardCommands::RegisterDefaultShortcuts(registry);
    CxMessage defaults;
    registry.ArchiveTo(&defaults);
    seeds.Add("defaults", Flattened(defaults));
    // Needs an entry 0, so the defaults are registered first. The "New Track" entry added next
    // uses the same key.
    registry.ShortcutAt(0)->key = 'M';
    registry.AddShortcut(FourCC("work"), FourCC("2New"), false, "New Track", 'M', 0, 0);
    registry.AddShortcut(FourCC("trak"), FourCC("gone"), true, "Removed Command", 'G', 4, 60);
    CxMessage changed;
    registry.ArchiveTo(&changed);
    seeds.Add("changed", Flattened(changed));
}
