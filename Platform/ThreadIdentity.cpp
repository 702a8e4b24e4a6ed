/*
 * Hands out ids from one atomic counter and keeps each thread's own in a thread-local, where 0
 * means none yet.
 */
#include "Platform/ThreadIdentity.h"

#include <atomic>

namespace {

constexpr std::uint32_t kFailedThreadId = 0x80001101u;

std::atomic<std::uint32_t> gNextId{1};
thread_local std::uint32_t tCurrentId = 0;

} // namespace

std::uint32_t ThreadIdentity::Allocate() {
    for (;;) {
        std::uint32_t id = gNextId.fetch_add(1, std::memory_order_relaxed);
        // The counter reaches 0 when it wraps, and Current would take that for no id.
        if (id != 0 && id != kFailedThreadId)
            return id;
    }
}

void ThreadIdentity::Adopt(std::uint32_t id) {
    tCurrentId = id;
}

std::uint32_t ThreadIdentity::Current() {
    if (tCurrentId == 0)
        tCurrentId = Allocate();
    return tCurrentId;
}
