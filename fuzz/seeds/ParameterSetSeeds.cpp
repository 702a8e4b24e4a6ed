/*
 * Seeds written parameter sets: three named values, an empty set with an empty name, and names of
 * 40 and 50 characters.
 */
#include "BaseClasses/Plugins/ParameterSet.h"
#include "fuzz/FuzzSeeds.h"

VELLATONE_FUZZ_SEEDS(ParameterSet) {
    seeds.Add("three",
              ParameterSet::Write({{0.5f, "Volume"}, {0.25f, "Cutoff"}, {0.75f, "Resonance"}}, "Init"));
    seeds.Add("none", ParameterSet::Write({}, ""));
    seeds.Add("long-names",
              ParameterSet::Write({{1.0f, std::string(40, 'x')}}, std::string(50, 'p').c_str()));
}
