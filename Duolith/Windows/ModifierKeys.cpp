/*
 * Returns the platform's modifier bits unchanged; the assertion guarantees that the four constants
 * agree.
 */
#include "Duolith/Windows/ModifierKeys.h"

#include "Platform/NativeWindow.h"

static_assert(kModifierShift == kNativeShift && kModifierCtrl == kNativeControl &&
              kModifierAlt == kNativeAlt && kModifierOption == kNativeCommand);

uint32 GetModifierKeys() {
    return CurrentModifierKeys();
}
