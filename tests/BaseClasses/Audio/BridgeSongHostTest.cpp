// The bridge end to end over the real engine, a song player and a composition: companions register,
// fetch the composition as Song::Write writes it, send host blocks, and get back the notes of the tracks
// that play on their "VST Output" instrument, at the host samples where the song puts them.
#include "BaseClasses/Audio/BridgeSongHost.h"
#include "BaseClasses/Audio/BridgeCompanion.h"
#include "BaseClasses/Audio/BridgeConnection.h"
#include "BaseClasses/Audio/PluginBridge.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Core/HostValues.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BridgeTestSupport.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "RootNotePhrase.h"

#include "BaseClasses/Tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int32 kFrames = 512;
constexpr int32 kRate = 48000;

// The program's waits pass at once: the test moves on when the bridge has answered.
class ImpatientHost : public BridgeSongHost {
public:
    using BridgeSongHost::BridgeSongHost;
    void Wait(Pause, int64) override {}
};

// A note-on a companion received, on the host's time line.
struct HostNote {
    int64 sample;
    uint8 status;
};

class BridgeSongHostTest : public tracktest::TrackSongTest {
protected:
    void SetUp() override {
        TrackSongTest::SetUp();
        HostTempo = 0.0f;
        HostBeatsPerBar = 0;
        gVSTBridgeMode = 1;
        engine.SetFormat(kRate, kFrames);
        Song::SetEngineSampleRate(kRate);
    }
    void TearDown() override {
        HostTempo = 0.0f;
        HostBeatsPerBar = 0;
        HostConnected = 0;
        gVSTBridgeMode = 0;
        Song::SetEngineSampleRate(Song::kDefaultSampleRate);
        TrackSongTest::TearDown();
    }

    // A MIDI track on channel 1 playing to the client's "VST Output" instrument.
    Track* ClientTrack(int32 client, std::initializer_list<int32> ticks) {
        Track* track = AddTrack();
        Instrument* output = library.FindInstrument(InstrumentDB::kVSTOutputGroup,
                                                    BridgeConnection::InstrumentName(client, "Host").c_str());
        EXPECT_NE(output, nullptr);
        track->SetInstrument(output, 1);
        EXPECT_EQ(track->midiPort, client);
        EXPECT_TRUE(track->AddPhrase(RootNotes(ticks, 4096), 0));
        return track;
    }

    // One host block at 120 bpm from the sample, playing; the note-ons it answered, on the host's line.
    std::vector<HostNote> Block(BridgeCompanion& companion, int64 sample, double quarter, double tempo) {
        VstTimeInfo time = {};
        time.samplePos = double(sample);
        time.sampleRate = kRate;
        time.ppqPos = quarter;
        time.tempo = tempo;
        time.timeSigNumerator = 4;
        time.timeSigDenominator = 4;
        time.flags = 2;
        std::vector<VstMidiEvent> out;
        EXPECT_TRUE(companion.Process(time, kFrames, {}, out));
        std::vector<HostNote> notes;
        for (const VstMidiEvent& event : out) {
            const uint8 status = uint8(event.midiData[0]);
            if ((status & 0xF0) == 0x90 && event.midiData[2] != 0)
                notes.push_back({sample + event.deltaFrames, status});
        }
        return notes;
    }

    CxManualClock clock; // the composition image holds the time it was written
    RTAudioEngine engine;
    InstrumentDB library{nullptr};
    std::string prefix = UniqueBridgePrefix();
};

