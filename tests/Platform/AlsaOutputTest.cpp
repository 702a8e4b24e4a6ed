/*
 * Drives the ALSA and null audio outputs through opening, starting, stopping and closing, and
 * checks period sizes, result codes and resting. An output pulls samples through CountPull while
 * the test thread goes on, so the two share atomics such as those in Pulls. For the same reason a
 * test polls counters with WaitFor instead of expecting a value right after Start. The callback is
 * set before Open, and Start succeeds only on an opened output.
 */
#include "Platform/AlsaOutput.h"

#include "Platform/NullAudioOutput.h"
#include "support/AlsaNullConfig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

struct Pulls {
    std::atomic<std::uint64_t> calls{0};
    std::atomic<std::uint32_t> lastFrames{0};
};

// Two samples are written per frame, left and right interleaved. The frame count is stored before
// the call is counted, so a reader that sees the new count also sees a size at least that recent.
void CountPull(void* context, std::int16_t* buffer, std::uint32_t frames) {
    auto* pulls = static_cast<Pulls*>(context);
    for (std::uint32_t i = 0; i < frames * 2; ++i)
        buffer[i] = std::int16_t(i);
    pulls->lastFrames = frames;
    pulls->calls.fetch_add(1);
}

// The condition is tested before the deadline, so one that already holds returns at once; a slow
// machine gets up to 30 seconds.
template <typename Condition> bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(AudioOutputTest, LatencyRoundsUpToWholeBlocksOf256Frames) {
    struct Case {
        std::int32_t ms;
        std::int32_t rate;
        std::uint32_t frames;
    };
    // 10 ms at 48000 is 480 frames, rounded up to 512; 20 ms at 44100 is 882, giving 1024. 3 ms
    // gets the same 2048 as 0 ms, not the 256 its 144 frames would round to. One second at 96000
    // is held to the maximum, and rate 0 gives the 48000 result.
    for (const Case& c : {Case{10, 48000, 512}, Case{3, 48000, 2048}, Case{0, 48000, 2048},
                          Case{5, 48000, 256}, Case{10, 44100, 512}, Case{20, 44100, 1024},
                          Case{1000, 96000, AudioOutput::kMaximumPeriodFrames}, Case{10, 0, 512}})
        EXPECT_EQ(AudioOutput::PeriodFramesFor(c.ms, c.rate), c.frames) << c.ms << " ms at " << c.rate;
}

TEST(AlsaOutputTest, PlugModeRunsFiftyPeriodsOnTheNullDevice) {
    AlsaNullConfig config;
    Pulls pulls;
    AlsaOutput output(AlsaOutput::Mode::kPlug);
    output.SetInterleaved16Callback(&CountPull, &pulls);
    ASSERT_EQ(output.Open("default", 48000, 10), 0);
    EXPECT_EQ(output.SampleRate(), 48000);
    EXPECT_EQ(output.PeriodFrames(), 512u);
    EXPECT_EQ(output.Periods(), AlsaOutput::kPlugPeriods);
    EXPECT_FALSE(output.IsWidened());
    ASSERT_EQ(output.Start(), 0);
    EXPECT_TRUE(WaitFor([&] { return output.PeriodsWritten() >= 50; }));
    output.Stop();
    EXPECT_EQ(pulls.lastFrames.load(), 512u);
    // Once Stop has returned no callback runs.
    const std::uint64_t calls = pulls.calls.load();
    // Nearly two periods long (512 frames at 48000 last about 10.7 ms), so a loop still pulling at
    // that pace would show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pulls.calls.load(), calls);

    // A stopped output starts again.
    ASSERT_EQ(output.Start(), 0);
    EXPECT_TRUE(WaitFor([&] { return output.PeriodsWritten() >= 5; }));
    output.Close();
    // Unlike Stop, Close gives up the device, so Start needs another Open first.
    EXPECT_EQ(output.Start(), AudioOutput::kFailed);
}

