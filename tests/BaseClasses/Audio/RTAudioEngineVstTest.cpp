#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/VstAbi.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "tests/BaseClasses/Plugins/TestPlugins.h"
#include "tests/BaseClasses/Tracks/TrackTestSupport.h"

#include "support/LocksHeldElsewhere.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

namespace {

constexpr uint32 kFrames = 512;
constexpr int64 kOnset = 1000;
constexpr int64 kRelease = 1700;

// A one-track composition on the test synth: a note from sample 1000 to 1700, put into the instance's
// block list in the block that holds it, as the song player does.
class OneNotePlayer : public SongPlayer {
public:
    explicit OneNotePlayer(VSTiInstance* instance) : instance(instance) {}
    void RenderBlock(uint64 position, uint32 frames, float*, float*, float*) override {
        MIDIEventList& list = instance->blockEvents;
        if (!list.TryLock())
            return;
        auto within = [&](int64 t) { return t >= int64(position) && t < int64(position + frames); };
        if (within(kOnset))
            list.AddTimedEvent(kOnset, 0, 60, 127, 0);
        if (within(kRelease))
            list.AddTimedEvent(kRelease, 1, 60, 64, 0);
        list.Unlock();
    }
    VSTiInstance* instance;
};

class RTAudioEngineVstTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine.SetFormat(48000, kFrames);
        instance = VSTiRoster::Get()->InstanceFor(TestPluginPath("vt_testsynth").c_str(), true, nullptr, 1);
        ASSERT_NE(instance, nullptr);
        instance->effect->setParameter(instance->effect, 0, 0.5f);
    }
    void TearDown() override {
        if (instance)
            VSTiRoster::Get()->ReleaseInstance(instance);
        VSTiRoster::Delete();
    }
    std::vector<float> Render(uint32 blocks) {
        std::vector<float> out;
        for (uint32 b = 0; b < blocks; ++b, position += kFrames) {
            engine.RenderBlock(position, kFrames, true);
            std::vector<float> block(size_t(kFrames) * 2);
            int32 delivered = 0;
            engine.RingBuffer().Read(block.data(), int32(kFrames), &delivered);
            block.resize(size_t(delivered) * 2);
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

    RTAudioEngine engine;
    VSTiInstance* instance = nullptr;
    uint64 position = 0; // consecutive blocks, as the offline render has them
};

// A composition whose track plays the test synth: the song player hands the rendered notes to the
// instance's block list, and the synth's constant signal sounds exactly from each note's sample to its
// end (120 BPM at 48000 Hz: tick 256 is sample 24000).
TEST_F(RTAudioEngineVstTest, ACompositionTrackOnTheTestSynthSoundsFromItsNotesSamples) {
    ModelSettings::ResetAll();
    StandardHarmonyLibraries libraries;
    Song song;
    song.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C"})}));
    song.GetRoot()->tempo = 120.0f;
    song.InvalidateAll();
    song.UpdateStructure();
    Track* track = song.CreateTrack(nullptr, 0);
    track->SetInstrumentKind(Track::kVstInstrument);
    track->GetInstrument().kind = Instrument::kVSTi;
    track->GetInstrument().vsti = instance;
    track->SetMidiChannel(1);
    auto* phrase = new Phrase(nullptr);
    phrase->SetLength(1024);
    phrase->definition.AddNote(PhraseNote(256, 256, 60, 127));
    ASSERT_TRUE(track->AddPhrase(phrase, 0));

    SongPlayer player(&song, false, false, false);
    engine.AddPlayer(&player, 1);
    engine.SetOffline(true);
    player.Cue(0, 0, -1, false);
    std::vector<float> out = Render(120); // 61440 frames
    engine.SetOffline(false);
    engine.RemovePlayer(&player);
    // The track gives the instance back to the roster itself, not through the song's destruction.
    track->GetInstrument().vsti = nullptr;
    track->GetInstrument().kind = Instrument::kMidi;
    ASSERT_EQ(out.size(), size_t(120 * kFrames * 2));
    for (int64 i = 0; i < int64(120 * kFrames); ++i) {
        const float expected = i >= 24000 && i < 48000 ? 0.5f : 0.0f;
        ASSERT_EQ(out[size_t(2 * i)], expected) << i;
        ASSERT_EQ(out[size_t(2 * i + 1)], -expected) << i;
    }
    EXPECT_EQ(instance->heldNotes[0][60], 0);
}

TEST_F(RTAudioEngineVstTest, ATrackOnTheTestSynthRendersItsSignalAtTheRightSamples) {
    // The engine started the instance with its own rate and block length.
    EXPECT_EQ(instance->blockSize, int32(kFrames));
    EXPECT_TRUE(instance->running);
    OneNotePlayer player(instance);
    engine.AddPlayer(&player, 1);
    std::vector<float> out = Render(4);
    engine.RemovePlayer(&player);
    ASSERT_EQ(out.size(), size_t(4 * kFrames * 2));
    for (int64 i = 0; i < int64(4 * kFrames); ++i) {
        float expected = i >= kOnset && i < kRelease ? 0.5f : 0.0f;
        ASSERT_EQ(out[size_t(2 * i)], expected) << i;
        ASSERT_EQ(out[size_t(2 * i + 1)], -expected) << i;
    }
    EXPECT_EQ(instance->peakLeft.load(), 0.5f);
    EXPECT_EQ(instance->heldNotes[0][60], 0);
}

TEST_F(RTAudioEngineVstTest, LiveEventsWaitForTheirBlockAndAllNotesOffReleasesHeldNotes) {
    instance->gain = 0.5f;
    {
        MIDIEventList& live = instance->timedEvents;
        ASSERT_TRUE(live.TryLock());
        live.AddTimedEvent(0, 0, 60, 127, 0);
        live.AddTimedEvent(100, 0, 60, 127, 0);
        live.AddTimedEvent(200, 0, 64, 127, 0);
        // Due exactly at the end of the first block: it waits for the next one.
        live.AddTimedEvent(kFrames, 0xB0, 123, 0, 0);
        live.Unlock();
    }
    std::vector<float> first = Render(1);
    EXPECT_EQ(instance->heldNotes[0][60], 2);
    EXPECT_EQ(instance->heldNotes[0][64], 1);
    // Gain 0.5 scales the sound and the peak.
    EXPECT_EQ(first[2 * 300], 0.25f);
    EXPECT_EQ(instance->peakLeft.load(), 0.25f);
    ASSERT_TRUE(instance->timedEvents.TryLock());
    EXPECT_EQ(instance->timedEvents.CountEvents(), 1);
    instance->timedEvents.Unlock();

    std::vector<float> second = Render(1);
    EXPECT_EQ(instance->heldNotes[0][60], 0);
    EXPECT_EQ(instance->heldNotes[0][64], 0);
    EXPECT_EQ(second[0], 0.0f);
}

TEST_F(RTAudioEngineVstTest, ANoteOnWithVelocityZeroLetsTheKeyGo) {
    engine.VstNoteOn(instance, 0, 60, 127);
    Render(1);
    ASSERT_EQ(instance->heldNotes[0][60], 1);
    // MIDI's running-status form of a note-off: a later all-notes-off must not send the key off again.
    engine.VstNoteOn(instance, 0, 60, 0);
    Render(1);
    EXPECT_EQ(instance->heldNotes[0][60], 0);
}

TEST_F(RTAudioEngineVstTest, AStoppedInstanceIsNotRendered) {
    instance->Stop();
    ASSERT_TRUE(instance->timedEvents.TryLock());
    instance->timedEvents.AddTimedEvent(0, 0, 60, 127, 0);
    instance->timedEvents.Unlock();
    std::vector<float> out = Render(1);
    for (float sample : out)
        ASSERT_EQ(sample, 0.0f);
    EXPECT_EQ(instance->heldNotes[0][60], 0);
}

TEST_F(RTAudioEngineVstTest, ALiveNoteOffSentWhileAnotherThreadHoldsTheTimedListStillEndsItsNote) {
    engine.VstNoteOn(instance, 0, 60, 127);
    std::vector<float> held = Render(1);
    ASSERT_EQ(instance->heldNotes[0][60], 1);
    ASSERT_EQ(held[2 * (kFrames - 1)], 0.5f);

    // A preview on the user's thread fills the timed list while the key is let go.
    LocksHeldElsewhere preview({&instance->timedEvents.Lock()});
    ASSERT_TRUE(preview.held);
    engine.VstNoteOff(instance, 0, 60, 0);
    std::vector<float> after = Render(1);
    preview.Release();
    EXPECT_EQ(instance->heldNotes[0][60], 0) << "the note-off reached the instrument";
    EXPECT_EQ(after[2 * (kFrames - 1)], 0.0f);
}

TEST_F(RTAudioEngineVstTest, AFullLiveQueueHandsTheNoteOffOnRatherThanDroppingIt) {
    engine.VstNoteOn(instance, 0, 60, 127);
    Render(1);
    ASSERT_EQ(instance->heldNotes[0][60], 1);
    // A flood of controller moves with no block rendered meanwhile fills the queue.
    for (uint32 i = 0; i < LiveEventQueue::kCapacity; ++i)
        engine.VstControlChange(instance, 0, 1, int32(i & 0x7F));
    engine.VstNoteOff(instance, 0, 60, 0);
    for (int32 block = 0; block < 16 && instance->heldNotes[0][60] != 0; ++block)
        Render(1);
    EXPECT_EQ(instance->heldNotes[0][60], 0);
}

// Opening an output gives every plug-in instrument the engine's new rate and block length; while another
// thread holds the plug-in roster (a plug-in being made) the instruments keep theirs and the output opens.
TEST_F(RTAudioEngineVstTest, AnOpenedOutputGivesThePlugInsItsRateAndBlockLength) {
    {
        std::promise<void> held;
        std::promise<void> release;
        std::thread holder([&] {
            const std::lock_guard<std::recursive_mutex> guard(VSTiRoster::Get()->InstanceLock());
            held.set_value();
            release.get_future().wait();
        });
        held.get_future().wait();
        const int32 opened = engine.SetDevice("Null", "", 32000, 10, 0, false);
        release.set_value();
        holder.join();
        ASSERT_EQ(opened, 0);
        EXPECT_EQ(instance->sampleRate, 48000.0f);
        EXPECT_EQ(instance->blockSize, int32(kFrames));
    }
    instance->Stop();
    instance->blockSize = 64; // a length of before, whatever the output grants
    ASSERT_EQ(engine.SetDevice("Null", "", 44100, 10, 0, false), 0);
    ASSERT_EQ(engine.SampleRate(), 44100);
    EXPECT_EQ(instance->sampleRate, 44100.0f);
    EXPECT_EQ(instance->blockSize, int32(engine.BlockFrames()));
    EXPECT_TRUE(instance->running.load()) << "switched on again";
}

// A plug-in instrument asks the engine where the main song plays: the tempo, the bar length and the
// position at the output's sample, the range and loop, and whether the transport runs and has changed
// since the last query. Without a main song it hears 120 BPM in 4/4 at the start.
TEST(RTAudioEngineTimeInfoTest, PlugInsAreToldTheMainSongsTempoPositionAndLoop) {
    ModelSettings::ResetAll();
    StandardHarmonyLibraries libraries;
    Song song;
    song.GetRoot()->AddChild(songtest::Node("Part 1", {songtest::LineOf("Line 1", {"C", "F", "G"})}));
    song.GetRoot()->tempo = 90.0f;
    song.GetRoot()->beatsPerBar = 3;
    song.InvalidateAll();
    song.UpdateStructure();
    RTAudioEngine engine;
    engine.SetFormat(48000, kFrames);
    VstTimeInfo info{};
    RTAudioEngine::FillTimeInfo(&info, 0);
    EXPECT_EQ(info.tempo, 120.0);
    EXPECT_EQ(info.timeSigNumerator, 4);
    EXPECT_EQ(info.flags, kVstTempoValid | kVstTimeSigValid);

    SongPlayer player(&song, false, false, false);
    engine.AddPlayer(&player, 1);
    player.Cue(512, 256, 2048, true);
    player.RenderBlock(engine.OutputSampleCounter(), kFrames, nullptr, nullptr, nullptr);
    RTAudioEngine::FillTimeInfo(&info, 0);
    EXPECT_EQ(info.tempo, 90.0);
    EXPECT_EQ(info.timeSigNumerator, 3);
    EXPECT_EQ(info.timeSigDenominator, 4);
    EXPECT_EQ(info.sampleRate, 48000.0);
    EXPECT_EQ(info.samplePos, 64000.0) << "tick 512 at 90 BPM plays at the output's sample";
    EXPECT_EQ(info.ppqPos, 2.0);
    EXPECT_EQ(info.barStartPos, 2.0);
    EXPECT_EQ(info.cycleStartPos, 1.0);
    EXPECT_EQ(info.cycleEndPos, 8.0);
    const int32 playing = kVstTempoValid | kVstTimeSigValid | kVstPpqPosValid | kVstTransportPlaying |
                          kVstBarsValid | kVstCyclePosValid | kVstTransportCycleActive;
    EXPECT_EQ(info.flags, playing | kVstTransportChanged) << "started since the last query";
    RTAudioEngine::FillTimeInfo(&info, 0);
    EXPECT_EQ(info.flags, playing);

    player.Stop();
    RTAudioEngine::FillTimeInfo(&info, 0);
    EXPECT_EQ(info.samplePos, 0.0);
    EXPECT_EQ(info.ppqPos, 0.0);
    EXPECT_EQ(info.flags & (kVstTransportPlaying | kVstTransportChanged), kVstTransportChanged);
    engine.RemovePlayer(&player);
}

} // namespace
