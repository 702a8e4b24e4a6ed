#pragma once
// Runs a function in a forked child process, so that a fault inside it (a plug-in's entry point, say)
// ends the child and not the program. The child resets the fault signals to their default action, runs
// the function and ends with its answer as exit status.

#include <cstdint>

namespace ChildProbe {

constexpr int32_t kCrashed = -2;
constexpr int32_t kNoChild = -3;
constexpr int32_t kTimedOut = -4;

// The function's answer (0 to 255) when the child ended normally; kCrashed when a signal ended it or it
// exited abnormally; kNoChild when no child could be started; kTimedOut when it ran longer than
// timeoutMilliseconds (it is killed then).
int32_t Run(int32_t (*function)(void* argument), void* argument, int32_t timeoutMilliseconds);

} // namespace ChildProbe
