/*
 * Fills shortcut registries, exports them to a scratch file and seeds the bytes read back. One
 * registry is empty, the other has a focus group and four shortcuts.
 */
#include "App/Shell/Services/ShortcutRegistry.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/FuzzSupport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The file the registry itself exports.
std::vector<uint8_t> Exported(const ShortcutRegistry& registry) {
    // Every call uses the same path, so each export has to be read back before the next one
    // starts.
    const std::string path = FuzzScratchFolder() + "/Seed.qvKEYS";
    FUZZ_CHECK(registry.ExportToFile(path.c_str()) == 0);
    // Binary mode keeps line endings exactly as the export wrote them.
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

} // namespace

VELLATONE_FUZZ_SEEDS(ShortcutFile) {
    ShortcutRegistry empty;
    seeds.Add("empty", Exported(empty));
    ShortcutRegistry registry;
    registry.AddFocusGroup(FourCC("work"), "Workspace");
    registry.AddShortcut(FourCC("work"), FourCC("PLAY"), true, "Start/Stop Playback", 'P', 2, 60);
    registry.AddShortcut(FourCC("work"), FourCC("2New"), false, "New Track", 'M', 0, 0);
    // The group "time" is not among the focus groups added here, so this shortcut names a group
    // without an entry.
    registry.AddShortcut(FourCC("time"), FourCC("MovL"), false, "Move Left", 8, 1, 0);
    registry.AddShortcut(FourCC("work"), FourCC("gone"), false, "Removed Command", 'G', 4, 0);
    seeds.Add("assignments", Exported(registry));
}
