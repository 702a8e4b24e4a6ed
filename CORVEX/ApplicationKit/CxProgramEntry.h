#pragma once
// The program's start: prepares the process, builds the application, queues '_ARG' (only when there are
// arguments) and '_RTR', and hands over to the application's main function.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxApplication;

using CxAppMainFunction = int32 (*)(CxApplication* application);

// The exit status when a start-up initialiser reports failure.
constexpr int32 kStartupFailed = int32(0x80000013u);

// Runs the whole program: returns appMain's result, or kStartupFailed.
int32 ProgramEntry(int argc, char** argv, CxAppMainFunction appMain);
