#pragma once
// Integer arithmetic on pitches and scale steps that rounds towards minus infinity, so that notes below a
// root or steps below the first fall into the octave beneath instead of mirroring around zero.

#include "CORVEX/UtilityKit/CxTypes.h"

namespace PitchMath {

// value / divisor rounded down; divisor must not be 0.
inline int32 FloorDiv(int32 value, int32 divisor) {
    int32 quotient = value / divisor;
    if ((value % divisor != 0) && ((value < 0) != (divisor < 0)))
        --quotient;
    return quotient;
}

// The remainder that goes with FloorDiv: it has the divisor's sign.
inline int32 FloorMod(int32 value, int32 divisor) {
    return value - divisor * FloorDiv(value, divisor);
}

// 0..11 for any pitch or interval, negative ones included.
inline int32 PitchClassOf(int32 value) {
    const int32 r = value % 12;
    return r < 0 ? r + 12 : r;
}

// A count read from a record or passed in, held within 0..maximum.
inline int32 ClampCount(int32 value, int32 maximum) {
    return value < 0 ? 0 : (value > maximum ? maximum : value);
}

// An offset held within the int8 range of the records that store it.
inline int8 ClampToInt8(int32 value) {
    return int8(value < -128 ? -128 : (value > 127 ? 127 : value));
}

} // namespace PitchMath
