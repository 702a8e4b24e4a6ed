#pragma once
// Process-wide settings the entry point makes before anything else runs.

// Sets flush-to-zero and denormals-are-zero (MXCSR bits 0x8040) on the calling thread; threads created
// later inherit them.
void SetFlushToZeroMode();
// The MXCSR bits of the calling thread, for checking the mode.
unsigned int FloatingPointControl();
// A write to a closed socket or pipe must fail with an error, not end the program.
void IgnoreBrokenPipes();
