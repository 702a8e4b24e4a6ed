/*
 * Drives the block processor with a fake engine and two fake players, one block per call, and
 * checks which players are rendered, at which position, and which MIDI events come out. Each
 * rendered player adds one note of its own pitch, so the size and order of the returned events
 * tell who played. The engine's timeline starts at sample 1000 and the host's position defaults to
 * 5000, which keeps the two apart in the checks. State carries over between the blocks of a test,
 * so the order of ports and of play and stop matters.
 */
#include "BaseClasses/Audio/BridgeBlockProcessor.h"
#include "BaseClasses/Audio/BridgeSharedBlock.h"
#include "BaseClasses/Midi/MidiClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A player that appends one note-on per call and records how it was called.
class FakePlayer : public BridgeBlockPlayer {
public:
    struct Call {
        bool started;
        bool tempoChanged;
        bool main;
        int64 position;
        int32 port;
        int32 offset;
    };
    explicit FakePlayer(uint8 note) : note(note) {}
    // Appends after whatever the block already holds, so events the processor wrote first keep the
    // lower indices. With no room left the note is dropped, but the call is still recorded.
    void RenderBridgeBlock(bool transportStarted, bool tempoChanged, bool mainPlayer, int64 position,
                           int32 frames, int32* eventCount, VstMidiEvent* events, int32 capacity, int32 port,
                           int32 offset) override {
        (void)frames;
        calls.push_back({transportStarted, tempoChanged, mainPlayer, position, port, offset});
        if (*eventCount < capacity)
            events[(*eventCount)++] = BridgeBlock::MakeMidiEvent(offset, 0x90, note, 100);
    }
    bool IsRunning() override { return running; }
    bool DisposeRequested() override { return dispose; }
    bool PortStopPending(int32 port) override { return stopPending && port >= 0; }
    bool IsFresh() override { return fresh; }
    // Clears fresh as well, so a fresh player is given its start time once and counts as an
    // ordinary running player in later blocks.
    void SetStartTime(int64 position) override {
        startTime = position;
        fresh = false;
    }

    uint8 note;
    bool running = true;
    bool dispose = false;
    bool stopPending = false;
    bool fresh = false;
    int64 startTime = 0;
    std::vector<Call> calls;
};

class FakeEngine : public BridgeBlockEngine {
public:
    uint64 OutputSampleCounter() override { return counter; }
    void SetOutputSampleCounter(uint64 value) override { counter = value; }
    int32 CountPlayers() override { return int32(players.size()); }
    BridgeBlockPlayer* PlayerAt(int32 index) override { return players[size_t(index)]; }
    // A taken lock is reported as false and leaves the list untouched. On success the later
    // players move down one index; the player itself is only noted, not deleted, since the fixture
    // owns it.
    bool DisposePlayerAt(int32 index) override {
        if (lockTaken)
            return false;
        disposed.push_back(players[size_t(index)]);
        players.erase(players.begin() + index);
        return true;
    }
    void PurgeDisposedPlayers() override { ++purges; }
    bool IsBridged() override { return bridged; }
    bool ApplicationTransportLeads() override { return transportStopped; }
    bool MainPlayerHeld() override { return held; }

    uint64 counter = 1000;
    std::vector<BridgeBlockPlayer*> players;
    std::vector<BridgeBlockPlayer*> disposed;
    bool lockTaken = false;
    bool bridged = true;
    bool transportStopped = false;
    bool held = false;
    int purges = 0;
};

class BridgeBlockProcessorTest : public ::testing::Test {
protected:
    // The main player goes in first; the tests expect the processor to render it as the main one
    // and the preview as an extra player.
    void SetUp() override { engine.players = {&main, &preview}; }
    // Runs one block of 512 frames and returns just the events it produced. The count is reset
    // each time, while the processor, engine and clock keep their state from the block before.
    std::vector<VstMidiEvent> Block(bool playing, int32 port, int32 offset = 0, int64 hostSample = 5000,
                                    int32 capacity = BridgeBlock::kMaxEvents) {
        count = 0;
        processor.Process(playing, hostSample, offset, 512, &count, events.data(), capacity, port);
        return std::vector<VstMidiEvent>(events.begin(), events.begin() + count);
    }

