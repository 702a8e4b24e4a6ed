// A stored "shortcuts" archive laid over the default shortcuts: whatever the message holds, the records
// stay the same commands in the same order and only their assignments change.
#include "App/Shell/Commands/KeyboardCommands.h"
#include "App/Shell/Services/DefaultShortcuts.h"
#include "App/Shell/Services/ShortcutRegistry.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CxMessage stored;
    if (size > (1u << 20) || stored.Unflatten(data, uint32(size)) != 0)
        return 0;
    ShortcutRegistry registry;
    KeyboardCommands::RegisterDefaultShortcuts(registry);
    RestoreShortcuts(registry, stored);
    ShortcutRegistry defaults;
    KeyboardCommands::RegisterDefaultShortcuts(defaults);
    FUZZ_CHECK(registry.CountShortcuts() == KeyboardCommands::kDefaultShortcutCount);
    for (int32 i = 0; i < KeyboardCommands::kDefaultShortcutCount; ++i) {
        FUZZ_CHECK(registry.ShortcutAt(i)->focusGroup == defaults.ShortcutAt(i)->focusGroup);
        FUZZ_CHECK(registry.ShortcutAt(i)->action == defaults.ShortcutAt(i)->action);
    }
    return 0;
}
