#pragma once
// Display names of the framework's key codes, as shortcut lists and menus show them.

#include "CORVEX/UtilityKit/CxTypes.h"

// The longest name, "[%d]" of a negative code, needs this many bytes with its terminator.
constexpr int32 kKeyNameSize = 14;

// Writes the name of the key code and its terminator into buffer (at least kKeyNameSize bytes): the
// named keys ("Backspace", "F12" ...), the old punctuation codes 186 to 222 of stored shortcuts, any
// other code from 33 to 126 as its character, anything else as "[code]". Never empty.
void GetKeyName(int32 key, char* buffer);