    FakeEngine engine;
    FakePlayer main{60};
    FakePlayer preview{70};
    MidiClock clock{false};
    // Declared after the engine and the clock because it is built from their addresses.
    BridgeBlockProcessor processor{&engine, &clock};
    std::vector<VstMidiEvent> events = std::vector<VstMidiEvent>(BridgeBlock::kMaxEvents);
    int32 count = 0;
};

TEST_F(BridgeBlockProcessorTest, TwoPortsOfOneHostBlockAdvanceTheTimelineOnce) {
    Block(true, 0);
    Block(true, 1);
    // Port 1 belongs to the same host block as port 0, so the timeline has not moved yet. Once the
    // ports come round again it moves by one block: 1000 + 512 = 1512.
    EXPECT_EQ(engine.counter, 1000u);
    Block(true, 0);
    Block(true, 1);
    EXPECT_EQ(engine.counter, 1512u);
    EXPECT_EQ(processor.PortPosition(0), 1512);
    EXPECT_EQ(processor.PortPosition(1), 1512);
    // The main player plays at the host's song position, the others on the engine's timeline.
    EXPECT_EQ(main.calls.back().position, 5000);
    EXPECT_TRUE(main.calls.back().main);
    EXPECT_EQ(preview.calls.back().position, 1512);
    EXPECT_TRUE(main.calls[0].started);
    EXPECT_FALSE(main.calls[1].started);
}

TEST_F(BridgeBlockProcessorTest, AHostStopSendsAllNotesOffOnce) {
    Block(true, 0);
    const auto stopped = Block(false, 0);
    ASSERT_EQ(stopped.size(), 17u); // 16 controllers, then the preview's note (the main player rests)
    for (int channel = 0; channel < 16; ++channel) {
        EXPECT_EQ(uint8(stopped[size_t(channel)].midiData[0]), 0xB0 + channel);
        EXPECT_EQ(uint8(stopped[size_t(channel)].midiData[1]), 123);
        EXPECT_EQ(stopped[size_t(channel)].deltaFrames, 0);
        EXPECT_EQ(stopped[size_t(channel)].byteSize, 32);
    }
    EXPECT_EQ(uint8(stopped[16].midiData[1]), 70);
    // The processor remembers that the stop was announced, so a second stopped block carries the
    // preview's note alone.
    EXPECT_EQ(Block(false, 0).size(), 1u);
    // Room for ten records only: the controllers stop at it.
    Block(true, 0);
    // Playing again re-arms the stop. Ten of the sixteen controllers fill the room, and the
    // preview's note no longer fits.
    EXPECT_EQ(Block(false, 0, 0, 0, 10).size(), 10u);
}

TEST_F(BridgeBlockProcessorTest, TheTempoChangeReachesThePlayersOnce) {
    processor.RaiseTempoChanged();
    Block(true, 0);
    Block(true, 1);
    EXPECT_TRUE(main.calls[0].tempoChanged);
    // The block of port 0 uses the flag up, so port 1 of the same host block no longer sees it.
    EXPECT_FALSE(main.calls[1].tempoChanged);
}

TEST_F(BridgeBlockProcessorTest, DisposedPlayersLeaveUnlessTheLockIsTaken) {
    preview.dispose = true;
    engine.lockTaken = true;
    Block(true, 0);
    EXPECT_EQ(engine.players.size(), 2u);
    // A player waiting for disposal is not rendered even while the lock keeps it in the list; a
    // later block tries the removal again.
    EXPECT_TRUE(preview.calls.empty());
    engine.lockTaken = false;
    Block(true, 0);
    EXPECT_EQ(engine.players.size(), 1u);
    EXPECT_EQ(engine.disposed.size(), 1u);
    EXPECT_TRUE(preview.calls.empty());
    // Purging happens once in each block, whether or not the removal succeeded.
    EXPECT_EQ(engine.purges, 2);
}

