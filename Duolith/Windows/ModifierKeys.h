#pragma once
// The modifier keys held at this moment, for what a key held at start changes (Ctrl resets the main
// window's frame, Alt starts without audio) and for mouse handlers.

#include "CORVEX/UtilityKit/CxTypes.h"

constexpr uint32 kModifierShift = 1;
constexpr uint32 kModifierCtrl = 2;
constexpr uint32 kModifierAlt = 4;
// The Super keys, named "Option" in texts.
constexpr uint32 kModifierOption = 8;

// The bits of the modifier keys held now; 0 without a window system.
uint32 GetModifierKeys();
