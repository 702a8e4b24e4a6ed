// Typed chords are the user's: the seeds are the forms the field's help gives and the edge cases of its
// reading (blanks, scales, unknown names, an unclosed parenthesis, a text past the reader's bound).
#include "App/SongEditor/TypedChordEntry.h"
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(TypedChords) {
    const char* typed[] = {"C F G ",
                           "C F G",
                           "(d dorian) Dm7",
                           "(c minor) (g minor) cm",
                           "(c minor) gm (g minor) cm",
                           "Xyz C",
                           "(c m)",
                           "Em (d dorian Am",
                           "   ",
                           "(Cb major) B#",
                           "IV V vi",
                           "Am F C G"};
    int32 index = 0;
    for (const char* text : typed)
        seeds.Add(("typed-" + std::to_string(index++)).c_str(), std::string(text));
    seeds.Add("unbalanced", std::string(2000, '(') + "C" + std::string(10, ')'));
    std::string lengthy;
    while (lengthy.size() < TypedChordEntry::kMaxText - 1)
        lengthy += "C ";
    seeds.Add("long", lengthy.substr(0, TypedChordEntry::kMaxText - 1));
}
