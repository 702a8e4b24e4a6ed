// The engine's bridged blocks: the host's blocks move the engine's timeline, disposed players leave the
// list and are deleted later, and the bridge's thread never waits for the engine lock.
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/VstAbi.h"
#include "CORVEX/UtilityKit/CxClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

class CountedPlayer : public SongPlayer {
public:
    explicit CountedPlayer(int* deleted) : deleted(deleted) {}
    ~CountedPlayer() override { ++*deleted; }
    int* deleted;
};

class RTAudioEngineBridgeTest : public ::testing::Test {
protected:
    void Block(int32 port) {
        int32 count = 0;
        engine.ProcessBridgeBlock(true, 0, 0, 512, &count, events.data(), int32(events.size()), port);
    }

    CxManualClock clock;
    RTAudioEngine engine;
    std::vector<VstMidiEvent> events = std::vector<VstMidiEvent>(64);
};

TEST_F(RTAudioEngineBridgeTest, HostBlocksMoveTheTimelineOnceAndDisposedPlayersGoLater) {
    int deleted = 0;
    auto* done = new CountedPlayer(&deleted);
    done->disposeRequested = true;
    engine.AddPlayer(done, 7);

    // Each port's first block takes the counter; the first port in step moves it on, once per block.
    const struct {
        int32 port;
        uint64 counter;
    } steps[] = {{0, 0}, {1, 0}, {0, 512}, {1, 512}, {0, 1024}};
    for (const auto& step : steps) {
        Block(step.port);
        EXPECT_EQ(engine.OutputSampleCounter(), step.counter) << step.port;
    }
    EXPECT_EQ(engine.CountPlayers(), 0) << "the first block took the disposed player out";
    EXPECT_EQ(deleted, 0) << "other threads may still hold it";
    clock.Advance(RTAudioEngine::kDisposalDelay + 1);
    Block(0);
    EXPECT_EQ(deleted, 1);
}

TEST_F(RTAudioEngineBridgeTest, WhileAnotherThreadHoldsTheEngineLockNothingWaitsAndNoPlayerIsLost) {
    int deleted = 0;
    auto* done = new CountedPlayer(&deleted);
    done->disposeRequested = true;
    engine.AddPlayer(done, 7);

    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> engineGuard(engine.EngineLock());
        std::unique_lock<std::mutex> guard(mutex);
        held = true;
        changed.notify_all();
        changed.wait(guard, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return held; }));
    }
    // Run apart, so that a wait for the lock fails the test instead of hanging it.
    auto bridged = std::async(std::launch::async, [&] {
        Block(0);
        Block(0);
        return engine.TryDisposePlayerAt(0);
    });
    const bool answered = bridged.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    {
        std::lock_guard<std::mutex> guard(mutex);
        release = true;
        changed.notify_all();
    }
    holder.join();
    ASSERT_TRUE(answered);
    EXPECT_FALSE(bridged.get());
    EXPECT_EQ(engine.CountPlayers(), 1) << "the player waits in the list";
    EXPECT_EQ(engine.OutputSampleCounter(), 0u) << "the skipped blocks moved nothing";

    EXPECT_TRUE(engine.TryDisposePlayerAt(0));
    EXPECT_EQ(engine.CountPlayers(), 0);
    EXPECT_FALSE(engine.TryDisposePlayerAt(0)) << "no player there";
    clock.Advance(RTAudioEngine::kDisposalDelay + 1);
    engine.PurgeDisposedPlayers();
    EXPECT_EQ(deleted, 1);
}

} // namespace