TEST(AlsaOutputTest, DirectModeTakesTheLatencyUnroundedAndTwoPeriods) {
    AlsaNullConfig config;
    Pulls pulls;
    AlsaOutput output(AlsaOutput::Mode::kDirect);
    output.SetInterleaved16Callback(&CountPull, &pulls);
    ASSERT_EQ(output.Open("vtnull", 48000, 10), 0);
    // 48000 * 10 / 1000 = 480, where plug mode opens with 512 for the same request.
    EXPECT_EQ(output.PeriodFrames(), 480u);
    EXPECT_EQ(output.Periods(), AlsaOutput::kDirectPeriods);
    ASSERT_EQ(output.Start(), 0);
    EXPECT_TRUE(WaitFor([&] { return output.PeriodsWritten() >= 50; }));
    output.Close();
    EXPECT_EQ(pulls.lastFrames.load(), 480u);

    // Rate 0 takes the first rate of the probe table the device accepts; 0 ms counts as 10 ms.
    ASSERT_EQ(output.Open("vtnull", 0, 0), 0);
    EXPECT_EQ(output.SampleRate(), 48000);
    EXPECT_EQ(output.PeriodFrames(), 480u);
}

TEST(AlsaOutputTest, FailuresLeaveTheOutputClosedWithTheirCodes) {
    AlsaNullConfig config;
    AlsaOutput output(AlsaOutput::Mode::kDirect);
    EXPECT_EQ(output.Open("no-such-pcm", 48000, 10), AudioOutput::kFailed);
    EXPECT_EQ(output.Open("", 48000, 10), AudioOutput::kFailed);
    EXPECT_EQ(output.Start(), AudioOutput::kFailed);
    struct Case {
        int error;
        bool configuring;
        std::int32_t result;
    };
    // A busy device reports the same code in either phase, -EINVAL while configuring means a
    // refused format, and -ENOENT falls to the general failure.
    for (const Case& c :
         {Case{-EBUSY, false, AudioOutput::kDeviceBusy}, Case{-EBUSY, true, AudioOutput::kDeviceBusy},
          Case{-EINVAL, true, AudioOutput::kFormatRefused}, Case{-ENOENT, false, AudioOutput::kFailed}})
        EXPECT_EQ(AlsaOutput::ResultForError(c.error, c.configuring), c.result) << c.error;
}

TEST(NullAudioOutputTest, PacesPeriodsOfTheRoundedLatency) {
    Pulls pulls;
    NullAudioOutput output;
    output.SetInterleaved16Callback(&CountPull, &pulls);
    ASSERT_EQ(output.Open("", 48000, 10), 0);
    EXPECT_EQ(output.PeriodFrames(), 512u);
    ASSERT_EQ(output.Start(), 0);
    EXPECT_TRUE(WaitFor([&] { return output.PeriodsPulled() >= 5; }));
    output.Close();
    EXPECT_EQ(pulls.lastFrames.load(), 512u);
    EXPECT_EQ(output.Start(), AudioOutput::kFailed);
}

// Resting: no period is pulled while the query says the engine has nothing to play; each wake pulls one
// period at once and asks again, and once the query says otherwise the pacing resumes.
TEST(NullAudioOutputTest, RestsWhileTheQuerySaysSoAndAWakePullsAtOnce) {
    // Declared before the output, the counters and the flag are destroyed after it, so the
    // pointers it holds stay valid for its whole life.
    Pulls pulls;
    std::atomic<bool> resting{true};
    NullAudioOutput output;
    output.SetInterleaved16Callback(&CountPull, &pulls);
    output.SetRestQuery([](void* context) { return static_cast<std::atomic<bool>*>(context)->load(); },
                        &resting);
    ASSERT_EQ(output.Open("", 48000, 10), 0);
    ASSERT_EQ(output.Start(), 0);
    ASSERT_TRUE(WaitFor([&] { return output.RestsTaken() >= 1; }));
    // Read only once a rest is counted: the number then stands still until a wake.
    const std::uint64_t atRest = output.PeriodsPulled();
    EXPECT_EQ(atRest, 1u) << "the first period is pulled, then the output rests";
    AudioOutput::WakeResting();
    ASSERT_TRUE(WaitFor([&] { return output.RestsTaken() >= 2; }));
    EXPECT_EQ(output.PeriodsPulled(), atRest + 1) << "a wake pulls one period, then rests again";
    // Cleared before the wake, since the query is asked again right after the woken period; in the
    // other order the output could rest again with no further wake coming.
    resting = false;
    AudioOutput::WakeResting();
    // One of these six came from the first wake, so at least five more follow once resting ends.
    EXPECT_TRUE(WaitFor([&] { return output.PeriodsPulled() >= atRest + 6; }));
    EXPECT_EQ(output.RestsTaken(), 2u);
    // A resting output stops at once.
    resting = true;
    // No wake is needed here: the query is also asked while periods are being paced.
    ASSERT_TRUE(WaitFor([&] { return output.RestsTaken() >= 3; }));
    output.Close();
}

} // namespace
