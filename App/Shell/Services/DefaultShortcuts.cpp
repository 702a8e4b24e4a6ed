#include "App/Shell/Services/DefaultShortcuts.h"

#include "App/Shell/Services/ShortcutRegistry.h"
#include "CORVEX/UtilityKit/CxMessage.h"

namespace {

constexpr const char* kFields[] = {"focusID", "actionID", "global", "key", "modi", "midi"};

} // namespace

void RestoreShortcuts(ShortcutRegistry& registry, const CxMessage& stored) {
    // A copy of the six fields, index by index, with the two old keys taken to the current ones.
    CxMessage converted(stored.what);
    int32 focus = 0;
    for (int32 i = 0; stored.FindInt32(kFields[0], &focus, i) == kCxOk; ++i) {
        int32 values[6] = {focus};
        bool whole = true;
        for (int32 f = 1; f < 6 && whole; ++f)
            whole = stored.FindInt32(kFields[f], &values[f], i) == kCxOk;
        if (!whole)
            continue;
        if (uint32(values[1]) == FourCC("2New") && values[3] == 'M')
            values[3] = '-';
        else if (uint32(values[1]) == FourCC("FLME") && values[3] == 'F')
            values[3] = 'M';
        for (int32 f = 0; f < 6; ++f)
            converted.AddInt32(kFields[f], values[f]);
    }
    registry.UnarchiveFrom(converted);
}
