/*
 * Fills two token tables and encodes each with a template that uses its names. The first template
 * also has a name its table lacks and a brace left open; the second table has a value of 200
 * characters.
 */
#include "BaseClasses/Core/TokenTable.h"
#include "fuzz/FuzzSeeds.h"

#include <cstring>
#include <string>

namespace {

// The target's input: the table's names and values, NUL-separated, then the template.
std::string Encoded(const TokenTable& table, const char* templateText) {
    std::string bytes;
    for (int32 i = 0; i < table.count; ++i) {
        bytes += table.names[i];
        bytes += '\0';
        bytes += table.values[i];
        bytes += '\0';
    }
    // The template gets no closing NUL and runs to the end of the input.
    return bytes + templateText;
}

} // namespace

VELLATONE_FUZZ_SEEDS(TokenTable) {
    static TokenTable track;
    // The table is static, so entries from an earlier call would stay in it without this reset.
    track = TokenTable{};
    track.Set("plugin", "Synth");
    track.Set("id", "3");
    track.Set("preset", "Pad 2");
    seeds.Add("track", Encoded(track, "{plugin} {id}: {preset} {unknown} {id"));
    static TokenTable window;
    window = TokenTable{};
    window.Set("title", "Song");
    window.Set("composer", std::string(200, 'c').c_str());
    seeds.Add("window", Encoded(window, "{title} by {composer}"));
}
