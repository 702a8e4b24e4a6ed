// The composition's metronome on a plug-in instrument: the stored gain at every start, the stored state
// once for each instance, channel 1 outside the hosted instance, and what is kept for storing.
#include "App/Shell/Playback/SongMetronome.h"

#include "App/Shell/Services/InspectorOptions.h"
#include "BaseClasses/Audio/Metronome.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "support/TempFolder.h"
#include "tests/BaseClasses/Libraries/RecordingSources.h"
#include "tests/BaseClasses/Song/SongTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Hands out one real (unloaded) instance, so that its gain can be read back.
struct OneInstanceSources : RecordingSources {
    VSTiInstance* AcquireInstance(const char* plugin, Song* song, int32 trackId) override {
        RecordingSources::AcquireInstance(plugin, song, trackId);
        return &instance;
    }
    void ReleaseInstance(VSTiInstance*) override {}
    void SetPluginState(VSTiInstance* target, const uint8* data, int32 size) override {
        RecordingSources::SetPluginState(target, data, size);
        restored.assign(data, data + size);
    }
    VSTiInstance instance{"/nonexistent/Click.so", 0};
    std::vector<uint8> restored;
};

class SongMetronomeTest : public songtest::SongTest {
protected:
    SongMetronomeTest() {
        std::ofstream(folder.Path() + "/CustomClicks.qvINST", std::ios::binary)
            << "vstiplugin=\"/usr/lib/vst/Click.so\"; create_new_instance=0; preset_selection=0; \r\n"
               "name=\"Wood\"; kind=VSTI; _file=\"/usr/lib/vst/Click.so\"; _program=2; \r\n"
               "name=\"Bell\"; kind=MIDI; _program=14; category=-1; function=-4; \r\n";
        library = std::make_unique<InstrumentDB>(folder.Path().c_str());
        gInstrumentDB = library.get();
        songtest::Build(song, {songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C"})})});
        options.instr_grp = "CustomClicks";
        options.instr_nam = "Wood";
        options.metronomegain = 0.25f;
        options.metronomestate = {9, 8, 7};
        options.vst_channel = 5;
    }
    ~SongMetronomeTest() override { gInstrumentDB = nullptr; }

    TempFolder folder;
    std::unique_ptr<InstrumentDB> library;
    OneInstanceSources sources;
    // Goes before the sources: its tracks give their instruments back to them.
    Song song;
    MetronomeOptions options;
};

TEST_F(SongMetronomeTest, APluginMetronomeGetsItsGainAtEveryStartAndItsStateOnce) {
    Track* track = PrepareSongMetronome(&song, options, false);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->GetInstrument().GetVSTi(), &sources.instance);
    EXPECT_EQ(sources.instance.gain, 0.25f);
    EXPECT_EQ(sources.restored, (std::vector<uint8>{9, 8, 7}));
    EXPECT_TRUE(options.isPlugin);
    // Outside the hosted instance a plug-in metronome plays on channel 1.
    EXPECT_EQ(options.vst_channel, 1);
    EXPECT_EQ(track->GetMidiChannel(), 1);

    // The next start keeps what the player did with the instance since, except for the gain.
    sources.restored.clear();
    sources.instance.gain = 0.9f;
    ASSERT_EQ(PrepareSongMetronome(&song, options, false), track);
    EXPECT_TRUE(sources.restored.empty()) << "the same instance is not restored twice";
    EXPECT_EQ(sources.instance.gain, 0.25f);
}

TEST_F(SongMetronomeTest, ThePagesChannelReachesTheMetronomeTrackAtOnce) {
    Track* track = PrepareSongMetronome(&song, options, true);
    ASSERT_NE(track, nullptr);
    ASSERT_EQ(track->GetInstrument().Channel(), 5);
    SetSongMetronomeChannel(&song, options, 9, true);
    EXPECT_EQ(options.vst_channel, 9);
    EXPECT_EQ(track->GetMidiChannel(), 9);
    EXPECT_EQ(track->GetInstrument().Channel(), 9) << "the instrument plays on it without a new start";

    // Outside the hosted instance a MIDI metronome keeps its track's channel; the page keeps the choice.
    options.instr_nam = "Bell";
    ASSERT_EQ(PrepareSongMetronome(&song, options, false), track);
    const uint8 kept = track->GetMidiChannel();
    const uint8 other = kept == 3 ? 4 : 3;
    SetSongMetronomeChannel(&song, options, other, false);
    EXPECT_EQ(options.vst_channel, other);
    EXPECT_EQ(track->GetMidiChannel(), kept);

    // Without a song only the page's channel changes.
    SetSongMetronomeChannel(nullptr, options, 12, true);
    EXPECT_EQ(options.vst_channel, 12);
}

TEST_F(SongMetronomeTest, WhatIsKeptForStoringFollowsTheInstrument) {
    PrepareSongMetronome(&song, options, true);
    sources.instance.gain = 0.5f;
    sources.liveState = {1, 2};
    KeepMetronomePluginState(&song, options);
    EXPECT_EQ(options.metronomegain, 0.5f);
    EXPECT_EQ(options.metronomestate, (std::vector<uint8>{1, 2}));
    // A plug-in giving no state leaves the stored one.
    sources.liveState.clear();
    KeepMetronomePluginState(&song, options);
    EXPECT_EQ(options.metronomestate, (std::vector<uint8>{1, 2}));

    CxMessage stored;
    options.Write(stored);
    MetronomeOptions read;
    read.Read(stored);
    EXPECT_EQ(read.metronomegain, 0.5f);
    EXPECT_EQ(read.metronomestate, (std::vector<uint8>{1, 2}));
    EXPECT_EQ(read.vst_channel, 5) << "hosted, the page's channel stays";

    // Another instrument: neither gain nor state is written.
    options.instr_nam = "Bell";
    PrepareSongMetronome(&song, options, false);
    KeepMetronomePluginState(&song, options);
    EXPECT_FALSE(options.isPlugin);
    CxMessage plain;
    options.Write(plain);
    float gain = 0;
    EXPECT_NE(plain.FindFloat("metronomegain", &gain, 0), kCxOk);
}

} // namespace
