#include "BaseClasses/Audio/BridgeSync.h"
#include "BaseClasses/Core/HostValues.h"
#include "support/FakeSyncHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BridgeSyncTest : public ::testing::Test {
protected:
    // One block at a host sample position and musical position; the last render it made.
    FakeSyncHost::RenderCall Block(double samplePos, double ppq, bool playing = true, int32 frames = 512,
                                   int32 client = 0, int32 flags = 0) {
        time = VstTimeInfo{};
        time.samplePos = samplePos;
        time.sampleRate = 48000;
        time.ppqPos = ppq;
        time.tempo = tempo;
        time.cycleStartPos = 4.0;
        time.cycleEndPos = 8.0;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags = (playing ? 2 : 0) | flags;
        host.renders.clear();
        int32 count = 0;
        sync.Process(time, frames, 0, nullptr, &count, 1024, client);
        return host.renders.empty() ? FakeSyncHost::RenderCall{false, -1, -1, -1, -1} : host.renders.back();
    }

    FakeSyncHost host;
    BridgeSync sync{&host};
    VstTimeInfo time = {};
    double tempo = 120.0;
};

TEST_F(BridgeSyncTest, TheFirstBlockTakesTheTempoOnce) {
    tempo = 0.0;
    Block(0, 0, false);
    EXPECT_EQ(sync.HostTempo(), 120.0f);
    Block(512, 0, false);
    EXPECT_EQ(host.tempoMaps, 1);
}

TEST_F(BridgeSyncTest, HostStartsAndPreRolls) {
    struct Case {
        double samplePos;
        double ppq;
        int64 position; // -1: nothing rendered
        int32 offset;
        int32 count;
        double ppqAfter;
    };
    const Case cases[] = {
        {2.7, 0.0001, 0, 0, 515, 0.0},       // a start a little after 0 counts as 0
        {0.0, 7.99997, 192000, 0, 512, 8.0}, // snapped to the whole quarter
        {-1000.0, -0.04, -1, -1, -1, -0.04}, // wholly in the pre-roll
        {-488.0, -0.02, 0, 487, 25, -0.02},  // the pre-roll ends inside the block
    };
    for (const Case& c : cases) {
        BridgeSync fresh(&host);
        host.renders.clear();
        time = VstTimeInfo{};
        time.samplePos = c.samplePos;
        time.sampleRate = 48000;
        time.ppqPos = c.ppq;
        time.tempo = 120;
        time.flags = 2;
        int32 count = 0;
        fresh.Process(time, 512, 0, nullptr, &count, 1024, 0);
        if (c.position < 0) {
            EXPECT_TRUE(host.renders.empty()) << c.samplePos;
        } else {
            ASSERT_EQ(host.renders.size(), 1u) << c.samplePos;
            EXPECT_EQ(host.renders[0].position, c.position) << c.samplePos;
            EXPECT_EQ(host.renders[0].offset, c.offset) << c.samplePos;
            EXPECT_EQ(host.renders[0].count, c.count) << c.samplePos;
            EXPECT_TRUE(host.renders[0].playing);
        }
        EXPECT_DOUBLE_EQ(time.ppqPos, c.ppqAfter) << c.samplePos;
    }
}

TEST_F(BridgeSyncTest, PlayingOnJumpsAndStops) {
    EXPECT_EQ(Block(48000, 2.0).position, 48000);
    EXPECT_EQ(Block(48512, 2.5).position, 48512);
    // A forward step of exactly one quarter is no jump; more is.
    EXPECT_EQ(Block(49024, 3.5).position, 49024);
    EXPECT_EQ(Block(49536, 6.0).position, 144000);
    // Backwards in musical position re-anchors too, and so does a host position that went back.
    EXPECT_EQ(Block(50048, 1.0).position, 24000);
    EXPECT_EQ(Block(0, 0.5).position, 12000);
    EXPECT_EQ(sync.BlockSongPosition(), 12000);
    // Only the first client moves the song; the others render at the host position.
    EXPECT_EQ(Block(512, 3.0, true, 512, 1).position, 512);
    const auto stopped = Block(1024, 0.0, false);
    EXPECT_FALSE(stopped.playing);
    EXPECT_EQ(stopped.position, 0);
    EXPECT_EQ(sync.AnchorHostPosition(), -1);
}

TEST_F(BridgeSyncTest, ALoopEndInsideTheBlockSplitsIt) {
    Block(0, 7.0, true, 512, 0, 4);
    // The block's song position lies 100 frames before the loop end at 8.0 quarters (192,000).
    Block(23900, 7.0 + 23900 / 24000.0, true, 512, 0, 4);
    ASSERT_EQ(host.renders.size(), 2u);
    EXPECT_EQ(host.renders[0].position, 191900);
    EXPECT_EQ(host.renders[0].offset, 0);
    EXPECT_EQ(host.renders[0].count, 100);
    EXPECT_EQ(host.renders[1].position, 96000);
    EXPECT_EQ(host.renders[1].offset, 100);
    EXPECT_EQ(host.renders[1].count, 412);
    EXPECT_DOUBLE_EQ(time.ppqPos, 4.0);
    // The host, looped itself, goes on from the loop start: the song continues without a jump.
    EXPECT_EQ(Block(24412, 4.0 + 412 / 24000.0, true, 512, 0, 4).position, 96412);
    // A host already past the loop end restarts the song at the loop start.
    EXPECT_EQ(Block(24924, 8.5, true, 512, 0, 4).position, 96000);
}

