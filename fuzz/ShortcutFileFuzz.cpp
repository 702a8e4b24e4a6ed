// Keyboard shortcut files: a refused file leaves every entry as it was; an accepted one changes only
// assignments, and what the registry then exports imports back to the same assignments.
#include "App/Shell/Services/ShortcutRegistry.h"
#include "fuzz/FuzzSupport.h"

#include <string>
#include <tuple>
#include <vector>

namespace {

// Both registries start from this same table, because assignments are later compared position by
// position.
void Fill(ShortcutRegistry& registry) {
    registry.AddFocusGroup(FourCC("work"), "Workspace");
    registry.AddFocusGroup(FourCC("time"), "Timeline");
    registry.AddShortcut(FourCC("work"), FourCC("PLAY"), true, "Start/Stop Playback", 32, 0, 0);
    registry.AddShortcut(FourCC("work"), FourCC("2New"), false, "New Track", '-', 0, 0);
    registry.AddShortcut(FourCC("time"), FourCC("MovL"), false, "Move Left", 28, 1, 0);
}

using Assignments = std::vector<std::tuple<uint32, uint32, uint32, uint32, uint32, int32>>;

// The order of the tuple matters: the target reads focusGroup as element 0 and action as element
// 1.
Assignments AssignmentsOf(const ShortcutRegistry& registry) {
    Assignments all;
    for (int32 i = 0; i < registry.CountShortcuts(); ++i) {
        const ShortcutEntry& e = *registry.ShortcutAt(i);
        all.emplace_back(e.focusGroup, e.action, e.key, e.modifiers, e.midiNote, e.global);
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzScratchFolder() + "/Fuzz.qvKEYS";
    // The import takes a path, so the input goes through a scratch file first.
    FuzzWriteFile(path, data, size);
    ShortcutRegistry registry;
    Fill(registry);
    const Assignments before = AssignmentsOf(registry);
    if (registry.ImportFromFile(path.c_str()) != 0) {
        FUZZ_CHECK(AssignmentsOf(registry) == before);
        return 0;
    }
    // Checked before the loop, so that before[i] exists for every entry. Group and action identify
    // a command and must not change; key, modifiers, midiNote and global may.
    FUZZ_CHECK(registry.CountShortcuts() == int32(before.size()));
    for (int32 i = 0; i < registry.CountShortcuts(); ++i) {
        FUZZ_CHECK(registry.ShortcutAt(i)->focusGroup == std::get<0>(before[size_t(i)]));
        FUZZ_CHECK(registry.ShortcutAt(i)->action == std::get<1>(before[size_t(i)]));
    }
    const std::string again = FuzzScratchFolder() + "/Again.qvKEYS";
    FUZZ_CHECK(registry.ExportToFile(again.c_str()) == 0);
    // Starts again from the defaults, so an assignment the export left out shows up. If the input
    // moved PLAY from key 32 to 65 and the export dropped it, reread would still hold 32 and the
    // last check would fail.
    ShortcutRegistry reread;
    Fill(reread);
    FUZZ_CHECK(reread.ImportFromFile(again.c_str()) == 0);
    FUZZ_CHECK(AssignmentsOf(reread) == AssignmentsOf(registry));
    return 0;
}
