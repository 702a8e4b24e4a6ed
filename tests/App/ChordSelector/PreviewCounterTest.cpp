#include "App/ChordSelector/PreviewCounter.h"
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
        while (PreviewCounter::Users() > 0)
            PreviewCounter::Release();
        PreviewCounter::SetPreviewFunctions(nullptr, nullptr, nullptr);
        PreviewCounter::SetPreviewEndedFunction(nullptr);
        PreviewCounter::previewEnd.store(0);
        PreviewCounter::silenceAt.store(0);
    }

    CxManualClock clock;
    std::atomic<uint32> stopped{0};
    std::atomic<int32> silenced{0};
};

TEST_F(PreviewCounterTest, ServesDueDeadlinesAndLeavesLaterOnes) {
    PreviewCounter::lastPreviewFlags.store(77);
    PreviewCounter::previewEnd.store(12345);
    PreviewCounter::Acquire();
    // A start clears the deadline and the flags of the run before.
    EXPECT_EQ(PreviewCounter::previewEnd.load(), 0);
    EXPECT_EQ(PreviewCounter::lastPreviewFlags.load(), PreviewCounter::kStartFlags);

    const int32 served = PreviewCounter::ServedCount();
    PreviewCounter::lastPreviewFlags.store(9);
    PreviewCounter::SetPreviewEnd(clock.SystemTime() + 3000000);
    PreviewCounter::silenceAt.store(clock.SystemTime() + 5000000);
    PreviewCounter::Wake();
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

TEST_F(PreviewCounterTest, TheLastHolderStopsItAndAStrayReleaseDoesNothing) {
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
