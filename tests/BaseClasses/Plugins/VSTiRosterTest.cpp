#include "BaseClasses/Plugins/VSTiRoster.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "tests/BaseClasses/Plugins/TestPlugins.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// The main thread of these tests: a pump thread running the application's main loop.
class MainThreadPump {
public:
    MainThreadPump() : application(new CxApplication("application/x-vnd-test")) {
        application->AddHandler(kAlertMessage, &MainThreadPump::OnAlert, this);
        runner = std::thread([this] { application->Run(); });
        while (application->MainThreadId() == 0)
            std::this_thread::yield();
    }
    ~MainThreadPump() {
        application->Quit();
        runner.join();
        delete application;
    }
    static bool OnAlert(void* cookie, CxMessage* message) {
        auto* pump = static_cast<MainThreadPump*>(cookie);
        const char* text = nullptr;
        message->FindString("msg", &text);
        std::lock_guard<std::mutex> guard(pump->mutex);
        pump->alerts.push_back(text ? text : "");
        pump->alerted.notify_all();
        return true;
    }
    std::string WaitForAlert() {
        std::unique_lock<std::mutex> guard(mutex);
        alerted.wait_for(guard, std::chrono::seconds(10), [this] { return !alerts.empty(); });
        return alerts.empty() ? std::string() : alerts.front();
    }

    CxApplication* application;
    std::thread runner;
    std::mutex mutex;
    std::condition_variable alerted;
    std::vector<std::string> alerts;
};

// Runs the work on a thread that is not the main thread, as instrument loaders do.
template <typename Work> void OnWorker(Work work) {
    std::thread worker(work);
    worker.join();
}

class VSTiRosterTest : public ::testing::Test {
protected:
    void TearDown() override { VSTiRoster::Delete(); }
};

TEST_F(VSTiRosterTest, WorkerInstantiatesOnTheMainThreadNumbersStartsAndKeepsState) {
    MainThreadPump pump;
    TestPluginLog log("vt_testsynth");
    VSTiRoster* roster = VSTiRoster::Get();
    int songStandIn = 0;
    Song* song = reinterpret_cast<Song*>(&songStandIn);
    VSTiInstance* instance = nullptr;
    uint32 creatingThread = 0;
    OnWorker([&] {
        creatingThread = CurrentThreadId();
        instance = roster->InstanceFor(TestPluginPath("vt_testsynth").c_str(), true, song, 3);
    });
    ASSERT_NE(instance, nullptr);
    EXPECT_NE(creatingThread, pump.application->MainThreadId());
    EXPECT_EQ(instance->GetStatus(), 0);
    EXPECT_EQ(roster->InstanceId(instance), 1);
    EXPECT_EQ(roster->NextId(), 2);
    EXPECT_EQ(roster->ReferenceCount(instance), 1);
    EXPECT_EQ(roster->OwnerTrack(instance), 3);

    auto calls = log.Calls();
    std::vector<int> opcodes;
    for (const LoggedCall& call : calls)
        opcodes.push_back(call.opcode);
    // The open sequence, then the start sequence.
    ASSERT_EQ(opcodes, (std::vector<int>{effOpen, effMainsChanged, effGetVstVersion, effGetEffectName,
                                         effGetVendorString, effGetProductString, effSetSampleRate,
                                         effSetBlockSize, effSetProgram, effMainsChanged}));
    EXPECT_EQ(calls[1].value, 0);
    EXPECT_EQ(calls[7].value, 512);
    EXPECT_EQ(calls[8].value, 0);
    EXPECT_EQ(calls[9].value, 1);
    EXPECT_EQ(instance->sampleRate, 48000.0f);
    EXPECT_TRUE(instance->running);

    // The known signal: a note-on at frame 10 with velocity 127 sounds at Volume (0.5) from there on.
    VstMidiEvent note = {};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    note.deltaFrames = 10;
    note.midiData[0] = char(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 127;
    VstEvents events = {};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&note);
    instance->effect->setParameter(instance->effect, 0, 0.5f);
    instance->ProcessEvents(&events);
    float left[32];
    float right[32];
    float* outputs[128] = {left, right};
    instance->Process(nullptr, outputs, 32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(left[i], i < 10 ? 0.0f : 0.5f) << i;
        EXPECT_EQ(right[i], i < 10 ? 0.0f : -0.5f) << i;
    }

    // A three-parameter state is 160 bytes and restores.
    instance->effect->setParameter(instance->effect, 1, 0.125f);
    std::vector<uint8> state;
    OnWorker([&] { roster->GetPluginState(instance, state); });
    ASSERT_EQ(state.size(), 160u);
    float value;
    std::memcpy(&value, state.data() + 40, 4);
    EXPECT_EQ(value, 0.125f);
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + 44), "Cutoff");
    std::memcpy(&value, state.data() + 120, 4);
    EXPECT_EQ(value, 0.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + 124), "Init");
    instance->effect->setParameter(instance->effect, 1, 0.9f);
    OnWorker([&] { roster->SetPluginState(instance, state.data(), int32(state.size())); });
    EXPECT_EQ(instance->effect->getParameter(instance->effect, 1), 0.125f);

    // The last release deletes the instance on the main thread.
    log.Clear();
    OnWorker([&] { roster->ReleaseInstance(instance); });
    EXPECT_FALSE(roster->ContainsInstance(instance));
    EXPECT_EQ(log.Count(effClose), 1);
}

