#pragma once
// The ALSA output, in two modes. Plug mode (the "ALSA" host API) opens the `default` PCM or a card's
// `plughw:` device, which reach PulseAudio and PipeWire and convert whatever the hardware wants: 16-bit
// stereo, three periods of the rounded latency. Direct mode ("ALSA Direct") opens a card's `hw:` device
// with no conversion: 16-bit stereo, else 32-bit (the output widens the engine's samples), two periods
// of what the hardware grants. A feeder thread polls the non-blocking PCM and an eventfd; Stop signals
// the eventfd and joins it, so no callback runs once Stop has returned.

#include "Platform/AudioOutput.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

struct _snd_pcm;

// alsa-lib prints its own error lines on the error output as devices are probed ("cannot find card
// '0'"), which on a machine without a sound card is every start. While a scope lives, the calling
// thread's lines are kept instead: the last one can name the cause in the program's own message.
class AlsaMessageScope {
public:
    AlsaMessageScope();
    ~AlsaMessageScope();
    AlsaMessageScope(const AlsaMessageScope&) = delete;
    AlsaMessageScope& operator=(const AlsaMessageScope&) = delete;
    // The calling thread's last line kept (without the library's file and line), or empty.
    static std::string LastMessage();
};

class AlsaOutput : public AudioOutput {
public:
    enum class Mode { kPlug, kDirect };

    // One playback PCM of a sound card, as listed to the user.
    struct CardDevice {
        std::string name;   // "<card name>: <pcm name> [<card id>,<n>]"
        std::string cardId; // the card's id, for "CARD=<id>,DEV=<n>"
        std::int32_t device = 0;
    };

    static constexpr std::uint32_t kPlugPeriods = 3;
    static constexpr std::uint32_t kDirectPeriods = 2;
    static constexpr std::int32_t kDirectDefaultMs = 10;

    explicit AlsaOutput(Mode mode);
    ~AlsaOutput() override;
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;

    // device is an ALSA PCM name ("default", "plughw:CARD=PCH,DEV=0", "hw:CARD=PCH,DEV=0", or any name
    // the ALSA configuration defines). kDeviceBusy when another program holds it, kFormatRefused when
    // the device refuses the rate, format or period, kFailed otherwise.
    std::int32_t Open(const char* device, std::int32_t sampleRate, std::int32_t latencyMs) override;
    std::int32_t Start() override;
    void Stop() override;
    void Close() override;
    std::int32_t SampleRate() const override { return mRate; }
    std::uint32_t PeriodFrames() const override { return mPeriod; }

    std::uint32_t Periods() const { return mPeriods; }
    // The device plays 32-bit samples, widened from the engine's 16 bits.
    bool IsWidened() const { return mWidened; }
    // Periods handed to the device since Start.
    std::uint64_t PeriodsWritten() const { return mWritten.load(); }

    // The playback PCMs of every sound card, in card order.
    static std::vector<CardDevice> ListCardDevices();
    // The PCM name of a listed device in a mode ("plughw:CARD=<id>,DEV=<n>" or "hw:...").
    static std::string PcmName(const CardDevice& device, Mode mode);
    // The result of an open that failed with an ALSA (negative errno) error.
    static std::int32_t ResultForError(int error, bool configuring);
    // The system's reason for an ALSA error, with the library's own last line when it gave one.
    static std::string ReasonForError(int error);

private:
    std::int32_t Configure(std::int32_t sampleRate, std::int32_t latencyMs);
    std::int32_t Fail(int error, bool configuring);
    void Run();
    // Fills one period and hands it to the device; false when the device is lost.
    bool WritePeriod();

    Mode mMode;
    _snd_pcm* mPcm = nullptr;
    int mWake = -1; // eventfd: Stop writes it, the feeder leaves
    std::int32_t mRate = 0;
    std::uint32_t mPeriod = 0;
    std::uint32_t mPeriods = 0;
    bool mWidened = false;
    std::vector<std::int16_t> mSamples;
    std::vector<std::int32_t> mWide;
    std::uint32_t mPending = 0; // frames of the current period not yet taken by the device
    std::atomic<std::uint64_t> mWritten{0};
    std::atomic<bool> mStopping{false};
    std::thread mThread;
};
