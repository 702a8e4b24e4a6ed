#pragma once
// The keyboard as the toolkit sees it: the modifier-key bits read at the time of the call.

#include "CORVEX/UtilityKit/CxTypes.h"

// Modifier bits.
constexpr uint32 kModifierShift = 0x1;
constexpr uint32 kModifierControl = 0x2;
constexpr uint32 kModifierAlt = 0x4;
// The Super keys, shown as "Option".
constexpr uint32 kModifierOption = 0x8;
constexpr uint32 kModifierCapsLock = 0x10;
constexpr uint32 kModifierScrollLock = 0x20;
constexpr uint32 kModifierNumLock = 0x40;
constexpr uint32 kModifierShiftLeft = 0x80;
constexpr uint32 kModifierShiftRight = 0x100;
constexpr uint32 kModifierControlLeft = 0x200;
constexpr uint32 kModifierControlRight = 0x400;
constexpr uint32 kModifierAltLeft = 0x800;
constexpr uint32 kModifierAltRight = 0x1000;
constexpr uint32 kModifierOptionLeft = 0x2000;
constexpr uint32 kModifierOptionRight = 0x4000;

// Either Shift, Ctrl, Alt and Super, the three locks, and the left and right variants; any thread.
uint32 GetModifierKeys();

// Room GetKeyName needs: "[%d]" of the most negative code and its terminator.
constexpr int32 kKeyNameSize = 16;
// Writes the display name of a key code ("Page Down", "F12", "a", "[200]") into the buffer of at least
// kKeyNameSize bytes. The names of the codes 186 to 222 stay for shortcuts kept in old files.
void GetKeyName(int32 keyCode, char* buffer);
