// The MIDI engine on the in-memory backend with a manual clock: outputs and their numbers, channel
// messages and sounding notes, clock messages, input filtering, recording and routing.
#include "BaseClasses/Midi/RTMidiEngine.h"

#include "BaseClasses/Core/VstBridgeMode.h"
#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "Platform/MidiPortsMemory.h"
#include "tests/support/ThreadNames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr const char* kSynth = "Synth: Port 1";
constexpr const char* kExpander = "Expander: Port 1";
constexpr const char* kKeys = "Keys: Port 1";

class RTMidiEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMidiEngineGlobals();
        auto memory = std::make_unique<MidiPortsMemory>();
        ports = memory.get();
        ports->AddOutput("Midi Through: Port 0");
        ports->AddOutput(kSynth);
        ports->AddOutput(kExpander);
        ports->AddInput(kKeys);
        ports->SetTimeSource([] { return MonotonicTime(); });
        auto owned = std::make_unique<RTMidiEngine>(std::move(memory), false);
        engine = owned.get();
        SetMidiEngine(std::move(owned));
    }
    void TearDown() override {
        VstBridgeMode = false;
        ResetMidiEngineGlobals();
    }

    std::vector<uint32> Messages(const char* output = nullptr) {
        std::vector<uint32> messages;
        for (const auto& sent : ports->Sent()) {
            if (output == nullptr || sent.output == output)
                messages.push_back(sent.message);
        }
        return messages;
    }
    // Plays a message on the input and waits for its delivery.
    void Play(uint32 message) {
        ASSERT_TRUE(ports->Inject(message));
        ASSERT_TRUE(engine->Dispatcher().WaitUntilIdle(10000000));
    }

    CxManualClock manual;
    MidiPortsMemory* ports = nullptr;
    RTMidiEngine* engine = nullptr;
};

TEST_F(RTMidiEngineTest, MainOutputOpensByNameAndNoneCloses) {
    EXPECT_EQ(engine->SetMainOutput("None"), 0);
    EXPECT_EQ(engine->MainOutputDevice(), uint32(-1));
    EXPECT_EQ(engine->SetMainOutput("Nothing: Here"), -1);
    ASSERT_EQ(engine->SetMainOutput(kSynth), 0);
    EXPECT_EQ(engine->MainOutputDevice(), 1u);
    EXPECT_EQ(ports->CountOpenOutputs(), 1);
    EXPECT_EQ(engine->SetMainOutput(kSynth), 0);
    EXPECT_EQ(ports->CountOpenOutputs(), 1);
    EXPECT_EQ(engine->SetMainOutput("None"), 0);
    EXPECT_EQ(ports->CountOpenOutputs(), 0);
    ports->RefuseOpen(kExpander);
    EXPECT_EQ(engine->SetMainOutput(kExpander), -1);
}

TEST_F(RTMidiEngineTest, OutputsAreSharedByReferenceAndKeepTheirNumbers) {
    ASSERT_EQ(engine->SetMainOutput(kSynth), 0);
    EXPECT_EQ(engine->OpenOutput(kSynth), engine->MainOutputDevice());
    EXPECT_EQ(ports->CountOpenOutputs(), 1);

    uint32 expander = engine->OpenOutput(kExpander);
    EXPECT_EQ(expander, 2u);
    EXPECT_EQ(engine->OpenOutput(kExpander), expander);
    EXPECT_EQ(ports->CountOpenOutputs(), 2);
    engine->CloseOutput(expander);
    EXPECT_GE(engine->FindOutput(expander), 0);
    engine->CloseOutput(expander);
    EXPECT_EQ(engine->FindOutput(expander), -1);
    EXPECT_EQ(ports->CountOpenOutputs(), 1);

    // A device that appears later gets the next number; the earlier ones keep theirs.
    ports->AddOutput("Late: Port 1");
    EXPECT_EQ(engine->OpenOutput("Late: Port 1"), 3u);
    EXPECT_EQ(engine->OpenOutput(""), uint32(-1));
    CxOwningList<MidiDeviceInfo> list;
    ASSERT_EQ(engine->ListOutputs(list), 4);
    EXPECT_EQ(list.ItemAt(3)->device, 3u);
    EXPECT_TRUE(list.ItemAt(3)->name == "Late: Port 1");
}

