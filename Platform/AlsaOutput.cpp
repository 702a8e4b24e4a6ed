/*
 * Opens and configures an ALSA playback PCM, then feeds it from a thread of its own. Configure
 * fixes the format and sizes the period buffers; Start launches Run, which waits for room and
 * calls WritePeriod, where the engine's callback fills a period that may go out in several writes.
 * Once started, the feeder alone uses the PCM and the buffers until Stop has joined it, so Close
 * stops it before releasing anything. ALSA errors in Open, Configure and Start pass through Fail,
 * which adds the last line AlsaMessageScope kept on that thread.
 */
#include "Platform/AlsaOutput.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The library's header declares its thread-local error handler outside its C block.
extern "C" {
#include <alsa/asoundlib.h>
}

namespace {

// Per thread: alsa-lib calls the local handler on the thread that called it.
thread_local int tScopeDepth = 0;
thread_local snd_local_error_handler_t tPrevious = nullptr;
thread_local char tLastMessage[256] = {};

// Overwrites the line kept before, cut to 255 characters. A non-zero error is an errno value whose
// text is appended, as in "cannot open: No such file or directory".
void KeepMessage(const char*, int, const char*, int error, const char* format, va_list arguments) {
    std::vsnprintf(tLastMessage, sizeof(tLastMessage), format, arguments);
    if (error != 0) {
        const size_t length = std::strlen(tLastMessage);
        std::snprintf(tLastMessage + length, sizeof(tLastMessage) - length, ": %s", std::strerror(error));
    }
}

} // namespace

AlsaMessageScope::AlsaMessageScope() {
    // Only the outermost scope saves the handler: a nested one would save KeepMessage itself as
    // the previous handler, and would clear a line the outer scope may still report.
    if (tScopeDepth++ == 0) {
        tLastMessage[0] = '\0';
        tPrevious = snd_lib_error_set_local(&KeepMessage);
    }
}

AlsaMessageScope::~AlsaMessageScope() {
    if (--tScopeDepth == 0)
        snd_lib_error_set_local(tPrevious);
}

// The line outlives its scope, until the thread's next outermost scope clears it.
std::string AlsaMessageScope::LastMessage() {
    return tLastMessage;
}

AlsaOutput::AlsaOutput(Mode mode) : mMode(mode) {}

AlsaOutput::~AlsaOutput() {
    Close();
}

// Busy is told apart in both phases; otherwise the phase decides. -EINVAL gives kFormatRefused
// while configuring and kFailed while opening or preparing.
std::int32_t AlsaOutput::ResultForError(int error, bool configuring) {
    if (error == -EBUSY)
        return kDeviceBusy;
    return configuring ? kFormatRefused : kFailed;
}

std::string AlsaOutput::ReasonForError(int error) {
    std::string reason = snd_strerror(error);
    const std::string line = AlsaMessageScope::LastMessage();
    if (!line.empty() && line != reason)
        reason += " (" + line + ")";
    return reason;
}

std::int32_t AlsaOutput::Fail(int error, bool configuring) {
    SetFailureReason(ReasonForError(error));
    return ResultForError(error, configuring);
}

