/*
 * Encodes each input as the rate's four bytes in native order followed by the text without a
 * closing zero. The cases include a rate of 0 and hours too large for 32 bits.
 */
#include "fuzz/FuzzSeeds.h"

#include <cstring>
#include <string>

namespace {

std::string Input(float rate, const char* text) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &rate, 4);
    return bytes + text;
}

} // namespace

VELLATONE_FUZZ_SEEDS(Timecode) {
    seeds.Add("hundredths", Input(25.0f, "01:02:03.45"));
    seeds.Add("frames", Input(24.0f, "00:00:01:12"));
    seeds.Add("short", Input(25.0f, "12:34"));
    seeds.Add("no-rate", Input(0.0f, "00:00:01:12"));
    seeds.Add("large", Input(29.97f, "99999999999:59:59:29"));
}