TEST_F(BridgeBlockProcessorTest, TheApplicationsTransportLeadsWhenItStopped) {
    engine.transportStopped = true;
    main.fresh = true;
    Block(false, 1);
    EXPECT_TRUE(main.calls.empty()); // a fresh start is timed by port 0
    Block(false, 0);
    ASSERT_EQ(main.calls.size(), 1u);
    EXPECT_TRUE(main.calls[0].started);
    // The start time is the engine's counter, not the host's 5000. Port 1's earlier block has
    // neither moved that counter nor used up the fresh state.
    EXPECT_EQ(main.startTime, 1000);
    Block(false, 1);
    EXPECT_EQ(main.calls.size(), 2u);
    // A stopped main player still sends its pending note-offs to each port.
    main.running = false;
    main.stopPending = true;
    Block(false, 0);
    EXPECT_EQ(main.calls.size(), 3u);
    preview.running = false;
    Block(false, 0);
    // The preview was rendered in the four blocks before it stopped. Without a pending stop it is
    // skipped now, so the count stays at 4.
    EXPECT_EQ(preview.calls.size(), 4u);
}

void Ignore(MidiClockSlot*) {}

// While an export holds the main player, whoever leads, no block renders it; each port is told once to
// silence what it left sounding, and once the hold ends the blocks play it again.
TEST_F(BridgeBlockProcessorTest, AnExportsHoldKeepsTheMainPlayerOutOfTheBlocks) {
    for (const bool applicationLeads : {false, true}) {
        SCOPED_TRACE(applicationLeads ? "the application's transport leads" : "the host leads");
        engine.transportStopped = applicationLeads;
        engine.held = false;
        main.calls.clear();
        Block(true, 0);
        ASSERT_EQ(main.calls.size(), 1u);
        engine.held = true;
        for (const int32 port : {0, 1}) {
            const auto first = Block(true, port);
            // Sixteen controllers and the preview's note. Port 1 gets its own controllers although
            // port 0 was already silenced, because each port keeps its own record of the hold.
            ASSERT_EQ(first.size(), 17u) << port;
            for (int channel = 0; channel < 16; ++channel) {
                EXPECT_EQ(uint8(first[size_t(channel)].midiData[0]), 0xB0 + channel);
                EXPECT_EQ(uint8(first[size_t(channel)].midiData[1]), 123);
            }
            EXPECT_EQ(uint8(first[16].midiData[1]), 70) << "the preview plays on";
        }
        const auto next = Block(true, 0);
        ASSERT_EQ(next.size(), 1u);
        EXPECT_EQ(uint8(next[0].midiData[1]), 70);
        EXPECT_EQ(main.calls.size(), 1u);
        engine.held = false;
        Block(true, 0);
        EXPECT_EQ(main.calls.size(), 2u);
        EXPECT_EQ(Block(true, 1).size(), 2u) << "the main player's and the preview's notes, no silencing";
    }
}

TEST_F(BridgeBlockProcessorTest, ClockMessagesJoinTheBlockShiftedByTheOffset) {
    // Without players, the events in the block can come only from the clock.
    engine.players.clear();
    clock.SetHostDriven(true);
    ASSERT_EQ(clock.ScheduleAtSample(1100, true, &Ignore, nullptr, 0x90, 3, 64, 90, 0), 0);
    ASSERT_EQ(clock.ScheduleAtSample(1200, true, &Ignore, nullptr, 0, 0, 0, 0, 0), 0); // a marker
    ASSERT_EQ(clock.ScheduleAtSample(1300, true, &Ignore, nullptr, 0x80, 1, 64, 0, 1), 0);
    const auto port0 = Block(true, 0, 100);
    ASSERT_EQ(port0.size(), 1u);
    // The place in the block is the due sample less the block's start plus the offset: 1100 - 1000
    // + 100 = 200. Status 0x90 and channel 3 combine to 0x93.
    EXPECT_EQ(port0[0].deltaFrames, 200);
    EXPECT_EQ(uint8(port0[0].midiData[0]), 0x93);
    // The marker was due on port 0 too: it is used up without producing an event. Only the message
    // for port 1 still waits.
    EXPECT_EQ(clock.CountPending(), 1);
    const auto port1 = Block(true, 1);
    ASSERT_EQ(port1.size(), 1u);
    EXPECT_EQ(port1[0].deltaFrames, 300);
    EXPECT_EQ(clock.CountPending(), 0);
}

TEST_F(BridgeBlockProcessorTest, PortsBeyondTheSixteenAreIgnored) {
    // Valid ports run from 0 to 15. Outside them not even the preview's note appears.
    EXPECT_TRUE(Block(true, 16).empty());
    EXPECT_TRUE(Block(true, -1).empty());
    EXPECT_TRUE(main.calls.empty());
}

} // namespace