std::int32_t AlsaOutput::Open(const char* device, std::int32_t sampleRate, std::int32_t latencyMs) {
    Close();
    SetFailureReason({});
    if (device == nullptr || device[0] == '\0') {
        SetFailureReason("no device was named");
        return kFailed;
    }
    const AlsaMessageScope quiet;
    // Non-blocking, so a device in use is reported as busy at once instead of being waited for,
    // and later writes return -EAGAIN when there is no room.
    const int opened = snd_pcm_open(&mPcm, device, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (opened < 0) {
        mPcm = nullptr;
        return Fail(opened, false);
    }
    const std::int32_t configured = Configure(sampleRate, latencyMs);
    if (configured != 0) {
        Close();
        return configured;
    }
    mWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (mWake < 0) {
        // Read before Close, whose own system calls may change errno.
        SetFailureReason(std::strerror(errno));
        Close();
        return kFailed;
    }
    return 0;
}

// Each hardware setting narrows what the later ones can choose from, so the order counts: access,
// format and channels come before the rate, and the rate before the period it is computed from.
// The parameters reach the device only with snd_pcm_hw_params, and the granted values are read
// back after it.
std::int32_t AlsaOutput::Configure(std::int32_t sampleRate, std::int32_t latencyMs) {
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    int error = snd_pcm_hw_params_any(mPcm, hw);
    if (error < 0)
        return Fail(error, true);
    const bool direct = mMode == Mode::kDirect;
    // The direct mode plays the hardware's own rates; the plug mode may resample.
    snd_pcm_hw_params_set_rate_resample(mPcm, hw, direct ? 0 : 1);
    if ((error = snd_pcm_hw_params_set_access(mPcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
        return Fail(error, true);
    mWidened = false;
    if ((error = snd_pcm_hw_params_set_format(mPcm, hw, SND_PCM_FORMAT_S16_LE)) < 0) {
        if (!direct || (error = snd_pcm_hw_params_set_format(mPcm, hw, SND_PCM_FORMAT_S32_LE)) < 0)
            return Fail(error, true);
        mWidened = true;
    }
    if ((error = snd_pcm_hw_params_set_channels(mPcm, hw, 2)) < 0)
        return Fail(error, true);

    unsigned int rate = sampleRate > 0 ? unsigned(sampleRate) : 0;
    if (rate == 0) {
        // With no rate asked for, the first candidate the device takes with the format and
        // channels already chosen wins. If none passes, 48000 is tried and a refusal is reported
        // by the call below.
        for (std::int32_t candidate : kProbeRates) {
            if (snd_pcm_hw_params_test_rate(mPcm, hw, unsigned(candidate), 0) == 0) {
                rate = unsigned(candidate);
                break;
            }
        }
        if (rate == 0)
            rate = 48000;
    }
    if ((error = snd_pcm_hw_params_set_rate(mPcm, hw, rate, 0)) < 0)
        return Fail(error, true);

    // The engine's buffers hold periods within the bounds; a device that cannot keep to them is refused.
    snd_pcm_uframes_t lowest = kMinimumPeriodFrames;
    snd_pcm_uframes_t highest = kMaximumPeriodFrames;
    int dir = 0;
    int upper = 0;
    if ((error = snd_pcm_hw_params_set_period_size_minmax(mPcm, hw, &lowest, &dir, &highest, &upper)) < 0)
        return Fail(error, true);
    const std::int64_t ms = latencyMs > 0 ? latencyMs : kDirectDefaultMs;
    // At 44100 Hz and 10 ms the direct mode asks for 441 frames, while the plug mode rounds up to
    // a multiple of 256 and asks for 512.
    snd_pcm_uframes_t period =
        direct ? snd_pcm_uframes_t(ms * rate / 1000) : snd_pcm_uframes_t(PeriodFramesFor(latencyMs, rate));
    dir = 0;
    if ((error = snd_pcm_hw_params_set_period_size_near(mPcm, hw, &period, &dir)) < 0)
        return Fail(error, true);
    unsigned int periods = direct ? kDirectPeriods : kPlugPeriods;
    dir = 0;
    if ((error = snd_pcm_hw_params_set_periods_near(mPcm, hw, &periods, &dir)) < 0)
        return Fail(error, true);
    if ((error = snd_pcm_hw_params(mPcm, hw)) < 0)
        return Fail(error, true);

    snd_pcm_uframes_t granted = 0;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_hw_params_get_period_size(hw, &granted, &dir);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    snd_pcm_hw_params_get_rate(hw, &rate, &dir);
    // The device may grant something other than the nearest size asked for. This check also keeps
    // a zero period out of the division below.
    if (granted < kMinimumPeriodFrames || granted > kMaximumPeriodFrames || buffer < granted) {
        SetFailureReason("the device's period is outside 64 to 8192 frames");
        return kFormatRefused;
    }
    mRate = std::int32_t(rate);
    mPeriod = std::uint32_t(granted);
    // Rounded down, so the start threshold below never exceeds the buffer: a buffer of 1000 frames
    // with periods of 300 counts as 3 periods, and playing starts at 900.
    mPeriods = std::uint32_t(buffer / granted);

    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    if ((error = snd_pcm_sw_params_current(mPcm, sw)) < 0)
        return Fail(error, true);
    // Playing starts once the whole buffer is queued, so the first periods are not an underrun.
    snd_pcm_sw_params_set_start_threshold(mPcm, sw, snd_pcm_uframes_t(mPeriods) * granted);
    // The feeder's poll wakes when a whole period fits, not for every few frames played.
    snd_pcm_sw_params_set_avail_min(mPcm, sw, granted);
    if ((error = snd_pcm_sw_params(mPcm, sw)) < 0)
        return Fail(error, true);

    mSamples.assign(std::size_t(mPeriod) * 2, 0);
    mWide.assign(mWidened ? std::size_t(mPeriod) * 2 : 0, 0);
    return 0;
}

std::int32_t AlsaOutput::Start() {
    if (mPcm == nullptr)
        return kFailed;
    if (mThread.joinable())
        return 0;
    const AlsaMessageScope quiet;
    // A stopped stream is set up again; a fresh one is already prepared.
    if (snd_pcm_state(mPcm) != SND_PCM_STATE_PREPARED) {
        if (const int error = snd_pcm_prepare(mPcm); error < 0)
            return Fail(error, false);
    }
    // The feeder never reads the eventfd, so the count written by an earlier Stop is still there;
    // left in place, it would end the new feeder at its first poll. With nothing to read, the
    // non-blocking read just fails.
    std::uint64_t drained = 0;
    [[maybe_unused]] ssize_t ignored = read(mWake, &drained, sizeof(drained));
    mPending = 0;
    mWritten = 0;
    mStopping = false;
    mThread = std::thread([this] { Run(); });
    return 0;
}

// The flag ends a feeder that is busy writing, the eventfd one that sleeps in poll. The PCM is
// dropped after the join, when no other thread uses it. Must not be called from the engine's
// callback: that runs on the feeder, which cannot join itself.
void AlsaOutput::Stop() {
    if (!mThread.joinable())
        return;
    mStopping = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = write(mWake, &one, sizeof(one));
    mThread.join();
    if (mPcm != nullptr)
        snd_pcm_drop(mPcm);
}

// May be called at any stage of a partly finished Open, and again after a Close.
void AlsaOutput::Close() {
    Stop();
    if (mPcm != nullptr) {
        snd_pcm_close(mPcm);
        mPcm = nullptr;
    }
    if (mWake >= 0) {
        close(mWake);
        mWake = -1;
    }
}

// The callback runs only when the last period has been taken in full, so a short write or a
// recovered underrun offers the remaining frames again instead of losing them. Without a callback
// the buffer goes out as it is, silent since Configure zeroed it.
bool AlsaOutput::WritePeriod() {
    if (mPending == 0) {
        if (mInterleaved16 != nullptr)
            mInterleaved16(mInterleavedContext, mSamples.data(), mPeriod);
        if (mWidened) {
            // Moves the sample into the upper 16 bits; the unsigned steps avoid shifting a
            // negative number. -2 becomes 0xFFFE, then 0xFFFE0000, which is -131072 or -2 * 65536.
            for (std::size_t i = 0; i < mSamples.size(); ++i)
                mWide[i] = std::int32_t(std::uint32_t(std::uint16_t(mSamples[i])) << 16);
        }
        mPending = mPeriod;
    }
    // Counted in samples, two per frame: with 160 of 480 frames pending, writing resumes at sample
    // 640.
    const std::size_t offset = std::size_t(mPeriod - mPending) * 2;
    const void* data = mWidened ? static_cast<const void*>(mWide.data() + offset)
                                : static_cast<const void*>(mSamples.data() + offset);
    const snd_pcm_sframes_t taken = snd_pcm_writei(mPcm, data, mPending);
    if (taken == -EAGAIN)
        return true;
    if (taken < 0)
        return snd_pcm_recover(mPcm, int(taken), 1) == 0;
    mPending -= std::uint32_t(taken);
    if (mPending == 0)
        mWritten.fetch_add(1);
    return true;
}

void AlsaOutput::Run() {
    RaiseFeederPriority();
    // Underruns and a vanished device are recovered from or end the feeder; their lines say nothing more.
    const AlsaMessageScope quiet;
    const int count = snd_pcm_poll_descriptors_count(mPcm);
    if (count <= 0)
        return;
    std::vector<pollfd> fds(std::size_t(count) + 1);
    snd_pcm_poll_descriptors(mPcm, fds.data(), unsigned(count));
    // The eventfd takes the slot after the PCM's own descriptors, which must stay together at the
    // front for the revents call below.
    fds[std::size_t(count)] = pollfd{mWake, POLLIN, 0};
    // A device that always has room (the null PCM) never makes the feeder poll: the flag ends it too.
    while (!mStopping.load()) {
        snd_pcm_sframes_t avail = snd_pcm_avail_update(mPcm);
        if (avail < 0) {
            if (snd_pcm_recover(mPcm, int(avail), 1) < 0)
                return;
            continue;
        }
        // After a short write, room for the rest is enough; a new period waits for room for all of
        // it.
        if (avail >= snd_pcm_sframes_t(mPending > 0 ? mPending : mPeriod)) {
            if (!WritePeriod())
                return;
            continue;
        }
        // A stream that does not start on its own (a partial period queued) is started here.
        if (snd_pcm_state(mPcm) == SND_PCM_STATE_PREPARED && snd_pcm_start(mPcm) < 0)
            return;
        // The timeout makes the loop look at the flag and the stream again at least once a second,
        // even if no descriptor fires.
        if (poll(fds.data(), nfds_t(fds.size()), 1000) < 0 && errno != EINTR)
            return;
        if (fds[std::size_t(count)].revents != 0)
            return;
        unsigned short events = 0;
        snd_pcm_poll_descriptors_revents(mPcm, fds.data(), unsigned(count), &events);
        // Only a disconnected device ends the feeder here. Other errors, such as an underrun, are
        // left to snd_pcm_avail_update at the top of the loop, which reports them for recovery.
        if ((events & (POLLERR | POLLNVAL)) != 0 && snd_pcm_state(mPcm) == SND_PCM_STATE_DISCONNECTED)
            return;
    }
}

std::vector<AlsaOutput::CardDevice> AlsaOutput::ListCardDevices() {
    const AlsaMessageScope quiet;
    std::vector<CardDevice> devices;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        char control[32];
        std::snprintf(control, sizeof(control), "hw:%d", card);
        snd_ctl_t* ctl = nullptr;
        if (snd_ctl_open(&ctl, control, 0) < 0)
            continue;
        snd_ctl_card_info_t* info = nullptr;
        snd_ctl_card_info_alloca(&info);
        if (snd_ctl_card_info(ctl, info) == 0) {
            const std::string cardName = snd_ctl_card_info_get_name(info);
            const std::string cardId = snd_ctl_card_info_get_id(info);
            snd_pcm_info_t* pcmInfo = nullptr;
            snd_pcm_info_alloca(&pcmInfo);
            int device = -1;
            while (snd_ctl_pcm_next_device(ctl, &device) == 0 && device >= 0) {
                snd_pcm_info_set_device(pcmInfo, unsigned(device));
                snd_pcm_info_set_subdevice(pcmInfo, 0);
                snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_PLAYBACK);
                // Fails for a device without a playback stream, such as one that only captures.
                if (snd_ctl_pcm_info(ctl, pcmInfo) < 0)
                    continue;
                CardDevice entry;
                entry.name = cardName + ": " + snd_pcm_info_get_name(pcmInfo) + " [" + cardId + "," +
                             std::to_string(device) + "]";
                entry.cardId = cardId;
                entry.device = device;
                devices.push_back(std::move(entry));
            }
        }
        snd_ctl_close(ctl);
    }
    return devices;
}

std::string AlsaOutput::PcmName(const CardDevice& device, Mode mode) {
    return std::string(mode == Mode::kDirect ? "hw" : "plughw") + ":CARD=" + device.cardId +
           ",DEV=" + std::to_string(device.device);
}
