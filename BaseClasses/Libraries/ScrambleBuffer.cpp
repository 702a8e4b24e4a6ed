#include "BaseClasses/Libraries/ScrambleBuffer.h"

namespace {

// Each byte is XORed with a key byte that always has bit 7 set (so ASCII lands at 0x80 and above) and
// whose low seven bits run through a fixed 32-bit linear congruential sequence; XOR makes it self-inverse.
constexpr uint32 kScrambleSeed = 0x5EC7A11Du;
constexpr uint32 kScrambleMultiplier = 1664525u;
constexpr uint32 kScrambleIncrement = 1013904223u;

} // namespace

int32 ScrambleBuffer(uint8* data, uint32 length) {
    if (data == nullptr || length == 0)
        return -1;
    uint32 state = kScrambleSeed;
    for (uint32 i = 0; i < length; ++i) {
        state = state * kScrambleMultiplier + kScrambleIncrement;
        data[i] ^= uint8(0x80u | (state >> 25));
    }
    return int32(length > 0x7FFFFFFFu ? 0x7FFFFFFFu : length);
}