TEST_F(VSTiRosterTest, CrashingEntryGivesAnAlertAndTheProgramGoesOn) {
    MainThreadPump pump;
    VSTiInstance* instance = reinterpret_cast<VSTiInstance*>(1);
    OnWorker([&] {
        instance = VSTiRoster::Get()->InstanceFor(TestPluginPath("vt_testcrash").c_str(), true, nullptr, 3);
    });
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(pump.WaitForAlert(),
              "Plug-in \"libvt_testcrash.so\" crashed during instantiation.\nPlease contact support.");
    // Still running: another plug-in loads.
    OnWorker([&] {
        instance = VSTiRoster::Get()->InstanceFor(TestPluginPath("vt_testmain").c_str(), true, nullptr, 4);
    });
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetStatus(), 0);
    OnWorker([&] { VSTiRoster::Get()->ReleaseInstance(instance); });
}

TEST_F(VSTiRosterTest, SilentTemporaryLoadsRaiseNoAlert) {
    MainThreadPump pump;
    VSTiInstance* instance = nullptr;
    OnWorker([&] {
        instance = VSTiRoster::Get()->InstanceFor(TestPluginPath("vt_testeffect").c_str(), false, nullptr,
                                                  VSTiRoster::kTemporarySilent);
    });
    EXPECT_EQ(instance, nullptr);
    OnWorker([&] {
        instance = VSTiRoster::Get()->InstanceFor(TestPluginPath("vt_testeffect").c_str(), false, nullptr,
                                                  VSTiRoster::kTemporaryShowingErrors);
    });
    EXPECT_EQ(pump.WaitForAlert(),
              "Plug-in \"libvt_testeffect.so\" is a VST effect.\nPlease select a VST instrument.");
    std::lock_guard<std::mutex> guard(pump.mutex);
    EXPECT_EQ(pump.alerts.size(), 1u);
}

bool ShareLookup(const char* /*fileName*/, CxString* path, int32* createNewInstance) {
    *path = TestPluginPath("vt_testsynth").c_str();
    *createNewInstance = 0;
    return true;
}

TEST_F(VSTiRosterTest, NumberingSharingReleaseAndLabels) {
    VSTiRoster* roster = VSTiRoster::Get();
    roster->SetPluginLookup(&ShareLookup);
    int songStandIn = 0;
    Song* song = reinterpret_cast<Song*>(&songStandIn);
    // No application: the calls run on this thread.
    VSTiInstance* first = roster->InstanceFor("libvt_testsynth.so", true, song, 5);
    ASSERT_NE(first, nullptr);
    VSTiInstance* second = roster->InstanceFor("libvt_testsynth.so", true, song, 6);
    EXPECT_EQ(second, first);
    EXPECT_EQ(roster->ReferenceCount(first), 2);
    EXPECT_EQ(roster->OwnerTrack(first), -1);
    EXPECT_EQ(roster->InstanceIndex(first, song), 0);
    // A composition brings its own number; numbers only grow.
    VSTiInstance* seventh =
        roster->Instantiate(TestPluginPath("vt_testmain").c_str(), true, song, 2, true, 7);
    ASSERT_NE(seventh, nullptr);
    EXPECT_EQ(roster->InstanceId(seventh), 7);
    EXPECT_EQ(roster->NextId(), 8);
    // Both test plug-ins report one unique id: two instances of it in the song, numbered in record order.
    EXPECT_EQ(roster->InstanceIndex(first, song), 1);
    EXPECT_EQ(roster->InstanceIndex(seventh, song), 2);
    EXPECT_EQ(roster->InstanceIndex(seventh, nullptr), 0);
    roster->ReleaseInstance(first);
    EXPECT_EQ(roster->ReferenceCount(first), 1);
    roster->ReleaseInstance(first);
    EXPECT_FALSE(roster->ContainsInstance(first));
    // An unknown instance is not deleted.
    roster->ReleaseInstance(first);
    roster->ReleaseInstance(seventh);
    EXPECT_EQ(roster->FindInstanceById(7), nullptr);
    // A bare name the library does not know: nothing, silently.
    roster->SetPluginLookup(nullptr);
    EXPECT_EQ(roster->InstanceFor("Unknown.so", true, song, 1), nullptr);
}

TEST_F(VSTiRosterTest, ScanFindsSharedObjectsTwoLevelsDown) {
    VSTiRoster* roster = VSTiRoster::Get();
    roster->ScanFolder(VELLATONE_TEST_PLUGINS, VSTiRoster::kScanDepth);
    std::vector<std::string> found;
    for (int32 i = 0; roster->FoundPluginAt(i); ++i)
        found.push_back(roster->FoundPluginAt(i));
    EXPECT_NE(std::find(found.begin(), found.end(), TestPluginPath("vt_testsynth")), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), std::string(VELLATONE_TEST_PLUGINS) + "/bad.so"),
              found.end());
    roster->ClearFoundPlugins();
    EXPECT_EQ(roster->FoundPluginAt(0), nullptr);
}

} // namespace
