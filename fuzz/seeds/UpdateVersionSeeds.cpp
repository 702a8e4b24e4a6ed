/*
 * Adds version lines that differ in what follows the label: a plain number, a beta suffix, bracket
 * markup, or no number at all.
 */
#include "fuzz/FuzzSeeds.h"

#include <string>

VELLATONE_FUZZ_SEEDS(UpdateVersion) {
    seeds.Add("newer", std::string("<p>Latest version: 3.65</p>"));
    seeds.Add("current", std::string("Latest version: 3.64\r\n"));
    seeds.Add("beta", std::string("Latest version: 3.65b2 "));
    seeds.Add("markup", std::string("Latest version: [b]9[/b]"));
    seeds.Add("empty", std::string("Latest version: <"));
}
