#pragma once
// The program's start: prepares the process, runs the start-up initialisers (the kit's own, then the
// program's), builds the application, queues '_ARG' (only when there are arguments) and '_RTR', and hands
// over to the application's main function.

#include "CORVEX/UtilityKit/CxTypes.h"

class CxApplication;

using CxAppMainFunction = int32 (*)(CxApplication* application);
// The program's own start-up initialiser, run before the application exists: 0 on success.
using CxStartupFunction = int32 (*)();

// The exit status when a start-up initialiser reports failure.
constexpr int32 kStartupFailed = int32(0x80000013u);

// Runs the whole program: returns appMain's result, or kStartupFailed when an initialiser (startup
// included, when given) fails.
int32 ProgramEntry(int argc, char** argv, CxAppMainFunction appMain, CxStartupFunction startup = nullptr);
