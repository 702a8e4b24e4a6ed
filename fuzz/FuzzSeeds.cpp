/*
 * The registry is built on first call, so static registrars can use it.
 */
#include "fuzz/FuzzSeeds.h"

std::vector<FuzzSeedRegistration>& FuzzSeedRegistry() {
    static std::vector<FuzzSeedRegistration> registry;
    return registry;
}
