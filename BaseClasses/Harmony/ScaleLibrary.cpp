/*
 * Finds scales by name by walking ScaleAt from index 0 up to the first null, so an implementation
 * needs to supply just the records. The installed library is held in one atomic pointer that is
 * replaced but not deleted here.
 */
#include "BaseClasses/Harmony/ScaleLibrary.h"

#include "BaseClasses/Harmony/Scale.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<ScaleLibrary*> gCurrentScaleLibrary{nullptr};
}

ScaleLibrary* ScaleLibrary::Current() {
    return gCurrentScaleLibrary.load(std::memory_order_acquire);
}

void ScaleLibrary::SetCurrent(ScaleLibrary* library) {
    gCurrentScaleLibrary.store(library, std::memory_order_release);
}

const Scale& ScaleLibrary::DefaultScale() {
    static const Scale defaultScale("Major", 7, nullptr);
    return defaultScale;
}

// A null name skips the search and goes straight to the default or null. When two records share a
// name, the lower index wins.
const Scale* ScaleLibrary::FindScale(const char* scaleName, bool useDefault) const {
    if (scaleName != nullptr) {
        for (int32 i = 0;; ++i) {
            const Scale* entry = ScaleAt(i);
            if (entry == nullptr)
                break;
            if (std::strcmp(entry->name, scaleName) == 0)
                return entry;
        }
    }
    return useDefault ? &DefaultScale() : nullptr;
}

int32 ScaleLibrary::GetScale(const char* scaleName, Scale& out) const {
    const Scale* entry = FindScale(scaleName, false);
    if (entry == nullptr)
        return kCxError;
    out = *entry;
    return kCxOk;
}
