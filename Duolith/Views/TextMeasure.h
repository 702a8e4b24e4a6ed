#pragma once
// Text sizes for views until the font engine measures real glyphs: a fixed pitch per character (UTF-8
// continuation bytes do not count) and a fixed line height. Lines are split at '\n'.

#include "CORVEX/UtilityKit/CxTypes.h"

class TextMeasure {
public:
    static constexpr float kCharacterWidth = 6.0f;
    static constexpr float kLineHeight = 16.0f;

    // Width of the longest line; 0 for null or the empty text.
    static float Width(const char* text);
    // kLineHeight per line; one line for null or the empty text.
    static float Height(const char* text);
};
