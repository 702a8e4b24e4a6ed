#include "Platform/AudioOutput.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>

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
