#pragma once
// AllocationCounter: counts every block the C library hands out and takes back in this program while the
// calling thread counts, FluidSynth's and its OpenMP runtime's included, which never pass through
// operator new. Include
// it in one source of a program only: it defines the program's malloc family (or, under a
// sanitizer that owns malloc, the sanitizer's allocation hooks).

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <cstddef>

class AllocationCounter {
public:
    // Counts the allocations and frees of the calling thread until Stop; Count and Frees answer them.
    static void Start() {
        allocations = 0;
        frees = 0;
        counting = true;
    }
    static void Stop() { counting = false; }
    static int64 Count() { return allocations.load(); }
    static int64 Frees() { return frees.load(); }

    static void Counted() {
        if (counting)
            allocations.fetch_add(1, std::memory_order_relaxed);
    }
    static void Freed(const volatile void* block) {
        if (counting && block != nullptr)
            frees.fetch_add(1, std::memory_order_relaxed);
    }

private:
    // Volatile: the compiler takes malloc for a call that reads no program state, so it would otherwise
    // drop the store of Start before the allocation as dead.
    static inline thread_local volatile bool counting = false;
    static inline std::atomic<int64> allocations{0};
    static inline std::atomic<int64> frees{0};
};

// Under the address or thread sanitizer, which own malloc (a malloc of this program's would hand the
// sanitizer's free blocks it never made), the sanitizer calls these for every block it hands out and
// takes back.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELLATONE_SANITIZER_ALLOCATOR 1
extern "C" void __sanitizer_malloc_hook(const volatile void*, size_t) {
    AllocationCounter::Counted();
}
extern "C" void __sanitizer_free_hook(const volatile void* block) {
    AllocationCounter::Freed(block);
}
#else
// The C library's own entries, which its malloc family forwards to.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
    AllocationCounter::Counted();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    AllocationCounter::Counted();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    AllocationCounter::Counted();
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    AllocationCounter::Counted();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    AllocationCounter::Counted();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) {
    AllocationCounter::Counted();
    *block = __libc_memalign(alignment, size);
    return *block != nullptr ? 0 : 12;
}
void free(void* block) {
    AllocationCounter::Freed(block);
    __libc_free(block);
}
}
#endif
