#pragma once
// The shipped libraries seeded into a fresh data folder and loaded, as the program's first start does.
#include "BaseClasses/Session/LibraryLoader.h"

#include <string>

inline bool LoadShippedLibraries(const std::string& data) {
    const std::string shipped = std::string(VELLATONE_TEST_DATA) + "/../../data";
    return SeedFactoryData(shipped.c_str(), data.c_str()) > 0 && LoadLibraries(data.c_str(), nullptr);
}
