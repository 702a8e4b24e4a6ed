#pragma once
// The JACK output ("JACK"): a client "Vellatone" with two ports, out_L and out_R, fed through the planar
// float callback from the server's process thread. The server decides the rate and the period; the
// requested values are ignored. Channel pair p is connected to the physical playback ports 2p+1 and
// 2p+2. Changes the server makes (period, rate, shut-down) are reported through the notify callback,
// on the server's thread; the server's calls that repeat the values the output has report nothing.
// Built only with the build option VELLATONE_JACK; otherwise every open fails and no server is found.

#include "Platform/AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class JackOutput : public AudioOutput {
public:
    using NotifyCallback = void (*)(void* context, std::int32_t code);
    // Codes of the notify callback: the server shut down, its period changed, its rate changed.
    static constexpr std::int32_t kNotifyShutdown = 2011;
    static constexpr std::int32_t kNotifyPeriod = 2012;
    static constexpr std::int32_t kNotifyRate = 2013;

    JackOutput();
    ~JackOutput() override;
    JackOutput(const JackOutput&) = delete;
    JackOutput& operator=(const JackOutput&) = delete;

    // The program was built with JACK.
    static bool IsBuilt();
    // The servers a client can reach now, without starting one (normally "default").
    static std::vector<std::string> FindServers();

    // device is the server name ("" for the default server).
    std::int32_t Open(const char* device, std::int32_t sampleRate, std::int32_t latencyMs) override;
    std::int32_t Start() override;
    void Stop() override;
    void Close() override;
    std::int32_t SampleRate() const override { return mRate.load(); }
    std::uint32_t PeriodFrames() const override { return mPeriod.load(); }
    // The server's physical playback ports ("system:playback_1" ...); none while no client is open.
    std::vector<std::string> PlaybackPorts() const override;

    // Set before Start.
    void SetChannelPair(std::int32_t pair) { mChannelPair = pair < 0 ? 0 : pair; }
    void SetNotifyCallback(NotifyCallback callback, void* context) {
        mNotify = callback;
        mNotifyContext = context;
    }

private:
    static int Process(std::uint32_t frames, void* output);
    static int PeriodChanged(std::uint32_t frames, void* output);
    static int RateChanged(std::uint32_t rate, void* output);
    static void ShutDown(void* output);
    void Notify(std::int32_t code);

    // Unused where the program is built without the JACK library (the output then never opens).
    [[maybe_unused]] void* mClient = nullptr; // jack_client_t
    [[maybe_unused]] void* mLeft = nullptr;   // jack_port_t
    [[maybe_unused]] void* mRight = nullptr;
    [[maybe_unused]] bool mActive = false;
    // Written by the server's thread when it changes them.
    std::atomic<std::int32_t> mRate{0};
    std::atomic<std::uint32_t> mPeriod{0};
    std::int32_t mChannelPair = 0;
    NotifyCallback mNotify = nullptr;
    void* mNotifyContext = nullptr;
};
