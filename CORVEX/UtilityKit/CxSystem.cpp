/*
 * Wraps sequentially consistent atomic arithmetic on plain integers and a cached CPUID query.
 */
#include "CORVEX/UtilityKit/CxSystem.h"

#include <atomic>

#include <cpuid.h>

int32 AtomicIncrement(int32* value) {
    // fetch_add yields the value before the addition, hence the extra 1.
    return std::atomic_ref<int32>(*value).fetch_add(1) + 1;
}

int32 AtomicDecrement(int32* value) {
    return std::atomic_ref<int32>(*value).fetch_sub(1) - 1;
}

bool CpuHasSse41() {
    static const bool hasSse41 = [] {
        unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
            return false;
        return (ecx & (1u << 19)) != 0;
    }();
    return hasSse41;
}
