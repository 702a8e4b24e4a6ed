#pragma once
// The "Null" output: a thread that pulls one period every period on the monotonic clock, as a device
// would, and throws the audio away. For runs without a sound card (CI, --audio=null).

#include "Platform/AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class NullAudioOutput : public AudioOutput {
public:
    static constexpr std::int32_t kDefaultRate = 48000;
    static constexpr std::int32_t kDefaultLatencyMs = 10;

    NullAudioOutput() = default;
    ~NullAudioOutput() override;
    NullAudioOutput(const NullAudioOutput&) = delete;
    NullAudioOutput& operator=(const NullAudioOutput&) = delete;

    std::int32_t Open(const char* device, std::int32_t sampleRate, std::int32_t latencyMs) override;
    std::int32_t Start() override;
    void Stop() override;
    void Close() override;
    std::int32_t SampleRate() const override { return rate; }
    std::uint32_t PeriodFrames() const override { return period; }

    // Periods pulled since Start.
    std::uint64_t PeriodsPulled() const { return pulled.load(); }

private:
    void Run();

    bool open = false;
    std::int32_t rate = 0;
    std::uint32_t period = 0;
    std::vector<std::int16_t> interleaved;
    std::vector<float> left;
    std::vector<float> right;
    std::atomic<bool> stopping{false};
    std::atomic<std::uint64_t> pulled{0};
    std::thread thread;
};
