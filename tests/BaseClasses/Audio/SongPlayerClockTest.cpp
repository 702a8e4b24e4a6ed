// A song player started on the MIDI clock, with the in-memory MIDI backend and a manual clock moved
// straight to each due time: the MIDI-device tracks play at exact microsecond times, the other tracks
// stay silent, the end stops the player once, and a loop reports its start.
#include "BaseClasses/Audio/SongPlayer.h"

#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxList.h"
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
    void TearDown() override {
        gVSTBridgeMode = 0;
        SetMidiEngine(nullptr);
    }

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

    // The note numbers of the note-ons sent, in order, and their times.
    std::vector<std::pair<int64, int32>> Onsets() const {
        std::vector<std::pair<int64, int32>> onsets;
        for (const auto& [time, message] : Sent())
            if ((message & 0xF0) == 0x90)
                onsets.emplace_back(time, int32((message >> 8) & 0x7F));
        return onsets;
    }
    static std::vector<int32> Numbers(const std::vector<std::pair<int64, int32>>& onsets) {
        std::vector<int32> numbers;
        for (const auto& onset : onsets)
            numbers.push_back(onset.second);
        return numbers;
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

// A note every step ticks from 0 to length, numbered 60, 61, ... in order, 20 ticks long.
std::vector<FakePlayerSong::Note> Ladder(int32 step, int32 length) {
    std::vector<FakePlayerSong::Note> notes;
    for (int32 tick = 0; tick < length; tick += step) {
        notes.push_back({tick, 0, uint8(60 + tick / step), 100});
        notes.push_back({tick + 20, 1, uint8(60 + tick / step), 0});
    }
    return notes;
}

TEST_F(SongPlayerClockTest, ALoopOrRangeSetDuringPlaybackIsHonouredByTheClock) {
    struct Case {
        const char* name;
        void (*change)(SongPlayer&);
        std::vector<int32> numbers;
    };
    const Case cases[] = {
        {"SetLoop", [](SongPlayer& player) { player.SetLoop(1024, true); }, {60, 61, 60, 61, 60, 61}},
        // A range without loop ends playback at its end.
        {"SetRange", [](SongPlayer& player) { player.SetRange(0, 1024); }, {60, 61}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ports->ClearSent();
        auto* song = new FakePlayerSong(120.0f, 8192);
        song->AddTrack(PlayerTrack::kMidiDevice, 1, Ladder(512, 8192)).info.outputId = uint32(-1);
        SongPlayer player(song, false, false);
        const int64 t0 = ExistingMidiEngine()->Clock()->Now();
        player.Start(0, 0, -1, false);
        RunClock(t0 + Micros(256));
        c.change(player);
        RunClock(t0 + Micros(3000));
        player.Stop();
        EXPECT_EQ(Numbers(Onsets()), c.numbers);
    }
}

TEST_F(SongPlayerClockTest, ThePlayheadAdvancesWithTheClock) {
    auto* song = new FakePlayerSong(120.0f, 8192);
    song->AddTrack(PlayerTrack::kMidiDevice, 1, Ladder(512, 8192)).info.outputId = uint32(-1);
    SongPlayer player(song, false, false);
    player.Start(512, 0, -1, false);
    EXPECT_EQ(player.position.load(), Micros(512)) << "the start shows at once";
    // Each re-arming shows the start of the half second it renders: at 0.9 s the one from 1 s.
    RunClock(900000);
    EXPECT_EQ(player.position.load(), Micros(512) + 1000000);
    player.Locate(0);
    EXPECT_EQ(player.position.load(), 0);
    player.Stop();
}

TEST_F(SongPlayerClockTest, AResyncAfterATempoChangeContinuesFromTheCurrentTick) {
    auto* song = new FakePlayerSong(120.0f, 8192);
    song->AddTrack(PlayerTrack::kMidiDevice, 1, Ladder(128, 4096)).info.outputId = uint32(-1);
    SongPlayer player(song, false, false);
    player.Start(0, 0, -1, false);
    // The first re-arming (0.4 s) has rendered up to 1 s, tick 512.
    RunClock(400000);
    player.ComputeTick();
    EXPECT_EQ(player.currentTick, 204);
    song->tempo = 240.0f;
    player.Resync();
    RunClock(2000000);
    player.Stop();
    // From the next half second on the song runs at 240 BPM from tick 204: 1 s later it is at tick
    // 716, so ticks 768 and 896 (notes 66 and 67) follow, 128 ticks (125 ms) apart.
    const auto onsets = Onsets();
    auto at = [&](int32 number) {
        for (const auto& [time, n] : onsets)
            if (n == number)
                return time;
        return int64(-1);
    };
    ASSERT_GE(at(66), 0) << ::testing::PrintToString(Numbers(onsets));
    EXPECT_EQ(at(67) - at(66), 125000);
}

TEST_F(SongPlayerClockTest, BridgedStartLeavesTheClockToTheHost) {
    RTAudioEngine engine;
    engine.SetFormat(44100, 512);
    gVSTBridgeMode = 1;
    auto* song = new FakePlayerSong(120.0f, 4096);
    song->AddTrack(PlayerTrack::kMidiDevice, 1, Ladder(128, 4096)).info.outputId = uint32(-1);
    SongPlayer player(song, false, false);
    player.Start(0, 0, -1, false);
    EXPECT_TRUE(player.clockDriven.load());
    EXPECT_TRUE(player.running.load());
    EXPECT_EQ(song->rate, 44100) << "bridged, the player's samples are the engine's";
    EXPECT_EQ(ExistingMidiEngine()->Clock()->CountPending(), 0) << "the host's blocks drive the player";
    player.Stop();
}

// The transport's MIDI Stop at a stop outlives the stop's clean-up of the clock however the two meet: in
// audio mode the render thread's next block puts a flush marker on the clock that drops every event
// still queued, and that block may come while the outputs are being told; clock-driven, the stop
// empties the clock at once.
TEST_F(SongPlayerClockTest, TheOutputsHearTheMidiStopOfAStopWhereverTheStopsBlockFalls) {
    MidiClock& clock = *ExistingMidiEngine()->Clock();
    const auto stops = [&] {
        int32 count = 0;
        for (const auto& [time, message] : Sent())
            count += message == 0xFC ? 1 : 0;
        return count;
    };
    for (const bool rendered : {true, false}) {
        SCOPED_TRACE(rendered ? "audio mode" : "clock driven");
        ports->ClearSent();
        auto* song = new FakePlayerSong(120.0f, 4096);
        song->AddTrack(PlayerTrack::kMidiDevice, 1, {{0, 0, 60, 100}}).info.outputId = uint32(-1);
        SongPlayer player(song, false, false);
        if (rendered) {
            player.Cue(0, 0, -1, false);
            player.RenderBlock(0, 480, nullptr, nullptr, nullptr);
        } else {
            player.Start(0, 0, -1, false);
        }
        player.StopAndTell([&] {
            // The render thread's block, coming as the transport tells the outputs.
            if (rendered)
                player.RenderBlock(480, 480, nullptr, nullptr, nullptr);
            clock.ScheduleAtTime(0, false, &RTMidiEngine::SendClockEvent, ExistingMidiEngine(), 0xFC, 0x0C, 0,
                                 0, uint32(-1));
        });
        if (rendered)
            player.RenderBlock(960, 480, nullptr, nullptr, nullptr);
        EXPECT_FALSE(player.running.load());
        RunClock(clock.Now() + 1000000);
        EXPECT_EQ(stops(), 1);
        EXPECT_EQ(clock.CountPending(), 0);
    }
}

TEST_F(SongPlayerClockTest, BridgedStopAndHaltSendAllNotesOffOnTheClockAndFlushIt) {
    RTAudioEngine engine;
    engine.SetFormat(44100, 512);
    gVSTBridgeMode = 1;
    for (const bool locate : {false, true}) {
        SCOPED_TRACE(locate ? "Locate" : "Stop");
        ports->ClearSent();
        auto* song = new FakePlayerSong(120.0f, 4096);
        song->AddTrack(PlayerTrack::kMidiDevice, 4).info.outputId = uint32(-1);
        song->AddTrack(PlayerTrack::kMidiDevice, 2).info.muted = true;
        song->AddTrack(PlayerTrack::kSoundFont, 3);
        SongPlayer player(song, false, false);
        player.Start(0, 0, -1, false);
        MidiClock& clock = *ExistingMidiEngine()->Clock();
        // Something queued for later, which the flush marker must come before.
        const int64 now = clock.Now();
        clock.ScheduleAtTime(now + 5000, true, &RTMidiEngine::SendClockEvent, ExistingMidiEngine(), 0x90, 3,
                             62, 100, uint32(-1));
        if (locate)
            player.Locate(256);
        else
            player.Stop();
        // Bridged, the clock's events go to the host by port: taken as the bridge takes them, in time
        // order, they are the track's all-notes-off, the flush marker and then the later note.
        CxList due;
        clock.TakeDueEvents(0, INT32_MAX, due, 0);
        ASSERT_EQ(due.CountItems(), 3);
        const auto* off = static_cast<MidiClockSlot*>(due.ItemAt(0));
        EXPECT_EQ(off->handler, &RTMidiEngine::SendClockEvent);
        EXPECT_EQ((std::vector<uint32>{off->status, off->channel, off->data1, off->data2, off->port}),
                  (std::vector<uint32>{0xB0, 3, 123, 0, uint32(-1)}));
        EXPECT_EQ(static_cast<MidiClockSlot*>(due.ItemAt(1))->handler, nullptr);
        EXPECT_EQ(static_cast<MidiClockSlot*>(due.ItemAt(2))->data1, 62);
        clock.ReleaseTaken(due);
        EXPECT_EQ(player.running.load(), locate);
        player.Stop();
        RunClock(now + 200000);
    }
}

} // namespace