TEST_F(BridgeSongHostTest, CompanionsFetchTheCompositionAndPlayTheirTracksInStepWithTheHost) {
    ASSERT_TRUE(BridgeConnection::RebuildVSTOutputInstruments(&library, {{0, "Host"}, {1, "Host"}}));
    BuildSong({"C", "F", "G", "C"});
    ClientTrack(0, {0, 256, 512, 768});
    ClientTrack(1, {128});

    auto* player = new SongPlayer(&song, false, false, false);
    engine.AddPlayer(player, 1);
    ImpatientHost host(&engine, {});
    PluginBridge bridge(&host, prefix.c_str());
    ASSERT_EQ(bridge.Start(), PluginBridge::kStatusRunning);

    BridgeCompanion first(11, prefix.c_str());
    BridgeCompanion second(12, prefix.c_str());
    ASSERT_TRUE(first.Connect());
    ASSERT_TRUE(second.Connect());
    int32 numbers[2] = {-1, -1};
    ASSERT_TRUE(first.Register("Host", &numbers[0]));
    ASSERT_TRUE(second.Register("Host", &numbers[1]));
    EXPECT_EQ(numbers[0], 0);
    EXPECT_EQ(numbers[1], 1);
    ASSERT_TRUE(first.SetSampleRate(kRate));

    // The composition the companion stores for its host is the song's own image.
    std::vector<uint8> chunk;
    ASSERT_TRUE(first.GetComposition(chunk));
    CxBuffer image;
    ASSERT_EQ(song.Write(image), 0);
    ASSERT_GT(image.offset, 0);
    EXPECT_EQ(chunk, std::vector<uint8>(image.buffer, image.buffer + image.offset));

    // 100 blocks at 120 bpm (24,000 samples a quarter): each client gets the notes of its own track, at
    // the host sample of their tick. The host plays the main player from its start.
    std::vector<HostNote> notes[2];
    int64 sample = 0;
    for (int32 block = 0; block < 100; ++block, sample += kFrames) {
        for (int32 client = 0; client < 2; ++client) {
            for (const HostNote& note :
                 Block(client == 0 ? first : second, sample, double(sample) / 24000.0, 120.0))
                notes[client].push_back(note);
        }
    }
    EXPECT_TRUE(player->running.load());
    EXPECT_TRUE(engine.IsBridged()) << "the host's blocks alone drive the players";
    EXPECT_EQ(HostTempo.load(), 120.0f);
    EXPECT_EQ(HostBeatsPerBar.load(), 4);
    ASSERT_EQ(notes[0].size(), 3u);
    const int64 expected[] = {0, 24000, 48000};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(notes[0][i].sample, expected[i]) << i;
        EXPECT_EQ(notes[0][i].status, 0x90) << i;
    }
    ASSERT_EQ(notes[1].size(), 1u);
    EXPECT_EQ(notes[1][0].sample, 12000);

    // The host slows to 90 bpm: the composition's tempo follows, and the next quarter's note comes where
    // the song now puts it, counted on from the song position of the block that changed.
    const double changeQuarter = double(sample) / 24000.0;
    const int64 changeSample = sample;
    std::vector<HostNote> later;
    for (int32 block = 0; block < 80; ++block, sample += kFrames) {
        const double quarter = changeQuarter + double(sample - changeSample) / 32000.0;
        for (const HostNote& note : Block(first, sample, quarter, 90.0))
            later.push_back(note);
    }
    EXPECT_EQ(HostTempo.load(), 90.0f);
    EXPECT_EQ(song.TempoAtTick(0), 90.0f);
    EXPECT_EQ(player->GetSource()->TempoAtTick(768), 90.0f);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].sample, changeSample + song.TickToSample(768) - song.BeatToSample(changeQuarter));

    EXPECT_TRUE(first.Unregister());
    EXPECT_TRUE(second.Unregister());
    bridge.Stop();
    engine.RemovePlayer(player);
    delete player;
}

// Host blocks from a companion that is broken or hostile: positions, tempi and rates far out of range or
// not numbers at all play nothing wrong and harm nothing, and the song plays on with the next real block.
TEST_F(BridgeSongHostTest, HostBlocksOutOfEveryRangeDoNoHarm) {
    ASSERT_TRUE(BridgeConnection::RebuildVSTOutputInstruments(&library, {{0, "Host"}}));
    BuildSong({"C", "F"});
    ClientTrack(0, {0, 256});
    auto* player = new SongPlayer(&song, false, false, false);
    engine.AddPlayer(player, 1);
    ImpatientHost host(&engine, {});

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double samplePos, ppqPos, tempo, sampleRate, cycleStart, cycleEnd;
        int32 numerator, flags, frames;
    };
    const Case cases[] = {
        {1e300, 1e300, 120, 48000, 0, 0, 4, 2, 512},        {-1e300, -1e300, 120, 48000, 0, 0, 4, 2, 512},
        {nan, nan, nan, nan, nan, nan, 4, 6, 512},          {inf, inf, inf, inf, -inf, inf, 99, 6, 512},
        {1e15, 5e8, 0.001, 1e12, 1e8, 2e9, -3, 6, 1 << 30}, {4e12, 3e9, 400, 8000, 0, 3e9, 4, 6, 512},
        {0, 0, 120, 48000, 7.5, 7.25, 0, 6, -512},
    };
    std::vector<VstMidiEvent> events(BridgeBlock::kMaxEvents);
    for (const Case& c : cases) {
        for (int32 client : {0, 3}) {
            VstTimeInfo time = {};
            time.samplePos = c.samplePos;
            time.ppqPos = c.ppqPos;
            time.tempo = c.tempo;
            time.sampleRate = c.sampleRate;
            time.cycleStartPos = c.cycleStart;
            time.cycleEndPos = c.cycleEnd;
            time.timeSigNumerator = c.numerator;
            time.flags = c.flags;
            int32 count = 0;
            host.ProcessBlock(time, c.frames, 0, events.data(), &count, int32(events.size()), client);
            EXPECT_GE(count, 0) << c.samplePos;
            EXPECT_LE(count, BridgeBlock::kMaxEvents) << c.samplePos;
            EXPECT_TRUE(std::isfinite(time.ppqPos)) << c.samplePos;
        }
    }
    EXPECT_GE(engine.SampleRate(), BridgeSync::kMinSampleRate);
    EXPECT_LE(engine.SampleRate(), BridgeSync::kMaxSampleRate);

    // The host stops and starts again from 0 at 120 bpm: the first note plays at once.
    VstTimeInfo stop = {};
    stop.sampleRate = kRate;
    stop.tempo = 120;
    int32 count = 0;
    host.ProcessBlock(stop, kFrames, 0, events.data(), &count, int32(events.size()), 0);
    stop.flags = 2;
    count = 0;
    host.ProcessBlock(stop, kFrames, 0, events.data(), &count, int32(events.size()), 0);
    ASSERT_GE(count, 1);
    EXPECT_EQ(uint8(events[size_t(count) - 1].midiData[0]), 0x90);
    EXPECT_EQ(events[size_t(count) - 1].deltaFrames, 0);

    engine.RemovePlayer(player);
    delete player;
}

} // namespace
