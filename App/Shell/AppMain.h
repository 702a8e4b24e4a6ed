#pragma once
// The application's main function and its handler for every message code.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>

class CxApplication;
class CxMessage;

// Set when the program was started by the companion plug-in ("-vst" first among the arguments).
extern std::atomic<bool> RunsHosted;

// Sets the signature, registers AppMessageReceived for every code, notes "-vst", runs the application's
// loop and returns 0 when it has ended.
int32 AppMain(CxApplication* application);

// The application's handler (the cookie is the application). '_ARG' keeps the first argument after the
// program path as the file to open when it does not begin with '-'. Until the shell's start-up exists,
// '_RTR' asks the application to quit.
bool AppMessageReceived(void* cookie, CxMessage* message);
