/*
 * Holds the process-wide library pointer without owning it; release and acquire let a thread that
 * loads it see the object set up beforehand.
 */
#include "BaseClasses/Harmony/GuitarChordLibrary.h"

#include <atomic>

namespace {
std::atomic<GuitarChordLibrary*> gCurrentGuitarChordLibrary{nullptr};
}

GuitarChordLibrary* GuitarChordLibrary::Current() {
    return gCurrentGuitarChordLibrary.load(std::memory_order_acquire);
}

void GuitarChordLibrary::SetCurrent(GuitarChordLibrary* library) {
    gCurrentGuitarChordLibrary.store(library, std::memory_order_release);
}
