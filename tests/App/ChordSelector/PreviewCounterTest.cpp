/*
 * Exercises the shared static state of PreviewCounter: its holder count, its two deadlines and the
 * handlers it calls. Time comes from a manual clock, so a test sets deadlines, moves the clock and
 * then polls with WaitFor until a handler has left its trace in an atomic. Because that state
 * outlives each fixture, teardown puts it back before the next test.
 */
#include "App/ChordSelector/PreviewCounter.h"

#include "App/ChordSelector/ChordButtonSettings.h"
#include "App/ChordSelector/UIChordButton.h"
#include "BaseClasses/Harmony/Chord.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class PreviewCounterTest : public ::testing::Test {
protected:
    void SetUp() override {
        PreviewCounter::SetPreviewFunctions(
            nullptr, [this](uint32 flags) { stopped.store(flags); }, [this] { silenced.fetch_add(1); });
    }
    void TearDown() override {
        // A test may end still holding the counter, also when an ASSERT leaves it early. Releasing
        // down to zero comes first, while the handlers are still set.
        while (PreviewCounter::Users() > 0)
            PreviewCounter::Release();
        // The handlers from SetUp capture this fixture, so they must not stay registered after it
        // is gone.
        PreviewCounter::SetPreviewFunctions(nullptr, nullptr, nullptr);
        PreviewCounter::SetPreviewEndedFunction(nullptr);
        PreviewCounter::previewEnd.store(0);
        PreviewCounter::silenceAt.store(0);
    }

    CxManualClock clock;
    // Holds the flags passed to the last stop; 0 means no stop yet.
    std::atomic<uint32> stopped{0};
    std::atomic<int32> silenced{0};
};

TEST_F(PreviewCounterTest, ServesDueDeadlinesAndLeavesLaterOnes) {
    // Stale values, so that the checks after Acquire show a real reset and not mere defaults.
    PreviewCounter::lastPreviewFlags.store(77);
    PreviewCounter::previewEnd.store(12345);
    PreviewCounter::Acquire();
    // A start clears the deadline and the flags of the run before.
    EXPECT_EQ(PreviewCounter::previewEnd.load(), 0);
    EXPECT_EQ(PreviewCounter::lastPreviewFlags.load(), PreviewCounter::kStartFlags);

    const int32 served = PreviewCounter::ServedCount();
    // Stored after Acquire, which would overwrite it; the stop handler must receive this 9.
    PreviewCounter::lastPreviewFlags.store(9);
    PreviewCounter::SetPreviewEnd(clock.SystemTime() + 3000000);
    PreviewCounter::silenceAt.store(clock.SystemTime() + 5000000);
    PreviewCounter::Wake();
    // One microsecond short of the deadline; the next step of 1 reaches it exactly, which already
    // counts as due.
    clock.Advance(2999999);
    EXPECT_EQ(stopped.load(), 0u);
    clock.Advance(1);
    ASSERT_TRUE(WaitFor([&] { return stopped.load() == 9u; }));
    EXPECT_EQ(PreviewCounter::previewEnd.load(), 0);
    EXPECT_NE(PreviewCounter::silenceAt.load(), 0);
    EXPECT_EQ(silenced.load(), 0);
    clock.Advance(2000000);
    ASSERT_TRUE(WaitFor([&] { return silenced.load() == 1; }));
    EXPECT_EQ(PreviewCounter::silenceAt.load(), 0);
    EXPECT_EQ(PreviewCounter::ServedCount(), served + 2);
}

// A chord button's short click lets its chord sound for three seconds; then the preview ends and the
// chord preview instrument is silenced. A longer press ends it at once, deadlines and all, and a new
// preview never inherits the silence deadline of the one before.
TEST_F(PreviewCounterTest, AChordClicksEndSilencesTheChordInstrument) {
    constexpr uint32 kChord = ChordButtonSettings::kPreviewChord | 0x1;
    const Chord chord = Chord::ChordFromText("C");
    PreviewCounter::Acquire();

    // Left over on purpose: if PreviewChord kept it, the 200000 step below would pass it.
    PreviewCounter::silenceAt.store(clock.SystemTime() + 100);
    ASSERT_TRUE(PreviewCounter::PreviewChord(kChord, chord, nullptr));
    const int64 start = PreviewCounter::previewStart.load();
    EXPECT_EQ(PreviewCounter::silenceAt.load(), 0);
    clock.Advance(200000);
    UIChordButton::EndClickPreview(kChord);
    // The three seconds count from the preview's start, not from the button's release.
    EXPECT_EQ(PreviewCounter::previewEnd.load(), start + 3000000);
    EXPECT_EQ(PreviewCounter::silenceAt.load(), start + 3000000);
    clock.Advance(2799999);
    EXPECT_EQ(silenced.load(), 0);
    clock.Advance(1);
    ASSERT_TRUE(WaitFor([&] { return silenced.load() == 1 && stopped.load() == kChord; }));
    EXPECT_EQ(PreviewCounter::silenceAt.load(), 0);

    // Still holds kChord from the first click, which would satisfy the check below without a new
    // stop.
    stopped.store(0);
    ASSERT_TRUE(PreviewCounter::PreviewChord(kChord, chord, nullptr));
    PreviewCounter::SetChordPreviewEnd(PreviewCounter::previewStart.load() + 3000000);
    clock.Advance(400000);
    UIChordButton::EndClickPreview(kChord);
    // No waiting here: the long press stops the preview within the call itself.
    EXPECT_EQ(stopped.load(), kChord);
    EXPECT_EQ(PreviewCounter::previewEnd.load(), 0);
    EXPECT_EQ(PreviewCounter::silenceAt.load(), 0);
    clock.Advance(5000000);
    const int32 served = PreviewCounter::ServedCount();
    // A deadline of now is due at once. Once it is served, the counter has run after the
    // five-second step, so an unchanged silenced count proves no old silence deadline survived.
    PreviewCounter::SetPreviewEnd(clock.SystemTime());
    ASSERT_TRUE(WaitFor([&] { return PreviewCounter::ServedCount() == served + 1; }));
    EXPECT_EQ(silenced.load(), 1);
}

TEST_F(PreviewCounterTest, TheLastHolderStopsItAndAStrayReleaseDoesNothing) {
    // Without a holder, the count stays at 0 and does not go to -1.
    PreviewCounter::Release();
    EXPECT_EQ(PreviewCounter::Users(), 0);
    EXPECT_FALSE(PreviewCounter::IsRunning());
    PreviewCounter::Acquire();
    PreviewCounter::Acquire();
    PreviewCounter::Release();
    EXPECT_TRUE(PreviewCounter::IsRunning());
    PreviewCounter::Release();
    EXPECT_FALSE(PreviewCounter::IsRunning());
    EXPECT_EQ(PreviewCounter::Users(), 0);
    PreviewCounter::Release();
    EXPECT_EQ(PreviewCounter::Users(), 0);
}

TEST_F(PreviewCounterTest, AnEndedPreviewRunsItsHandlerOnTheCounter) {
    std::atomic<int32> ended{0};
    PreviewCounter::SetPreviewEndedFunction([&] { ended.fetch_add(1); });
    PreviewCounter::Acquire();
    PreviewCounter::MarkPreviewEnded();
    ASSERT_TRUE(WaitFor([&] { return ended.load() == 1; }));
}

} // namespace