TEST_F(RTMidiEngineTest, DefaultNamesSkipTheLoopBackPort) {
    CxString name;
    engine->DefaultOutputName(name);
    EXPECT_TRUE(name == kSynth);
    engine->DefaultInputName(name);
    EXPECT_TRUE(name == kKeys);

    auto only = std::make_unique<MidiPortsMemory>();
    only->AddOutput("Midi Through: Port 0");
    only->AddInput("Midi Through: Port 0");
    RTMidiEngine lonely(std::move(only), false);
    lonely.DefaultOutputName(name);
    EXPECT_TRUE(name == "None");
    lonely.DefaultInputName(name);
    EXPECT_TRUE(name == "");
}

TEST_F(RTMidiEngineTest, ChannelMessagesArePackedAndProgramPartsAbove127AreLeftOut) {
    ASSERT_EQ(engine->SetMainOutput(kSynth), 0);
    engine->NoteOn(3, 60, 100, -1);
    engine->ControlChange(3, 7, 90, uint32(-1));
    engine->PitchBend(3, 8192 + 100, uint32(-1));
    engine->ChannelPressure(3, 50, -1);
    engine->SendProgramChange(3, 5, 255, 255, uint32(-1));
    engine->SendProgramChange(4, 6, 1, 2, uint32(-1));
    engine->SendStop(uint32(-1));
    engine->NoteOn(0, 61, 100, 7); // not open: nothing
    EXPECT_EQ(Messages(), (std::vector<uint32>{0x643C93, 0x5A07B3, 0x4064E3, 0x0032D3, 0x0005C3, 0x0100B4,
                                               0x0220B4, 0x0006C4, 0xFC}));
}

TEST_F(RTMidiEngineTest, AllNotesOffThroughTheClockBecomesNoteOffsForSoundingNotes) {
    ASSERT_EQ(engine->SetMainOutput(kSynth), 0);
    engine->NoteOn(3, 60, 100, -1);
    engine->NoteOn(3, 64, 100, -1);
    engine->NoteOn(4, 60, 100, -1);
    engine->NoteOff(3, 64, 0, -1);
    ports->ClearSent();
    MidiClock& clock = *engine->Clock();
    clock.Now();
    ASSERT_EQ(
        clock.ScheduleAtTime(1000, true, RTMidiEngine::SendClockEvent, engine, 0xB0, 3, 123, 0, uint32(-1)),
        0);
    manual.Advance(1000);
    clock.Tick();
    EXPECT_EQ(Messages(), (std::vector<uint32>{0x003C83}));
    // Channel 4's note still sounds; ChannelNotesOff ends it.
    engine->ChannelNotesOff(uint32(-1), 4);
    EXPECT_EQ(Messages().back(), 0x003C84u);
}

TEST_F(RTMidiEngineTest, BridgedEngineSendsNothingToDevices) {
    ASSERT_EQ(engine->SetMainOutput(kSynth), 0);
    VstBridgeMode = true;
    engine->NoteOn(0, 60, 100, -1);
    engine->SendStop(uint32(-1));
    MidiClockSlot slot;
    slot.context = engine;
    slot.port = uint32(-1);
    slot.status = 0x90;
    slot.data1 = 60;
    slot.data2 = 1;
    RTMidiEngine::SendClockEvent(&slot);
    EXPECT_TRUE(Messages().empty());
}

struct TransportLog {
    static std::vector<uint32> codes;
    static int32 Callback(uint32 code) {
        codes.push_back(code);
        return 0;
    }
};
std::vector<uint32> TransportLog::codes;

struct ListenerLog {
    std::vector<uint32> seen;
    bool claim = false;
    static bool Callback(void* context, uint32 message) {
        auto* log = static_cast<ListenerLog*>(context);
        log->seen.push_back(message);
        return log->claim;
    }
};

