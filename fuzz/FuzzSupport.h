#pragma once
// What the fuzz targets share: a failed check that names itself, and a private scratch folder for the
// readers that take a path rather than bytes.

#include <cstddef>
#include <cstdint>
#include <string>

// Prints the broken promise and aborts, so that the engine keeps the input as a crash.
[[noreturn]] void FuzzFail(const char* what);

#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition))                                                                                    \
            FuzzFail(#condition);                                                                            \
    } while (false)

// A folder of this process alone, made on first use and removed with its contents at exit.
const std::string& FuzzScratchFolder();

// Replaces the file with exactly the bytes; aborts when that fails (the target could not test anything).
void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size);
