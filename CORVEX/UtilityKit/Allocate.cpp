#include "CORVEX/UtilityKit/Allocate.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// Nothing sensible can continue once the heap is exhausted.
[[noreturn]] void OutOfMemory(size_t bytes) {
    std::fprintf(stderr, "out of memory (a block of %zu bytes)\n", bytes);
    std::abort();
}

} // namespace

void* AllocateOrAbort(size_t bytes) {
    void* block = std::malloc(bytes > 0 ? bytes : 1);
    if (block == nullptr)
        OutOfMemory(bytes);
    return block;
}

void* ReallocateOrAbort(void* block, size_t bytes) {
    void* grown = std::realloc(block, bytes > 0 ? bytes : 1);
    if (grown == nullptr)
        OutOfMemory(bytes);
    return grown;
}

size_t ArrayBytesOrAbort(size_t count, size_t size) {
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        OutOfMemory(std::numeric_limits<size_t>::max());
    return count * size;
}
