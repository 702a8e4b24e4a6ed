#pragma once
// Text sizes for views until the font engine measures real glyphs: a fixed pitch per character (UTF-8
// continuation bytes do not count) and a fixed line height. Lines are split at '\n'.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxTextLayout;

class TextMeasure {
public:
    static constexpr float kCharacterWidth = 6.0f;
    static constexpr float kLineHeight = 16.0f;

    // Width of the longest line; 0 for null or the empty text.
    static float Width(const char* text);
    // kLineHeight per line; one line for null or the empty text.
    static float Height(const char* text);

    // ---- Text layouts ----
    // The layout's size from the font engine when it has faces, else from the fixed pitch.
    static void Measure(CxTextLayout& layout, float* width, float* height);
    // True when the font engine has faces to draw with.
    static bool FontsAvailable();
};
