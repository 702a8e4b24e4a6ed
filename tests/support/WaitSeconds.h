#pragma once
// How long a test waits for what another thread does before it gives up, and how it waits. Under
// ThreadSanitizer, which checks every memory access, the program runs several times slower: its waits are
// three times longer.
//
// A wait polls its condition with a short sleep between polls, so that the waiting test leaves the
// processor to the threads it waits for. Its time-out counts what the program was given, not only what
// the clock shows: on a machine loaded well beyond its cores the program may get a small share of a core
// for many seconds, so a wait gives up only once the time-out has passed and the process has also had
// that much processor time, or once the clock shows kLoadedWaitFactor times the time-out (a thread that
// waits on a lock or on another process uses no processor time).

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define VELLATONE_TEST_SLOW_THREADS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELLATONE_TEST_SLOW_THREADS 1
#endif
#endif

#if defined(VELLATONE_TEST_SLOW_THREADS)
inline constexpr int kWaitSeconds = 30;
#else
inline constexpr int kWaitSeconds = 10;
#endif

inline constexpr int kLoadedWaitFactor = 6;

// The processor time the whole test process has used, in seconds.
inline double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The end of one wait of the given seconds (see above).
class WaitDeadline {
public:
    explicit WaitDeadline(int seconds)
        : mStart(std::chrono::steady_clock::now()), mProcessStart(ProcessSeconds()), mSeconds(seconds) {}

    bool Passed() const {
        const auto waited = std::chrono::steady_clock::now() - mStart;
        if (waited <= std::chrono::seconds(mSeconds))
            return false;
        return waited > std::chrono::seconds(mSeconds * kLoadedWaitFactor) ||
               ProcessSeconds() - mProcessStart > double(mSeconds);
    }

private:
    std::chrono::steady_clock::time_point mStart;
    double mProcessStart;
    int mSeconds;
};

// The pause between two polls: a few microseconds at first, for a condition about to hold, growing to a
// millisecond.
class PollPause {
public:
    void operator()() {
        std::this_thread::sleep_for(std::chrono::microseconds(mMicros));
        mMicros = std::min(mMicros * 2, 1000);
    }

private:
    int mMicros = 20;
};

// Polls the condition until it holds (true) or the wait of the given seconds has passed (false).
template <typename Condition> bool PollUntil(Condition condition, int seconds = kWaitSeconds) {
    const WaitDeadline deadline(seconds);
    PollPause pause;
    while (!condition()) {
        if (deadline.Passed())
            return false;
        pause();
    }
    return true;
}
