// A song player started on the MIDI clock, with the in-memory MIDI backend and a manual clock moved
// straight to each due time: the MIDI-device tracks play at exact microsecond times, the other tracks
// stay silent, the end stops the player once, and a loop reports its start.
#include "BaseClasses/Audio/SongPlayer.h"

#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "FakePlayerSong.h"
#include "Platform/MidiPortsMemory.h"

#include <gtest/gtest.h>

namespace {

struct Log {
    std::vector<std::pair<int32, float>> positions;
    int32 stops = 0;
};

void OnPosition(int32 tick, float tempo, void* argument) {
    static_cast<Log*>(argument)->positions.emplace_back(tick, tempo);
}

void OnStopped(void* argument) {
    ++static_cast<Log*>(argument)->stops;
}

class SongPlayerClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto memory = std::make_unique<MidiPortsMemory>();
        ports = memory.get();
        ports->AddOutput("Synth: Port 1");
        ports->SetTimeSource([] { return MonotonicTime(); });
        SetMidiEngine(std::make_unique<RTMidiEngine>(std::move(memory), false));
        ASSERT_EQ(ExistingMidiEngine()->SetMainOutput("Synth: Port 1"), 0);
        origin = MonotonicTime();
        ExistingMidiEngine()->Clock()->Now(); // the clock's time 0 is the manual clock's present
    }
    void TearDown() override { SetMidiEngine(nullptr); }

    // Runs the clock like an ideal timer until nothing is pending or the time passes until.
    void RunClock(int64 until) {
        MidiClock& clock = *ExistingMidiEngine()->Clock();
        for (int guard = 0; guard < 100000; ++guard) {
            const int64 next = clock.NextDueTime();
            if (next < 0 || next > until)
                return;
            manual.Set(origin + next);
            clock.Tick();
        }
        FAIL() << "the clock never ran dry";
    }

    std::vector<std::pair<int64, uint32>> Sent() const {
        std::vector<std::pair<int64, uint32>> sent;
        for (const auto& message : ports->Sent())
            sent.emplace_back(message.time - origin, message.message);
        return sent;
    }

    CxManualClock manual;
    MidiPortsMemory* ports = nullptr;
    int64 origin = 0;
    Log log;
};

// 120 BPM on the clock's microseconds: a tick is 15 x 1,000,000 / (64 x 120) = 1953.125 us.
int64 Micros(int32 tick) {
    return int64(double(tick) * 15.0 * 1000000.0 / (64.0 * 120.0));
}

TEST_F(SongPlayerClockTest, MidiTracksPlayAtExactTimesAndTheEndStopsThePlayerOnce) {
    auto* song = new FakePlayerSong(120.0f, 1024);
    const std::vector<FakePlayerSong::Note> notes = {
        {0, 0, 60, 100}, {256, 1, 60, 0}, {700, 0, 64, 90}, {1000, 1, 64, 0}};
    song->AddTrack(PlayerTrack::kMidiDevice, 4, notes).info.outputId = uint32(-1);
    song->AddTrack(PlayerTrack::kSoundFont, 1, notes);
    song->AddTrack(PlayerTrack::kMidiDevice, 2, notes).info.muted = true;
    SongPlayer player(song, false, true);
    player.SetCallbacks(&OnPosition, &OnStopped, &log);
    player.Start(0, 0, -1, false);
    EXPECT_TRUE(player.clockDriven.load());
    EXPECT_EQ(song->rate, 1000000) << "the player's samples are the clock's microseconds";
    RunClock(10000000);

    EXPECT_EQ(
        Sent(),
        (std::vector<std::pair<int64, uint32>>{
            {0, 0x643C93}, {Micros(256), 0x003C83}, {Micros(700), 0x5A4093}, {Micros(1000), 0x004083}}));
    EXPECT_FALSE(player.running.load());
    EXPECT_EQ(log.stops, 1);
    EXPECT_EQ(log.positions.front(), (std::pair<int32, float>{0, 120.0f}));
    EXPECT_EQ(ExistingMidiEngine()->Clock()->CountPending(), 0);
}

TEST_F(SongPlayerClockTest, ALoopOnTheClockReportsItsStartAndPlaysOn) {
    auto* song = new FakePlayerSong(120.0f, 4096);
    song->AddTrack(PlayerTrack::kMidiDevice, 1, {{0, 0, 60, 100}, {100, 1, 60, 0}}).info.outputId =
        uint32(-1);
    SongPlayer player(song, false, false);
    player.SetCallbacks(&OnPosition, &OnStopped, &log);
    player.Start(0, 0, 512, true);
    // Three passes of 512 ticks (1 s each), up to the third wrap's loop event.
    RunClock(Micros(3 * 512) - 2);
    player.Stop();
    std::vector<int64> onsets;
    for (const auto& [time, message] : Sent())
        if ((message & 0xF0) == 0x90)
            onsets.push_back(time);
    // Each wrap's first note is due at the wrap; the clock sends it with the loop event queued one
    // microsecond before (a tick runs what falls due within its early margin).
    EXPECT_EQ(onsets, (std::vector<int64>{0, Micros(512) - 1, Micros(1024) - 1}));
    // Reports are off for this player: the start and the stop report nothing, each wrap reports anyway.
    EXPECT_EQ(log.positions, (std::vector<std::pair<int32, float>>{{0, 120.0f}, {0, 120.0f}}));
    EXPECT_EQ(log.stops, 0);
    EXPECT_FALSE(player.running.load());
    EXPECT_EQ(ExistingMidiEngine()->Clock()->CountPending(), 0) << "the stop empties the clock";
}

} // namespace
