#pragma once
// The window's view lock: a recursive mutex with timed attempts. ThreadSanitizer's runtime does not see
// the clock-based lock the standard library takes for a timed attempt, so it would report every release
// of such a hold as the release of a lock not held, and lose what the lock orders; under it the attempt
// polls plain attempts instead, which it follows.

#include <chrono>
#include <mutex>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define VELLATONE_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELLATONE_THREAD_SANITIZER 1
#endif
#endif

class ViewMutex {
public:
    void lock() { mMutex.lock(); }
    void unlock() { mMutex.unlock(); }
    bool try_lock() { return mMutex.try_lock(); }

    template <class Rep, class Period> bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
#if defined(VELLATONE_THREAD_SANITIZER)
        const auto end = std::chrono::steady_clock::now() + wait;
        while (!mMutex.try_lock()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return true;
#else
        return mMutex.try_lock_for(wait);
#endif
    }
    template <class Clock, class Duration>
    bool try_lock_until(const std::chrono::time_point<Clock, Duration>& end) {
        return try_lock_for(end - Clock::now());
    }

private:
    std::recursive_timed_mutex mMutex;
};
