#include "BaseClasses/Plugins/ParameterSet.h"
#include "fuzz/FuzzSeeds.h"

VELLATONE_FUZZ_SEEDS(VSTiStateFile) {
    // A host-made state of three parameters, as a plug-in without chunks saves it.
    seeds.Add("parameters",
              ParameterSet::Write({{0.5f, "Cutoff"}, {0.25f, "Resonance"}, {1.0f, "Gain"}}, "Warm"));
    seeds.Add("one-byte", std::string("\x01", 1));
}