TEST_F(BridgeSyncTest, RelativeSyncStartsAtThePlayhead) {
    sync.SetRelativeSync(true);
    host.playhead = 1024;
    EXPECT_EQ(Block(96000, 5.0).position, 96000);
    EXPECT_EQ(Block(96512, 5.0 + 512 / 24000.0).position, 96512);
    EXPECT_EQ(sync.StartTick(), 1024);
    // The start tick is kept until the user sets a new playhead.
    Block(97024, 0, false);
    host.playhead = 2048;
    EXPECT_EQ(Block(0, 0).position, 96000);
    Block(512, 0, false);
    sync.ClearStartTick();
    EXPECT_EQ(Block(0, 0).position, 192000);
}

// "Reset Playback Position When Playback Starts": each host start takes the playhead where it is now
// (the program's own playback moved it), where without it the last start position holds.
TEST_F(BridgeSyncTest, ResetOnStartTakesThePlayheadAtEveryHostStart) {
    sync.SetRelativeSync(true);
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset);
        sync.ClearStartTick();
        sync.SetResetStartOnPlay(reset);
        host.playhead = 1024;
        EXPECT_EQ(Block(0, 0).position, 96000);
        Block(512, 0, false);
        host.playhead = 2048;
        EXPECT_EQ(Block(0, 0).position, reset ? 192000 : 96000);
        EXPECT_EQ(sync.StartTick(), reset ? 2048 : 1024);
        // A playing host keeps its anchor: the reset acts at a start only.
        host.playhead = 3072;
        EXPECT_EQ(Block(512, 512 / 24000.0).position, (reset ? 192000 : 96000) + 512);
        Block(1024, 0, false);
    }
}

TEST_F(BridgeSyncTest, TempoChangesWhilePlaying) {
    Block(0, 0);
    tempo = 120.0005;
    Block(512, 512 / 24000.0);
    EXPECT_EQ(host.tempoChanges, 0);
    tempo = 121.0;
    EXPECT_EQ(Block(1024, 1.0).position, 24000); // re-anchored at the host's musical position
    EXPECT_EQ(host.tempoChanges, 1);
    EXPECT_EQ(host.tempoMaps, 2);
    EXPECT_EQ(sync.HostTempo(), 121.0f);
    // The window is told once, so that the audio clips' tick lengths follow.
    EXPECT_EQ(host.posts, (std::vector<std::string>{"sig=4", "tempo=121"}));
    // The master track page's "Use Host Tempo" unchecked: the host's changes are left alone.
    FollowHostTempo = false;
    tempo = 130.0;
    Block(1536, 1.0 + 512 / 24000.0);
    FollowHostTempo = true;
    EXPECT_EQ(host.tempoChanges, 1);
    EXPECT_EQ(host.posts.size(), 2u);
}

TEST_F(BridgeSyncTest, BeatsPerBarSampleRateAndHostMidi) {
    struct Case {
        int32 numerator;
        int32 denominator;
        int32 stored;
    };
    for (const Case& c : {Case{3, 4, 3}, Case{6, 8, 6}, Case{0, 4, 4}, Case{13, 4, 4}}) {
        time = VstTimeInfo{};
        time.timeSigNumerator = c.numerator;
        time.timeSigDenominator = c.denominator;
        time.sampleRate = 48000;
        int32 count = 0;
        sync.Process(time, 512, 0, nullptr, &count, 1024, 0);
        EXPECT_EQ(sync.HostBeatsPerBar(), c.stored) << c.numerator;
    }
    // An unchanged value, or an out-of-range one mapped to the stored 4, posts nothing more.
    EXPECT_EQ(host.posts, (std::vector<std::string>{"sig=3", "sig=6", "sig=4"}));

    host.posts.clear();
    VstTimeInfo info = {};
    info.sampleRate = 96000.2;
    info.timeSigNumerator = 4;
    int32 count = 0;
    sync.Process(info, 512, 0, nullptr, &count, 1024, 0);
    EXPECT_EQ(host.rate, 96000);
    EXPECT_EQ(host.posts, (std::vector<std::string>{"srate=96000"}));
    info.sampleRate = 0;
    sync.Process(info, 512, 0, nullptr, &count, 1024, 0);
    EXPECT_EQ(host.rate, 96000);

    VstMidiEvent events[4] = {};
    const uint8 bytes[4][3] = {{0x90, 60, 100}, {0xF8, 0, 0}, {0x45, 1, 2}, {0xB3, 7, 99}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j)
            events[i].midiData[j] = char(bytes[i][j]);
    count = 4;
    sync.Process(info, 512, 4, events, &count, 1024, 1);
    EXPECT_TRUE(host.input.empty()); // only the first client's MIDI is used
    sync.Process(info, 512, 4, events, &count, 1024, 0);
    EXPECT_EQ(host.input, (std::vector<uint32>{0x643C90u, 0x6307B3u}));
    // A count beyond the event area is held to it.
    sync.Process(info, 512, -3, events, &count, 1024, 0);
    EXPECT_EQ(host.input.size(), 2u);
}

TEST_F(BridgeSyncTest, NothingHappensBeforeTheApplicationIsReady) {
    host.ready = false;
    Block(0, 0);
    EXPECT_TRUE(host.renders.empty());
    EXPECT_EQ(sync.HostTempo(), 0.0f);
}

} // namespace
