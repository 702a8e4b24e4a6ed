/*
 * Sets the calling thread's floating-point mode and makes the process ignore SIGPIPE.
 */
#include "Platform/ProcessSetup.h"

#include <csignal>

#include <xmmintrin.h>

void SetFlushToZeroMode() {
    _mm_setcsr(_mm_getcsr() | 0x8040u);
}

unsigned int FloatingPointControl() {
    return _mm_getcsr();
}

void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}
