#pragma once
// The one rule for heap blocks the program cannot do without: the allocation succeeds or the program
// stops with a message, so no caller goes on writing through null. Readers of outside data that may ask
// for a large block check their sizes first and allocate through here too.

#include <cstddef>

// A malloc'ed block of at least one byte (size 0 asks for 1); released with std::free.
void* AllocateOrAbort(size_t bytes);
// realloc with the same rule; a null block allocates.
void* ReallocateOrAbort(void* block, size_t bytes);

// The count and size multiplied, or the program stops when the product overflows.
size_t ArrayBytesOrAbort(size_t count, size_t size);
