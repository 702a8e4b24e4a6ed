#include "Platform/NullAudioOutput.h"

#include <algorithm>
#include <ctime>

NullAudioOutput::~NullAudioOutput() {
    Close();
}

std::int32_t NullAudioOutput::Open(const char*, std::int32_t sampleRate, std::int32_t latencyMs) {
    Close();
    rate = sampleRate > 0 ? sampleRate : kDefaultRate;
    const std::int64_t ms = latencyMs > 0 ? latencyMs : kDefaultLatencyMs;
    period =
        std::uint32_t(std::clamp<std::int64_t>(ms * rate / 1000, kMinimumPeriodFrames, kMaximumPeriodFrames));
    interleaved.assign(std::size_t(period) * 2, 0);
    left.assign(period, 0.0f);
    right.assign(period, 0.0f);
    open = true;
    return 0;
}

std::int32_t NullAudioOutput::Start() {
    if (!open)
        return -1;
    if (thread.joinable())
        return 0;
    stopping = false;
    pulled = 0;
    thread = std::thread([this] { Run(); });
    return 0;
}

void NullAudioOutput::Stop() {
    stopping = true;
    if (thread.joinable())
        thread.join();
}

void NullAudioOutput::Close() {
    Stop();
    open = false;
}

void NullAudioOutput::Run() {
    const std::int64_t periodNanos = std::int64_t(period) * 1000000000LL / rate;
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    while (!stopping.load()) {
        if (interleaved16 != nullptr)
            interleaved16(interleavedContext, interleaved.data(), period);
        else if (planarFloat != nullptr)
            planarFloat(planarContext, left.data(), right.data(), period);
        pulled.fetch_add(1);
        std::int64_t nanos = due.tv_nsec + periodNanos;
        due.tv_sec += time_t(nanos / 1000000000LL);
        due.tv_nsec = long(nanos % 1000000000LL);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0 && !stopping.load()) {
        }
    }
}
