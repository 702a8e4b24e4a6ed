#include "fuzz/FuzzSeeds.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// The bytes a keyboard sends for the keys, in order: true presses (velocity 100), false releases.
std::string Take(const std::vector<std::pair<int, bool>>& keys, int channel = 0) {
    std::string bytes;
    for (const auto& [note, down] : keys) {
        bytes += char((down ? 0x90 : 0x80) | channel);
        bytes += char(note);
        bytes += char(down ? 100 : 0);
    }
    return bytes;
}

} // namespace

VELLATONE_FUZZ_SEEDS(MidiChordListener) {
    // C, E, G pressed in turn, then let go one by one.
    seeds.Add("c-major-in-turn",
              Take({{60, true}, {64, true}, {67, true}, {67, false}, {64, false}, {60, false}}));
    // A chord, then the next one while the first is still partly held.
    seeds.Add("c-then-f", Take({{60, true},
                                {64, true},
                                {67, true},
                                {67, false},
                                {65, true},
                                {69, true},
                                {60, false},
                                {64, false},
                                {65, false},
                                {69, false}}));
    // Note-on with velocity 0 as a release, on another channel.
    std::string zero = Take({{62, true}, {65, true}, {69, true}}, 3);
    zero += std::string("\x93\x3e\x00", 3);
    seeds.Add("velocity-zero-release", zero);
    // A key pressed twice and a release of a key never pressed, with a clock byte between.
    std::string odd = Take({{60, true}, {60, true}, {61, false}});
    odd += std::string("\xf8\x00\x00", 3);
    odd += Take({{60, false}});
    seeds.Add("doubled-and-stray", odd);
}
