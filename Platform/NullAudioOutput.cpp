/*
 * Paces audio pulls on a thread of its own: Open sizes the buffers, Start launches Run, and Stop
 * raises an atomic flag and joins. Each turn of Run fills one period, preferring the interleaved
 * callback to the planar one, then rests or sleeps to the next deadline.
 */
#include "Platform/NullAudioOutput.h"

#include <ctime>

NullAudioOutput::~NullAudioOutput() {
    Close();
}

std::int32_t NullAudioOutput::Open(const char*, std::int32_t sampleRate, std::int32_t latencyMs) {
    // Joins a running thread first, since it writes into the buffers resized below.
    Close();
    mRate = sampleRate > 0 ? sampleRate : kDefaultRate;
    mPeriod = PeriodFramesFor(latencyMs > 0 ? latencyMs : kDefaultLatencyMs, mRate);
    mInterleaved.assign(std::size_t(mPeriod) * 2, 0);
    mLeft.assign(mPeriod, 0.0f);
    mRight.assign(mPeriod, 0.0f);
    mOpen = true;
    return 0;
}

std::int32_t NullAudioOutput::Start() {
    if (!mOpen)
        return kFailed;
    if (mThread.joinable())
        return 0;
    mStopping = false;
    mPulled = 0;
    mRests = 0;
    mThread = std::thread([this] { Run(); });
    return 0;
}

void NullAudioOutput::Stop() {
    // Set before the wake, so a resting thread sees it when it rechecks.
    mStopping = true;
    WakeResting();
    if (mThread.joinable())
        mThread.join();
}

void NullAudioOutput::Close() {
    Stop();
    mOpen = false;
}

void NullAudioOutput::Run() {
    RaiseFeederPriority();
    // 512 frames at 48000 Hz give 10666666 ns; the product needs 64 bits.
    const std::int64_t periodNanos = std::int64_t(mPeriod) * 1000000000LL / mRate;
    timespec due{};
    clock_gettime(CLOCK_MONOTONIC, &due);
    while (!mStopping.load()) {
        if (mInterleaved16 != nullptr) {
            mInterleaved16(mInterleavedContext, mInterleaved.data(), mPeriod);
            Deliver(mInterleaved.data(), mPeriod);
        } else if (mPlanarFloat != nullptr) {
            mPlanarFloat(mPlanarContext, mLeft.data(), mRight.data(), mPeriod);
        }
        mPulled.fetch_add(1);
        if (mRestQuery != nullptr && MayRest()) {
            // Read before the query, so a wake arriving in between still shows as a changed epoch
            // and ends the rest.
            const std::uint32_t epoch = RestEpoch();
            if (mRestQuery(mRestContext)) {
                mRests.fetch_add(1);
                while (!mStopping.load() && mRestQuery(mRestContext)) {
                    RestUntilWoken(epoch, kLongestRestMs);
                    if (RestEpoch() != epoch)
                        break;
                }
                // The periods slept through are not made up: pulling resumes from now.
                clock_gettime(CLOCK_MONOTONIC, &due);
                continue;
            }
        }
        // Counts from the last deadline, not from now, so callback time adds no drift.
        std::int64_t nanos = due.tv_nsec + periodNanos;
        due.tv_sec += time_t(nanos / 1000000000LL);
        due.tv_nsec = long(nanos % 1000000000LL);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) != 0 && !mStopping.load()) {
        }
    }
}
