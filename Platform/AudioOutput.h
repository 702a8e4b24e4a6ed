#pragma once
// The audio device behind the engine: open a device at a rate and latency, start and stop it, and let it
// pull audio through one of the engine's two callbacks (interleaved 16-bit stereo, or two planar float
// channels). Backends: "Null" (paces like a device, plays nothing), AlsaOutput (the "ALSA" and
// "ALSA Direct" host APIs) and JackOutput ("JACK", when built with it). An offline render needs no
// output: the engine is called one block at a time.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class AudioOutput {
public:
    // Fills frames stereo frames of interleaved 16-bit samples.
    using Interleaved16Callback = void (*)(void* context, std::int16_t* buffer, std::uint32_t frames);
    // Fills frames samples of each channel.
    using PlanarFloatCallback = void (*)(void* context, float* left, float* right, std::uint32_t frames);

    // Device periods are held within these bounds, so the engine's buffers always fit a block.
    static constexpr std::uint32_t kMinimumPeriodFrames = 64;
    static constexpr std::uint32_t kMaximumPeriodFrames = 8192;

    // Results of Open besides 0.
    static constexpr std::int32_t kFailed = -1;
    static constexpr std::int32_t kDeviceBusy = -11;
    // The device refused the rate, the sample format or the period.
    static constexpr std::int32_t kFormatRefused = -12;

    // The rates tried, in order, when the caller leaves the rate to the device.
    static constexpr std::int32_t kProbeRates[] = {48000,  44100, 32000, 24000, 22050, 88200, 96000,
                                                   192000, 16000, 12000, 11025, 9600,  8000};

    // The period of a latency in the buffered backends ("ALSA", "Null", "File"): under 5 ms counts as
    // 40 ms; ms x rate / 1000 rounded up to a multiple of 256, held within the period bounds.
    static std::uint32_t PeriodFramesFor(std::int32_t latencyMs, std::int32_t sampleRate);

    virtual ~AudioOutput() = default;

    // 0, or a negative code; a failed open leaves the output closed. A rate of 0 takes the device's own,
    // a latency of 0 the backend's default.
    virtual std::int32_t Open(const char* device, std::int32_t sampleRate, std::int32_t latencyMs) = 0;
    virtual std::int32_t Start() = 0;
    // Returns once no callback runs any more.
    virtual void Stop() = 0;
    virtual void Close() = 0;
    virtual std::int32_t SampleRate() const = 0;
    virtual std::uint32_t PeriodFrames() const = 0;
    // The device's physical playback ports by name, in order, where the backend has ports; else none.
    virtual std::vector<std::string> PlaybackPorts() const { return {}; }
    // Why the last Open or Start failed, in the system's words ("No such file or directory"); empty when
    // the backend knows no more than its result code.
    const std::string& FailureReason() const { return mFailureReason; }

    // Set before Start; the backend uses the one its device wants (the interleaved one when both fit).
    void SetInterleaved16Callback(Interleaved16Callback callback, void* context) {
        mInterleaved16 = callback;
        mInterleavedContext = context;
    }
    void SetPlanarFloatCallback(PlanarFloatCallback callback, void* context) {
        mPlanarFloat = callback;
        mPlanarContext = context;
    }

    // Tries real-time scheduling for the calling thread (a device feeder); a refusal is not an error.
    static void RaiseFeederPriority();

    // An output that paces itself may stop pulling while the query says a pulled period would only be
    // silence, and pulls again at once after WakeResting. Set before Start.
    using RestQuery = bool (*)(void* context);
    void SetRestQuery(RestQuery query, void* context) {
        mRestQuery = query;
        mRestContext = context;
    }
    // Ends every output's rest. Any thread; it never blocks, and costs one load while none rests.
    static void WakeResting();

protected:
    void SetFailureReason(std::string reason) { mFailureReason = std::move(reason); }

    // The wake count to pass to RestUntilWoken, read before the rest query is asked.
    static std::uint32_t RestEpoch();
    // Sleeps until a WakeResting after epoch was read, at most timeoutMs.
    static void RestUntilWoken(std::uint32_t epoch, std::int32_t timeoutMs);

    RestQuery mRestQuery = nullptr;
    void* mRestContext = nullptr;
    Interleaved16Callback mInterleaved16 = nullptr;
    void* mInterleavedContext = nullptr;
    PlanarFloatCallback mPlanarFloat = nullptr;
    void* mPlanarContext = nullptr;

private:
    std::string mFailureReason;
};
