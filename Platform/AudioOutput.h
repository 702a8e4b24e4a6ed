#pragma once
// The audio device behind the engine: open a device at a rate and latency, start and stop it, and let it
// pull audio through one of the engine's two callbacks (interleaved 16-bit stereo, or two planar float
// channels). Backends: "Null" here (paces like a device, plays nothing); the ALSA and JACK backends live
// beside it. An offline render needs no output: the engine is called one block at a time.

#include <cstdint>

class AudioOutput {
public:
    // Fills frames stereo frames of interleaved 16-bit samples.
    using Interleaved16Callback = void (*)(void* context, std::int16_t* buffer, std::uint32_t frames);
    // Fills frames samples of each channel.
    using PlanarFloatCallback = void (*)(void* context, float* left, float* right, std::uint32_t frames);

    // Device periods are held within these bounds, so the engine's buffers always fit a block.
    static constexpr std::uint32_t kMinimumPeriodFrames = 64;
    static constexpr std::uint32_t kMaximumPeriodFrames = 8192;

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

    // Set before Start; the backend uses the one its device wants (the interleaved one when both fit).
    void SetInterleaved16Callback(Interleaved16Callback callback, void* context) {
        interleaved16 = callback;
        interleavedContext = context;
    }
    void SetPlanarFloatCallback(PlanarFloatCallback callback, void* context) {
        planarFloat = callback;
        planarContext = context;
    }

protected:
    Interleaved16Callback interleaved16 = nullptr;
    void* interleavedContext = nullptr;
    PlanarFloatCallback planarFloat = nullptr;
    void* planarContext = nullptr;
};
