/*
 * Seeds one small library file as plain text and again scrambled, plus an empty input.
 */
#include "BaseClasses/Libraries/PropertyList.h"
#include "fuzz/FuzzSeeds.h"

#include <string>

namespace {

std::string TextOf(const PropertyList& list) {
    return std::string(list.Text(), size_t(list.TextLength()));
}

} // namespace

VELLATONE_FUZZ_SEEDS(ScrambledFile) {
    PropertyList file;
    file.AddComment("This is a library file.");
    file.SetString("name", "Zeta");
    file.SetInt("notes", 0);
    file.EndLine();
    file.SetString("name", "Eta");
    file.SetString("group", "Pop/Ballads");
    file.EndLine();
    seeds.Add("plain", TextOf(file));
    // Scrambling changes the list in place, so the plain text has to be taken first.
    file.Scramble();
    seeds.Add("scrambled", TextOf(file));
    seeds.Add("empty", std::string());
}