TEST_F(RTMidiEngineTest, InputIsFilteredRecordedAndRouted) {
    ASSERT_EQ(engine->SetMainOutput(kSynth), 0);
    ASSERT_EQ(engine->SetInput(kKeys), 0);
    TransportLog::codes.clear();
    engine->SetTransportCallback(TransportLog::Callback);
    ListenerLog listener;
    engine->AddInputListener(ListenerLog::Callback, &listener);
    MidiInputTarget target;
    target.midiChannel = 2;
    target.port = -1;
    SetMidiInputTarget(&target, nullptr, nullptr);

    engine->SetRecordEverything(0);
    ASSERT_EQ(engine->StartRecording(nullptr, false, 0, 0), 0);
    manual.Advance(250000);
    Play(0x403C95); // note-on, channel 5
    Play(0x103C95); // again, then its velocity-0 release
    Play(0x003C95);
    Play(0x4007B5); // a controller: routed, not recorded
    Play(0xFE);     // active sensing: nowhere
    Play(0xF8);     // clock: offered to listeners, not routed, not recorded here
    Play(0x0110F2); // song position
    Play(0xFA);

    ASSERT_EQ(engine->RecordedEventCount(), 3);
    uint32 time = 0;
    uint32 message = 0;
    engine->RecordedEventAt(2, &time, &message);
    EXPECT_EQ(message, 0x003C85u);
    EXPECT_EQ(time, 250u);
    engine->RecordedEventAt(3, &time, &message);
    EXPECT_EQ(time, uint32(-1));
    EXPECT_EQ(message, uint32(-1));

    EXPECT_EQ(TransportLog::codes, (std::vector<uint32>{2307, 0}));
    EXPECT_EQ(listener.seen, (std::vector<uint32>{0x403C95, 0x103C95, 0x003C85, 0x4007B5, 0xF8}));
    // Routed on the target's channel (1), the release as a note-off.
    EXPECT_EQ(Messages(kSynth), (std::vector<uint32>{0x403C91, 0x103C91, 0x003C81, 0x4007B1}));
}

