// PLAY to the first rendered block on the "Null" output of an idle engine: the output rests while
// nothing plays, so the start must wake it rather than wait for it. Each iteration lets the engine go
// idle (the output resting), cues a registered player and times until the render thread has rendered the
// player's first block. Goal: at most 20 ms; the output's period is 10.67 ms.
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/RenderRest.h"
#include "tools/render/NoteListPlayer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class TimedPlayer : public NoteListPlayer {
public:
    // It ends by itself a few blocks after it starts.
    TimedPlayer() : NoteListPlayer({}, 2048) {}
    void RenderBlock(uint64 position, uint32 frames, float* mix, float* left, float* right) override {
        const bool first = running.load() && !rendered.load();
        NoteListPlayer::RenderBlock(position, frames, mix, left, right);
        if (first) {
            firstBlock = Clock::now().time_since_epoch().count();
            rendered = true;
        }
    }
    std::atomic<bool> rendered{false};
    std::atomic<Clock::rep> firstBlock{0};
};

template <typename Condition> bool WaitFor(Condition condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void BM_PlayToFirstBlock(benchmark::State& state) {
    RTAudioEngine engine;
    if (engine.SetDevice("Null", "", 48000, 10, 0, true) != 0) {
        state.SkipWithError("no Null output");
        return;
    }
    TimedPlayer player;
    engine.AddPlayer(&player, 1);
    double worst = 0;
    for (auto _ : state) {
        if (!WaitFor([&] { return !player.running.load() && RenderRest::IsResting(); })) {
            state.SkipWithError("the engine did not go idle");
            break;
        }
        // The output's rest begins after its last pull; give it that period.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        player.rendered = false;
        const Clock::time_point start = Clock::now();
        // The song player's Cue wakes the engine; this list player leaves that to its caller.
        player.Cue();
        RenderRest::Wake();
        if (!WaitFor([&] { return player.rendered.load(); })) {
            state.SkipWithError("no block was rendered");
            break;
        }
        const double seconds = std::chrono::duration<double>(Clock::duration(player.firstBlock.load()) -
                                                             start.time_since_epoch())
                                   .count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000.0;
    engine.RemovePlayer(&player);
}

} // namespace

BENCHMARK(BM_PlayToFirstBlock)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
