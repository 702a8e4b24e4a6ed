#pragma once
// The replay program's table of fuzz targets: each target's entry under its own name (the build renames
// every target's LLVMFuzzerTestOneInput to FuzzEntry_<Target> and writes the table).

#include <cstddef>
#include <cstdint>

struct FuzzEntry {
    const char* target;
    int (*function)(const uint8_t* data, size_t size);
};

extern const FuzzEntry gFuzzEntries[];
extern const size_t gFuzzEntryCount;
