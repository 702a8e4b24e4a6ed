#pragma once
// The piano roll's undo-step kinds as the edit recorder receives them, for tests that install it.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <mutex>
#include <vector>

class Context;

namespace recorded_edits {

inline std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
}

inline std::vector<int32>& Kinds() {
    static std::vector<int32> kinds;
    return kinds;
}

// Installed with PhraseEditorElement::SetEditRecorder.
inline void Record(Context*, int32 kind) {
    std::lock_guard guard(Mutex());
    Kinds().push_back(kind);
}

inline std::vector<int32> Recorded() {
    std::lock_guard guard(Mutex());
    return Kinds();
}

inline void Clear() {
    std::lock_guard guard(Mutex());
    Kinds().clear();
}

} // namespace recorded_edits
