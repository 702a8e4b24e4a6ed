#pragma once
// What the fuzz targets share: a failed check that names itself, a private scratch folder for the
// readers that take a path rather than bytes, and the walk and rewrite the library-file targets make.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class Database2;
class PropertyList;
struct Record2;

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

// The record lines of a library file's bytes, each as a line of its own, in order: comment and empty lines
// are skipped and at most maxLines lines are looked at. Bytes the list refuses give no lines.
void ForEachLibraryLine(const uint8_t* data, size_t size, int32 maxLines,
                        const std::function<void(PropertyList& line)>& fn);

// The record line the library's writer makes of the record, with its line end.
std::string WrittenLibraryLine(Database2& library, Record2* record);

// Writes the record with the library's writer and reads the written line into reread. False when the
// library refuses its own line; reread then holds nothing. A line read back must write as the same line
// (the check fails otherwise).
bool RewriteLibraryRecord(Database2& library, Record2* record, Record2* reread);
