#include "Platform/AudioOutput.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>

namespace {

// The futex word every resting output sleeps on, and how many sleep, so a wake with none resting is no
// system call (the render thread wakes on every queued synthesiser event).
std::atomic<std::uint32_t> gRestEpoch{0};
std::atomic<std::int32_t> gResting{0};

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

} // namespace

std::uint32_t AudioOutput::PeriodFramesFor(std::int32_t latencyMs, std::int32_t sampleRate) {
    const std::int64_t ms = latencyMs < 5 ? 40 : latencyMs;
    const std::int64_t rate = sampleRate > 0 ? sampleRate : 48000;
    const std::int64_t frames = (ms * rate / 1000 + 255) & ~std::int64_t(255);
    return std::uint32_t(std::clamp<std::int64_t>(frames, kMinimumPeriodFrames, kMaximumPeriodFrames));
}

void AudioOutput::RaiseFeederPriority() {
    sched_param parameter{};
    parameter.sched_priority = sched_get_priority_min(SCHED_FIFO);
    [[maybe_unused]] int result = pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter);
}

void AudioOutput::WakeResting() {
    gRestEpoch.fetch_add(1);
    if (gResting.load() > 0)
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&gRestEpoch), FUTEX_WAKE_PRIVATE, INT_MAX,
                nullptr, nullptr, 0);
}

std::uint32_t AudioOutput::RestEpoch() {
    return gRestEpoch.load();
}

void AudioOutput::RestUntilWoken(std::uint32_t epoch, std::int32_t timeoutMs) {
    timespec timeout{timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
    // Registered before the word is compared: a waker either sees the sleeper or changed the word first.
    gResting.fetch_add(1);
    if (gRestEpoch.load() == epoch)
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&gRestEpoch), FUTEX_WAIT_PRIVATE, epoch, &timeout,
                nullptr, 0);
    gResting.fetch_sub(1);
}
