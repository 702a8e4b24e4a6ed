// Names as the instrument sources give them: plain, quoted, Latin-1 and UTF-8 accents, escapes.
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(PlainAsciiName) {
    const char* names[] = {"Grand Piano",
                           "Big \"Fat\" Bass",
                           "Tr\xE8s \xC9l\xE9gant",
                           "Caf\xC3\xA9 Strings",
                           "Say \\\"hi\\\"",
                           "Tail\\",
                           "\xC3",
                           "\xE2\x99\xAA Bells"};
    int index = 0;
    for (const char* name : names)
        seeds.Add(("name-" + std::to_string(index++)).c_str(), std::string(name));
}
