#pragma once
// The framework's own 32-bit thread ids: non-zero, unique for the life of the process, and never the
// value 0x80001101 that marks a thread that could not be created.

#include <cstdint>

class ThreadIdentity {
public:
    // A fresh id for a thread that is about to be created.
    static std::uint32_t Allocate();
    // Makes `id` the calling thread's id; called first thing on a thread created with an allocated id.
    static void Adopt(std::uint32_t id);
    // The calling thread's id; a thread the framework did not create gets one on its first call.
    static std::uint32_t Current();
};
