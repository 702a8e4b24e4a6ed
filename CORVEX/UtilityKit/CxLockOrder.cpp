/*
 * Keeps, for each thread, a table of the ranked locks it holds, and checks a coming blocking take
 * against it before the wait starts. WillWait only reads the table; Acquired and Released keep it
 * in step. A take out of order goes to one handler that all threads share and that can be swapped
 * at run time.
 */
#include "CORVEX/UtilityKit/CxLockOrder.h"

#ifndef NDEBUG

#include <atomic>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" void __sanitizer_print_stack_trace();
#endif

namespace {

struct Held {
    const void* lock;
    CxLockRank rank;
    const char* name;
};

// A thread holds few ranked locks at once; more than this go unchecked rather than allocate, since the
// render thread takes event list locks too.
constexpr int32 kMaxHeld = 16;
thread_local Held tHeld[kMaxHeld];
thread_local int32 tCount = 0;

void ReportAndAbort(const char* wanted, const char* held) {
    std::fprintf(stderr, "Lock order: waiting for \"%s\" while holding \"%s\"\n", wanted, held);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    __sanitizer_print_stack_trace();
#endif
    std::abort();
}

std::atomic<CxLockOrder::Handler> gHandler{&ReportAndAbort};

} // namespace

namespace CxLockOrder {

void WillWait(const void* lock, CxLockRank rank, const char* name) {
    if (rank == CxLockRank::kNone)
        return;
    for (int32 i = 0; i < tCount && i < kMaxHeld; ++i) {
        // Equal ranks pass, and so does the same lock. Waiting for kSong (2) while holding kTrack
        // (3) is reported, since 3 > 2.
        if (tHeld[i].lock != lock && int32(tHeld[i].rank) > int32(rank)) {
            gHandler.load()(name, tHeld[i].name);
            return;
        }
    }
}

void Acquired(const void* lock, CxLockRank rank, const char* name) {
    if (rank == CxLockRank::kNone)
        return;
    if (tCount < kMaxHeld)
        tHeld[tCount] = {lock, rank, name};
    ++tCount;
}

void Released(const void* lock) {
    const int32 stored = tCount < kMaxHeld ? tCount : kMaxHeld;
    // Locks need not be released in reverse order of taking, so the entry may lie anywhere, and
    // later ones close the gap.
    for (int32 i = stored - 1; i >= 0; --i) {
        if (tHeld[i].lock != lock)
            continue;
        for (int32 j = i; j + 1 < stored; ++j)
            tHeld[j] = tHeld[j + 1];
        --tCount;
        return;
    }
    // Untracked because the table was full.
    if (tCount > kMaxHeld)
        --tCount;
}

Handler SetHandler(Handler handler) {
    return gHandler.exchange(handler != nullptr ? handler : &ReportAndAbort);
}

} // namespace CxLockOrder

#endif