TEST_F(RTMidiEngineTest, TakeStartsWithTheFirstNoteWhenWaiting) {
    ASSERT_EQ(engine->SetInput(kKeys), 0);
    engine->SetRecordEverything(1);
    Play(0x403090); // held before the take
    ASSERT_EQ(engine->StartRecording(nullptr, true, 0, 0), 0);
    manual.Advance(100000);
    Play(0x4007B0); // not before the first note
    manual.Advance(40000);
    Play(0x403C90);
    manual.Advance(60000);
    Play(0x4007B0); // now every message
    Play(0xF8);
    Play(0x003090); // the key from before the take: not recorded
    // Its release leaves the count alone: only the key pressed during the take is held.
    EXPECT_EQ(engine->HeldNoteCount(), 1);
    EXPECT_TRUE(engine->IsNoteHeld(0x3C));

    uint32 count = 0;
    RecordedMidiEvent* events = nullptr;
    ASSERT_EQ(engine->TakeRecording(&count, &events), 0);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(events[0].time, 0u);
    EXPECT_EQ(events[0].message, 0x403C90u);
    EXPECT_EQ(events[1].time, 60u);
    EXPECT_EQ(events[1].message, 0x4007B0u);
    EXPECT_EQ(events[2].message, 0xF8u);
    delete[] events;
    EXPECT_EQ(engine->RecordedEventCount(), 0);
    EXPECT_TRUE(engine->IsRecording());
    ASSERT_EQ(engine->TakeRecording(&count, &events), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(events, nullptr);
}

TEST_F(RTMidiEngineTest, ATakeCutAtALoopsWrapKeepsWhatCameAfterForTheNextTake) {
    ASSERT_EQ(engine->SetInput(kKeys), 0);
    ASSERT_EQ(engine->StartRecording(nullptr, false, 0, 0), 0);
    // C down and up before the wrap at 400 ms, D held across it, E pressed after it.
    Play(0x403C90);
    manual.Advance(100000);
    Play(0x003C80);
    manual.Advance(200000);
    Play(0x403E90);
    manual.Advance(200000);
    Play(0x404090);
    manual.Advance(50000);
    EXPECT_EQ(engine->RecordingTime(), 550u);

    uint32 count = 0;
    RecordedMidiEvent* events = nullptr;
    ASSERT_EQ(engine->TakeRecordingBefore(400, &count, &events), 0);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(events[2].time, 300u);
    EXPECT_EQ(events[2].message, 0x403E90u);
    delete[] events;
    // The next take's clock starts at the wrap; only E is held in it, so D's release is not part of it.
    EXPECT_EQ(engine->RecordingTime(), 150u);
    EXPECT_EQ(engine->HeldNoteCount(), 1);
    Play(0x003E80);
    manual.Advance(50000);
    Play(0x004080);
    ASSERT_EQ(engine->TakeRecording(&count, &events), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(events[0].time, 100u);
    EXPECT_EQ(events[0].message, 0x404090u);
    EXPECT_EQ(events[1].time, 200u);
    EXPECT_EQ(events[1].message, 0x004080u);
    delete[] events;
    // A cut before everything takes nothing and leaves the take whole.
    Play(0x403C90);
    ASSERT_EQ(engine->TakeRecordingBefore(0, &count, &events), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(events, nullptr);
    EXPECT_EQ(engine->RecordedEventCount(), 1);
}

TEST_F(RTMidiEngineTest, ClaimingListenerStopsRoutingButLaterListenersStillSeeTheMessage) {
    ASSERT_EQ(engine->SetMainOutput(kSynth), 0);
    ASSERT_EQ(engine->SetInput(kKeys), 0);
    MidiInputTarget target;
    SetMidiInputTarget(&target, nullptr, nullptr);
    ListenerLog first;
    first.claim = true;
    ListenerLog second;
    engine->AddInputListener(ListenerLog::Callback, &first);
    engine->AddInputListener(ListenerLog::Callback, &second);
    Play(0x403C90);
    EXPECT_EQ(second.seen.size(), 1u);
    EXPECT_TRUE(Messages().empty());
    engine->RemoveInputListener(ListenerLog::Callback, &first);
    Play(0x003C80);
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(Messages(), (std::vector<uint32>{0x003C80}));
}

int gSelfRemovingCalls = 0;

bool SelfRemoving(void* context, uint32) {
    ++gSelfRemovingCalls;
    static_cast<RTMidiEngine*>(context)->RemoveInputListener(SelfRemoving, context);
    return false;
}

TEST_F(RTMidiEngineTest, ListenerMayRemoveItselfWhileItRuns) {
    ASSERT_EQ(engine->SetInput(kKeys), 0);
    gSelfRemovingCalls = 0;
    engine->AddInputListener(SelfRemoving, engine);
    Play(0x403C90);
    Play(0x003C80);
    EXPECT_EQ(gSelfRemovingCalls, 1);
}

class RecordingSink : public MidiLiveSink {
public:
    void NoteOn(uint8 c, uint8 k, uint8 v) override { log.push_back({'n', c, k, v}); }
    void NoteOff(uint8 c, uint8 k, uint8 v) override { log.push_back({'f', c, k, v}); }
    void ControlChange(uint8 c, uint8 n, uint8 v) override { log.push_back({'c', c, n, v}); }
    void PitchBend(uint8 c, uint32 b) override { log.push_back({'b', c, int(b), 0}); }
    void ChannelPressure(uint8 c, uint8 v) override { log.push_back({'p', c, v, 0}); }
    std::vector<std::vector<int>> log;
};

TEST_F(RTMidiEngineTest, TargetChangeReleasesHeldNotesOnTheOldTarget) {
    ASSERT_EQ(engine->SetMainOutput(kSynth), 0);
    ASSERT_EQ(engine->SetInput(kKeys), 0);
    RecordingSink sink;
    MidiInputTarget vst;
    vst.kind = MidiInputTarget::Kind::kVst;
    vst.midiChannel = 10;
    vst.sink = &sink;
    SetMidiInputTarget(&vst, nullptr, nullptr);
    Play(0x403C90);
    Play(0x4000E0);

    MidiInputTarget midi;
    midi.midiChannel = 3;
    SetMidiInputTarget(&midi, nullptr, nullptr);
    EXPECT_EQ(sink.log,
              (std::vector<std::vector<int>>{{'n', 9, 60, 64}, {'b', 9, 8192, 0}, {'f', 9, 60, 0}}));
    Play(0x003C80);
    EXPECT_EQ(Messages(), (std::vector<uint32>{0x003C82}));

    // Without a target, a VST fallback takes notes only, on channel 0.
    RecordingSink fallbackSink;
    MidiInputTarget fallback;
    fallback.kind = MidiInputTarget::Kind::kVst;
    fallback.sink = &fallbackSink;
    SetMidiInputTarget(nullptr, nullptr, &fallback);
    uint8 channel = 99;
    EXPECT_EQ(GetMidiInputTarget(&channel)->kind, MidiInputTarget::Kind::kVst);
    EXPECT_EQ(channel, 0);
    Play(0x405095);
    Play(0x4007B5);
    EXPECT_EQ(fallbackSink.log, (std::vector<std::vector<int>>{{'n', 0, 80, 64}}));

    // The fallback replaced alone: the key held on the old one is released there; the new one plays.
    RecordingSink nextSink;
    MidiInputTarget next;
    next.kind = MidiInputTarget::Kind::kSoundFont;
    next.midiChannel = 4;
    next.sink = &nextSink;
    SetMidiInputFallback(&next);
    EXPECT_EQ(fallbackSink.log, (std::vector<std::vector<int>>{{'n', 0, 80, 64}, {'f', 0, 80, 0}}));
    Play(0x404090);
    EXPECT_EQ(nextSink.log, (std::vector<std::vector<int>>{{'n', 3, 64, 64}}));
    MidiInputTarget copy;
    ASSERT_TRUE(GetMidiInputFallback(&copy));
    EXPECT_EQ(copy.midiChannel, 4);
    // A fallback change leaves a track's target where it is.
    SetMidiInputTarget(&midi, nullptr, nullptr);
    SetMidiInputFallback(nullptr);
    EXPECT_FALSE(GetMidiInputFallback(&copy));
    EXPECT_EQ(GetMidiInputTarget(&channel)->midiChannel, 3);
}

// A track's MIDI input turned off while a key is down: the key is let go on the track's instrument,
// whose note would otherwise sound on, its release going elsewhere.
TEST_F(RTMidiEngineTest, ClearingTheTargetReleasesHeldNotesOnIt) {
    ASSERT_EQ(engine->SetInput(kKeys), 0);
    RecordingSink sink;
    MidiInputTarget vst;
    vst.kind = MidiInputTarget::Kind::kVst;
    vst.midiChannel = 2;
    vst.sink = &sink;
    SetMidiInputTarget(&vst, nullptr, nullptr);
    Play(0x403C90);
    SetMidiInputTarget(nullptr, nullptr, nullptr);
    EXPECT_EQ(sink.log, (std::vector<std::vector<int>>{{'n', 1, 60, 64}, {'f', 1, 60, 0}}));
    Play(0x003C80);
    EXPECT_EQ(sink.log.size(), 2u);
}

TEST_F(RTMidiEngineTest, WatchdogPostsAfterSilenceOnlyWhenNoKeyIsHeld) {
    ASSERT_EQ(engine->SetInput(kKeys), 0);
    CxLooper looper("recording");
    ASSERT_EQ(engine->StartRecording(&looper, false, 2, 0), 0);
    EXPECT_EQ(CountThreadsNamed("MIDITimer"), 1);
    Play(0x403C90);
    manual.Advance(3000000);
    engine->CheckRecordingTimeouts();
    EXPECT_EQ(looper.CountQueued(), 0); // the key is still down
    Play(0x003C80);
    manual.Advance(1900000);
    engine->CheckRecordingTimeouts();
    EXPECT_EQ(looper.CountQueued(), 0);
    manual.Advance(200000);
    engine->CheckRecordingTimeouts();
    EXPECT_EQ(looper.CountQueued(), 1);

    // Nothing played at all: the time-out counts from the start.
    CxLooper idle("idle");
    ASSERT_EQ(engine->StartRecording(&idle, true, 0, 5), 0);
    EXPECT_EQ(CountThreadsNamed("MIDITimer"), 1); // the first take's watchdog goes on
    manual.Advance(4900000);
    engine->CheckRecordingTimeouts();
    EXPECT_EQ(idle.CountQueued(), 0);
    manual.Advance(200000);
    engine->CheckRecordingTimeouts();
    EXPECT_EQ(idle.CountQueued(), 1);
    engine->EndRecording();
    manual.Advance(1000000);
    engine->CheckRecordingTimeouts();
    EXPECT_EQ(idle.CountQueued(), 1);
}

// A device's timing clock runs 24 times a beat for as long as it plays: it is no playing, so a take
// still ends after its silence however long the clock goes on. A controller moved meanwhile is played.
TEST_F(RTMidiEngineTest, ATimingClockDoesNotHoldBackTheEndASilenceGivesATake) {
    ASSERT_EQ(engine->SetInput(kKeys), 0);
    struct Case {
        uint32 message;
        bool ends;
    };
    for (const Case c : {Case{0xF8, true}, Case{0x4001B0, false}}) {
        SCOPED_TRACE(c.message);
        CxLooper looper("recording");
        ASSERT_EQ(engine->StartRecording(&looper, true, 2, 0), 0);
        Play(0x403C90);
        Play(0x003C80);
        // 2.1 s of the message, one every 21 ms (a clock at 120 BPM).
        for (int32 i = 0; i < 100; ++i) {
            manual.Advance(21000);
            Play(c.message);
        }
        engine->CheckRecordingTimeouts();
        EXPECT_EQ(looper.CountQueued() > 0, c.ends);
        engine->EndRecording();
    }
}

} // namespace
