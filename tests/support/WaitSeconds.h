#pragma once
// How long a test waits for what another thread does before it gives up. Under ThreadSanitizer, which
// checks every memory access, the program runs several times slower: its waits are three times longer.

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
