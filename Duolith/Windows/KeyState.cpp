#include "Duolith/Windows/KeyState.h"

#include "Platform/NativeWindow.h"

// The toolkit's bits are the platform's.
static_assert(kModifierShift == kNativeShift && kModifierAlt == kNativeAlt &&
              kModifierOption == kNativeCommand && kModifierCapsLock == kNativeCapsLock &&
              kModifierNumLock == kNativeNumLock && kModifierShiftLeft == kNativeShiftLeft &&
              kModifierOptionRight == kNativeCommandRight);

uint32 GetModifierKeys() {
    return QueryModifierKeys();
}
