#pragma once
// The shipped libraries seeded into a fresh data folder and loaded, as the program's first start does.
#include "BaseClasses/Session/LibraryLoader.h"
#include "support/TempFolder.h"

#include <memory>

#include <string>

inline bool LoadShippedLibraries(const std::string& data) {
    const std::string shipped = std::string(VELLATONE_TEST_DATA) + "/../../data";
    return SeedFactoryData(shipped.c_str(), data.c_str()) > 0 && LoadLibraries(data.c_str(), nullptr);
}

// The shipped libraries of a whole test suite: loaded into a fresh data folder by Load (from the suite's
// SetUpTestSuite), freed with the folder by Free (from its TearDownTestSuite).
struct SuiteLibraries {
    static bool Load() {
        Folder() = std::make_unique<TempFolder>();
        return LoadShippedLibraries(*Folder() / "VellatoneV3");
    }
    static void Free() {
        FreeLibraries();
        Folder().reset();
    }
    static std::unique_ptr<TempFolder>& Folder() {
        static std::unique_ptr<TempFolder> folder;
        return folder;
    }
};
