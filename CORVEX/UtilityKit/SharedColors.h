#pragma once
// Colours shared by list views, text list items and the MIDI import dialog.

#include "CORVEX/UtilityKit/CxTypes.h"

// Stored byte by byte in the order alpha, red, green, blue; Value() gives the 0xAARRGGBB colour.
struct ColorBytes {
    uint8 alpha;
    uint8 red;
    uint8 green;
    uint8 blue;

    constexpr uint32 Value() const {
        return (uint32(alpha) << 24) | (uint32(red) << 16) | (uint32(green) << 8) | uint32(blue);
    }
};

inline constexpr ColorBytes ColorWhite{255, 255, 255, 255};
inline constexpr ColorBytes ColorBlack{255, 0, 0, 0};
inline constexpr ColorBytes ColorLightGray{255, 232, 232, 232};
inline constexpr ColorBytes ColorClearWhite{0, 255, 255, 255};
