/*
 * Reads the modifier keys from the platform and names key codes for display. The two parts share
 * no state, and the names go into the caller's buffer.
 */
#include "Duolith/Windows/KeyState.h"

#include "Platform/NativeWindow.h"

#include <cstdio>

// The toolkit's bits are the platform's.
static_assert(kModifierShift == kNativeShift && kModifierAlt == kNativeAlt &&
              kModifierOption == kNativeCommand && kModifierCapsLock == kNativeCapsLock &&
              kModifierNumLock == kNativeNumLock && kModifierShiftLeft == kNativeShiftLeft &&
              kModifierOptionRight == kNativeCommandRight);

// The platform's bits are returned without translation, which is why the assertion above compares
// the two sets of constants; changing one of those values on one side alone stops the build.
uint32 GetModifierKeys() {
    return QueryModifierKeys();
}

void GetKeyName(int32 keyCode, char* buffer) {
    // A null buffer is accepted and nothing is written.
    if (buffer == nullptr)
        return;
    struct Name {
        int32 code;
        const char* name;
    };
    static const Name kNames[] = {
        {0, "Unknown"},    {1, "Home"},     {4, "End"},        {5, "Insert"},     {8, "Backspace"},
        {9, "Tab"},        {11, "Page Up"}, {12, "Page Down"}, {13, "Return"},    {26, "Substitute"},
        {27, "Escape"},    {28, "Left"},    {29, "Right"},     {30, "Up"},        {31, "Down"},
        {32, "Space"},     {127, "Delete"}, {186, ";"},        {187, "="},        {188, ","},
        {189, "-"},        {190, "."},      {191, "/"},        {192, "`"},        {219, "["},
        {220, "\\"},       {221, "]"},      {222, "'"},        {0x200D, "Print"}, {0x200E, "Scroll"},
        {0x200F, "Pause"},
    };
    // A linear search that ends at the first match; codes with a name of their own never reach the
    // ranges below.
    for (const Name& name : kNames) {
        if (name.code == keyCode) {
            std::snprintf(buffer, kKeyNameSize, "%s", name.name);
            return;
        }
    }
    // Subtracting 0x1000 gives the key's number directly: 0x1001 is "F1" and 0x100F is "F15".
    if (keyCode >= 0x1001 && keyCode <= 0x100F)
        std::snprintf(buffer, kKeyNameSize, "F%d", keyCode - 0x1000);
    else if (keyCode >= 33 && keyCode <= 126)
        std::snprintf(buffer, kKeyNameSize, "%c", static_cast<char>(keyCode));
    else
        std::snprintf(buffer, kKeyNameSize, "[%d]", keyCode);
}
