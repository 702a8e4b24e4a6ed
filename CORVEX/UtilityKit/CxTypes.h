#pragma once
// Fixed-size integer names used throughout the framework, and four-character codes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;

// A four-character code: the first character in the most significant byte, so
// FourCC("Pref") == 'Pref' on every compiler that accepts multi-character literals.
constexpr uint32 FourCC(const char (&code)[5]) {
    return (uint32(uint8(code[0])) << 24) | (uint32(uint8(code[1])) << 16) | (uint32(uint8(code[2])) << 8) |
           uint32(uint8(code[3]));
}

// Results of lookups and archive reads.
constexpr int32 kCxOk = 0;
constexpr int32 kCxError = -1;

// float -> int32 toward zero, held in range and 0 for NaN, without the undefined behaviour of an
// out-of-range conversion.
inline int32 TruncateToInt32(float value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32>::min();
    return static_cast<int32>(value);
}
