/*
 * Reads the two operands, copies the shipped data into a scratch folder named after this process,
 * loads the libraries from there, runs the caller's work and clears up behind it.
 */
#include "tools/ShippedLibraries.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BaseClasses/Session/LibraryLoader.h"
#include "tools/ToolArguments.h"

int RunWithShippedLibraries(const char* tool, int argc, char** argv,
                            const std::function<int(const char* out)>& work) {
    const std::string usage = std::string("usage: ") + tool + " DATA DIR\n";
    ToolArguments arguments(tool, usage.c_str(), argc, argv);
    if (arguments.WantsHelp())
        return arguments.Help();
    const char* shipped = nullptr;
    const char* out = nullptr;
    while (!arguments.AtEnd()) {
        if (const char* word = arguments.Operand()) {
            (shipped == nullptr ? shipped : out) = word;
            continue;
        }
        return arguments.Unknown();
    }
    if (arguments.HasError())
        return arguments.ErrorStatus();
    if (shipped == nullptr || out == nullptr) {
        std::fprintf(stderr, "%s: DATA and DIR are needed\n", tool);
        return ToolArguments::kBadArguments;
    }
    namespace fs = std::filesystem;
    std::error_code error;
    // The process id in the name keeps two runs of the same tool from sharing a folder.
    const fs::path scratch =
        fs::temp_directory_path(error) / (std::string(tool) + "-" + std::to_string(::getpid()));
    fs::create_directories(scratch, error);
    int status = ToolArguments::kFailed;
    // Loading is tried only when seeding gave a positive count; if either step fails, work is not
    // called and status stays kFailed.
    if (SeedFactoryData(shipped, scratch.c_str()) <= 0 || !LoadLibraries(scratch.c_str(), nullptr))
        std::fprintf(stderr, "%s: the libraries of %s could not be loaded\n", tool, shipped);
    else
        status = work(out);
    // Reached on failure too, so work must not leave anything behind that still points into the
    // libraries.
    FreeLibraries();
    fs::remove_all(scratch, error);
    return status;
}
