#pragma once
// The inline style markup of the text layout: each style flag has an opening and a closing tag.

#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

constexpr uint32 kTextStyleBold = 0x1;
constexpr uint32 kTextStyleItalic = 0x2;
constexpr uint32 kTextStyleUnderline = 0x4;
constexpr uint32 kTextStyleN = 0x20;
constexpr uint32 kTextStyleK = 0x80;
constexpr uint32 kTextStyleM = 0x100;
constexpr uint32 kTextStyleL = 0x200;
constexpr uint32 kTextStyleT = 0x400;

// Empties both strings, then appends the opening and closing tag of each set flag, in the order
// [b] [i] [m] [k] [l] [n] [u] [t]. Other bits add nothing.
void TextStyleTags(uint32 flags, CxString& opening, CxString& closing);
