#pragma once
// The "Null" output: a thread that pulls one period every period on the monotonic clock, as a device
// would, and throws the audio away. For runs without a sound card (CI, --audio=null). Subclasses see
// each pulled period through Deliver (the "File" output writes it). While the rest query says the engine
// has nothing to play it stops pulling, so an idle program does not wake a hundred times a second; a wake
// pulls at once, so a start waits for no period.

#include "Platform/AudioOutput.h"

#include <atomic>
#include <cstdint>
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

    // The device name is not used. The period follows PeriodFramesFor (10 ms at 48000 Hz: 512 frames).
    std::int32_t Open(const char* device, std::int32_t sampleRate, std::int32_t latencyMs) override;
    std::int32_t Start() override;
    void Stop() override;
    void Close() override;
    std::int32_t SampleRate() const override { return mRate; }
    std::uint32_t PeriodFrames() const override { return mPeriod; }

    // Periods pulled since Start.
    std::uint64_t PeriodsPulled() const { return mPulled.load(); }
    // Rests begun since Start.
    std::uint64_t RestsTaken() const { return mRests.load(); }

    // The longest rest without a wake; a rest ends anyway then, and the query is asked again.
    static constexpr std::int32_t kLongestRestMs = 1000;

protected:
    // False for an output that must see every period (the "File" output records real time).
    virtual bool MayRest() const { return true; }
    // Called on the pacing thread with each interleaved period after it was pulled.
    virtual void Deliver(const std::int16_t* frames, std::uint32_t count) { (void)frames, (void)count; }

private:
    void Run();

    bool mOpen = false;
    std::int32_t mRate = 0;
    std::uint32_t mPeriod = 0;
    std::vector<std::int16_t> mInterleaved;
    std::vector<float> mLeft;
    std::vector<float> mRight;
    std::atomic<bool> mStopping{false};
    std::atomic<std::uint64_t> mPulled{0};
    std::atomic<std::uint64_t> mRests{0};
    std::thread mThread;
};
