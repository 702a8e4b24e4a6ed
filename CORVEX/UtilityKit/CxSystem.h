#pragma once
// Small system services: atomic counters and the processor-feature test.

#include "CORVEX/UtilityKit/CxTypes.h"

// Atomically add or subtract 1; the new value.
int32 AtomicIncrement(int32* value);
int32 AtomicDecrement(int32* value);
// Whether the processor supports SSE4.1; computed once.
bool CpuHasSse41();
