#pragma once
// The command line and set-up the generators of shipped library files share: "TOOL DATA DIR", the
// shipped libraries of DATA loaded from a scratch copy (loading may write user files beside them), the
// work run with them, then the libraries freed and the copy removed, whatever the work gave.

#include <functional>

// The work gets DIR and gives the exit status (ToolArguments::kDone or kFailed).
int RunWithShippedLibraries(const char* tool, int argc, char** argv,
                            const std::function<int(const char* out)>& work);
