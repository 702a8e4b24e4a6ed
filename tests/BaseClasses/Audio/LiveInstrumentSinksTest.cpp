// Keys played on the MIDI input into a SoundFont or plug-in instrument: through the engine's routing and
// the instrument's sink to the synthesiser's queue, or the plug-in's live list.
#include "BaseClasses/Audio/LiveInstrumentSinks.h"
#include "AudioTestSupport.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Core/MidiInputTarget.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Midi/RTMidiEngine.h"
#include "BaseClasses/Plugins/VSTiInstance.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxBuffer.h"
#include "Platform/MidiPortsMemory.h"

#include <memory>
#include <vector>

namespace {

constexpr const char* kKeys = "Keys: Port 0";

class LiveInstrumentSinksTest : public SynthFixture {
protected:
    void SetUp() override {
        SynthFixture::SetUp();
        ResetMidiEngineGlobals();
        auto memory = std::make_unique<MidiPortsMemory>();
        ports = memory.get();
        ports->AddInput(kKeys);
        auto owned = std::make_unique<RTMidiEngine>(std::move(memory), false);
        midi = owned.get();
        SetMidiEngine(std::move(owned));
        ASSERT_EQ(midi->SetInput(kKeys), 0);
    }
    void TearDown() override {
        Track::SetLiveSinkFinder(nullptr);
        ResetMidiEngineGlobals();
        SynthFixture::TearDown();
    }

    void Play(uint32 message) {
        ASSERT_TRUE(ports->Inject(message));
        ASSERT_TRUE(midi->Dispatcher().WaitUntilIdle(10000000));
    }

    // The track target of an instrument on a 1-based channel, with the sink the program gives it.
    static MidiInputTarget TargetOf(const Instrument& instrument, MidiInputTarget::Kind kind, uint8 channel) {
        MidiInputTarget target;
        target.kind = kind;
        target.midiChannel = channel;
        target.sink = LiveInstrumentSinks::ForInstrument(instrument);
        return target;
    }

    MidiPortsMemory* ports = nullptr;
    RTMidiEngine* midi = nullptr;
};

} // namespace

TEST_F(LiveInstrumentSinksTest, AKeyOnASoundFontTargetSoundsInTheNextBlockAndItsReleaseFades) {
    SelectPreset(0, 0, 2);
    Instrument soundFont;
    soundFont.kind = Instrument::kSoundFont;
    const MidiInputTarget target = TargetOf(soundFont, MidiInputTarget::Kind::kSoundFont, 3);
    ASSERT_NE(target.sink, nullptr);
    SetMidiInputTarget(&target, nullptr, nullptr);

    // No player runs: the synthesiser at rest wakes for the key, on the track's channel (the input's
    // own channel 0 is ignored).
    EXPECT_EQ(FirstSoundingFrame(Render(480)), -1);
    Play(0x643C90);
    Play(0x4A07B0);
    const std::vector<float> struck = Render(480);
    EXPECT_GE(FirstSoundingFrame(struck), 0);
    EXPECT_LT(FirstSoundingFrame(struck), 64);
    EXPECT_EQ(synth->ControllerValue(2, 7), 0x4A);
    EXPECT_EQ(synth->ControllerValue(0, 7), 100) << "channel 1 keeps its default volume";

    Play(0x003C80);
    bool quiet = false;
    for (int32 block = 0; block < 1000 && !quiet; ++block)
        quiet = Peak(Render(480), 0, 480) < SF2Synth::kQuietLevel;
    EXPECT_TRUE(quiet) << "the key's release ends the note";
}

TEST_F(LiveInstrumentSinksTest, APluginTargetFillsItsInstancesLiveListAndAGoneInstanceTakesNothing) {
    RTAudioEngine engine;
    auto instance = std::make_unique<VSTiInstance>("/nonexistent/plugin.so", 0);
    Instrument vst;
    vst.kind = Instrument::kVSTi;
    vst.vsti = instance.get();
    const MidiInputTarget target = TargetOf(vst, MidiInputTarget::Kind::kVst, 5);
    ASSERT_NE(target.sink, nullptr);
    EXPECT_EQ(LiveInstrumentSinks::ForInstrument(vst), target.sink) << "one sink per instance";
    SetMidiInputTarget(&target, nullptr, nullptr);

    Play(0x503090);
    Play(0x2001E0);
    Play(0x003080);
    // The render thread takes them from the instance's live queue, in the order played.
    struct Expected {
        uint8 kind, channel, number, value;
    };
    const Expected expected[] = {{0x90, 4, 0x30, 0x50}, {0xE0, 4, 0x01, 0x20}, {0x80, 4, 0x30, 0}};
    for (int32 i = 0; i < 3; ++i) {
        LiveEvent event;
        ASSERT_TRUE(instance->liveEvents.Peek(event)) << i;
        instance->liveEvents.Pop();
        EXPECT_EQ(event.status, expected[i].kind) << i;
        EXPECT_EQ(event.channel, expected[i].channel) << i;
        EXPECT_EQ(event.number, expected[i].number) << i;
        EXPECT_EQ(event.value, expected[i].value) << i;
    }
    LiveEvent none;
    EXPECT_FALSE(instance->liveEvents.Peek(none));

    // The target still names the sink after its instrument is gone: the next key reaches no freed
    // instance (the address sanitizer would see it).
    vst.vsti = nullptr;
    instance.reset();
    Play(0x503290);

    // A MIDI-device instrument is played by the MIDI engine itself: it has no sink.
    Instrument device;
    device.kind = Instrument::kMidi;
    EXPECT_EQ(LiveInstrumentSinks::ForInstrument(device), nullptr);
}

TEST_F(LiveInstrumentSinksTest, ATrackTakingInputFollowsItsInstrumentAndTakesInputAgainWhenRead) {
    Track::SetLiveSinkFinder(&LiveInstrumentSinks::ForTrack);
    Instrument device;
    device.kind = Instrument::kMidi;
    Track track(1, &device, nullptr, false);
    track.SetMidiInputEnabled(true);
    ASSERT_NE(GetMidiInputTarget(), nullptr);
    EXPECT_EQ(GetMidiInputTarget()->kind, MidiInputTarget::Kind::kMidiDevice);
    EXPECT_EQ(GetMidiInputTarget()->sink, nullptr);

    // Another instrument while the track takes input: its keys go to the SoundFont from now on.
    Instrument soundFont;
    soundFont.kind = Instrument::kSoundFont;
    track.SetInstrument(&soundFont, 4);
    ASSERT_NE(GetMidiInputTarget(), nullptr);
    EXPECT_EQ(GetMidiInputTarget()->kind, MidiInputTarget::Kind::kSoundFont);
    Play(0x2107B0);
    Render(64);
    EXPECT_EQ(synth->ControllerValue(3, 7), 0x21);

    // Saved taking input, read back: the track takes it again (no track takes it in between).
    CxBuffer image;
    track.WriteChunk(image);
    track.SetMidiInputEnabled(false);
    ASSERT_EQ(GetMidiInputTarget(), nullptr);
    Track read(2, nullptr, nullptr, false);
    CxBuffer reading(image.buffer, image.offset);
    ASSERT_EQ(read.ReadChunk(reading), 0);
    EXPECT_TRUE(read.IsMidiInputEnabled());
    ASSERT_NE(GetMidiInputTarget(), nullptr);
    EXPECT_EQ(GetMidiInputTarget()->midiChannel, 4);
}
