/*
 * Drives the roster with real test plug-ins through the life of an instance: creation, sharing,
 * numbering, state, relinking to a song's tracks and the last release, and also checks the plug-in
 * list and the folder scan. Tests with a main-thread pump call the roster from a worker, so
 * plug-in calls must cross to the main thread; without an application they run on the calling
 * thread. The song tests put a map of fake instruments behind a finder function, so links, counts
 * and owners can be read directly.
 */
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "tests/BaseClasses/Plugins/TestPlugins.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The roster is a single process-wide object. Deleting it after a test makes numbers start at 1
// again and drops the lookup, finder and plug-in list the test installed.
class VSTiRosterTest : public ::testing::Test {
protected:
    void TearDown() override { VSTiRoster::Delete(); }
};

TEST_F(VSTiRosterTest, WorkerInstantiatesOnTheMainThreadNumbersStartsAndKeepsState) {
    MainThreadPump pump;
    // The log has to exist before the plug-in is loaded, or the opening calls checked below would
    // be missed.
    TestPluginLog log("vt_testsynth");
    VSTiRoster* roster = VSTiRoster::Get();
    int songStandIn = 0;
    // The song serves purely as an identity here, so the address of an integer will do as long as
    // nothing reads through it. The tests that relink tracks use real songs.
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
    // Status 0x90 is a note-on on the first MIDI channel. The event list stores a pointer to this
    // struct, so it must live until the events have been processed.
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
    // Events go in before the block they belong to, since deltaFrames counts from the start of the
    // next processed block.
    instance->ProcessEvents(&events);
    float left[32];
    float right[32];
    float* outputs[128] = {left, right};
    instance->ProcessReplacing(nullptr, outputs, 32);
    for (int i = 0; i < 32; ++i) {
        // Frames 0 to 9 are silent and 10 to 31 sound. The right channel is the left one negated,
        // which would expose swapped or duplicated outputs.
        EXPECT_EQ(left[i], i < 10 ? 0.0f : 0.5f) << i;
        EXPECT_EQ(right[i], i < 10 ? 0.0f : -0.5f) << i;
    }

    // A three-parameter state is 160 bytes and restores.
    instance->effect->setParameter(instance->effect, 1, 0.125f);
    std::vector<uint8> state;
    OnWorker([&] { roster->GetPluginState(instance, state); });
    // The state is made of 40-byte records, a 4-byte float followed by a name: parameters at 0, 40
    // and 80, then one for the program at 120, so 4 * 40 = 160. Parameter 1 therefore has its
    // value at 40 and its name at 44, and the program name sits at 124.
    ASSERT_EQ(state.size(), 160u);
    float value;
    std::memcpy(&value, state.data() + 40, 4);
    EXPECT_EQ(value, 0.125f);
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + 44), "Cutoff");
    std::memcpy(&value, state.data() + 120, 4);
    EXPECT_EQ(value, 0.0f);
    EXPECT_STREQ(reinterpret_cast<const char*>(state.data() + 124), "Init");
    // Moved away from the saved value first, so that reading 0.125 afterwards proves the restore.
    // That value is exact in binary, which makes the equality checks sound.
    instance->effect->setParameter(instance->effect, 1, 0.9f);
    OnWorker([&] { roster->SetPluginState(instance, state.data(), int32(state.size())); });
    EXPECT_EQ(instance->effect->getParameter(instance->effect, 1), 0.125f);

    // The last release deletes the instance on the main thread.
    log.Clear();
    OnWorker([&] { roster->ReleaseInstance(instance); });
    // The pointer is stale by now and may serve only as an address to look up.
    EXPECT_FALSE(roster->ContainsInstance(instance));
    EXPECT_EQ(log.Count(effClose), 1);
}

TEST_F(VSTiRosterTest, CrashingEntryGivesAnAlertAndTheProgramGoesOn) {
    MainThreadPump pump;
    // Starts as a non-null dummy, so a null afterwards can only have come from the call.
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

TEST_F(VSTiRosterTest, LoadProgressIsReportedWithoutTheLoaderWaitingForIt) {
    MainThreadPump pump;
    std::mutex mutex;
    std::condition_variable changed;
    bool loaderDone = false;
    std::vector<std::string> reports;
    // Records for each report whether the loader had already returned. A report made on the
    // loader's own thread would sit out the ten seconds below and store false.
    std::vector<bool> loaderWasDone;
    // The hook waits for the loader to finish: a report made on the loader's thread would hold it there.
    pump.application->SetProgressHook(
        [&](CxString first, CxString second, uint64) {
            std::unique_lock<std::mutex> guard(mutex);
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return loaderDone; });
            loaderWasDone.push_back(loaderDone);
            reports.push_back(std::string(first.Text()) + "|" + second.Text());
            changed.notify_all();
        },
        0);
    VSTiInstance* instance = nullptr;
    OnWorker([&] {
        instance = VSTiRoster::Get()->InstanceFor(TestPluginPath("vt_testmain").c_str(), true, nullptr, 4);
        // Locked only after the load has returned; holding this mutex during the load would itself
        // block the hook and spoil the test.
        std::lock_guard<std::mutex> guard(mutex);
        loaderDone = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return reports.size() >= 2; });
    }
    // The hook refers to locals that are destroyed before the pump, which was declared first, so
    // it must be removed before the function ends. The results are read without the lock only
    // after this.
    pump.application->ClearProgressHook();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(reports, (std::vector<std::string>{"Loading VST Plug-in|libvt_testmain.so",
                                                 "Loading VST Plug-in|Done."}));
    EXPECT_EQ(loaderWasDone, (std::vector<bool>{true, true}));
    OnWorker([&] { VSTiRoster::Get()->ReleaseInstance(instance); });
}

TEST_F(VSTiRosterTest, SilentTemporaryLoadsRaiseNoAlert) {
    MainThreadPump pump;
    VSTiInstance* instance = nullptr;
    OnWorker([&] {
        // The same effect is loaded twice and refused both times; the special owner value alone
        // decides whether the user is told.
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
    // The alert list is shared with the pump, so it is read under its mutex. Exactly one alert
    // after two failed loads shows that the silent one raised none.
    std::lock_guard<std::mutex> guard(pump.mutex);
    EXPECT_EQ(pump.alerts.size(), 1u);
}

// Whatever name is asked for, this answers with the test synth and the wish to share it, the 0
// meaning that no new instance is to be made per track.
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
    // Index 0 means that no number is needed: the plug-in occurs once in the song. With a second
    // instance the numbers start at 1, and without a song the answer is 0 again.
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
    // The lookup returns null past the last entry, which ends the loop.
    for (int32 i = 0; roster->FoundPluginAt(i); ++i)
        found.push_back(roster->FoundPluginAt(i));
    EXPECT_NE(std::find(found.begin(), found.end(), TestPluginPath("vt_testsynth")), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), std::string(VELLATONE_TEST_PLUGINS) + "/bad.so"),
              found.end());
    roster->ClearFoundPlugins();
    EXPECT_EQ(roster->FoundPluginAt(0), nullptr);
}

} // namespace

namespace {

// A track's VST instrument as the instrument record will give it.
struct FakeTrackInstrument : VSTiTrackInstrument {
    // This is the number relinking compares with the instances' ids; the pointer below it is where
    // relinking stores the instance it found.
    int32 savedId = 0;
    VSTiInstance* instance = nullptr;
    bool sendsProgram = false;
    int32 program = 0;
    // A bank byte of -1 is not sent, which is how a track leaves out either half of the bank.
    int32 msb = -1;
    int32 lsb = -1;
    // Channels count from 1 here but from 0 in a MIDI status byte.
    int32 channel = 1;

    int32 SavedInstanceId() const override { return savedId; }
    VSTiInstance* Instance() const override { return instance; }
    void SetInstance(VSTiInstance* value) override { instance = value; }
    bool SendsProgram() const override { return sendsProgram; }
    int32 Program() const override { return program; }
    int32 BankMsb() const override { return msb; }
    int32 BankLsb() const override { return lsb; }
    int32 MidiChannel() const override { return channel; }
};

// The roster takes the finder as a plain function pointer without context, so the current test's
// map has to be reachable through a global.
std::map<Track*, FakeTrackInstrument>* gInstruments = nullptr;

// Null tells the roster that the track has no VST instrument. The pointers handed out stay valid
// while tracks are added, because map nodes do not move.
VSTiTrackInstrument* FindFake(Track* track) {
    auto found = gInstruments->find(track);
    return found == gInstruments->end() ? nullptr : &found->second;
}

// A test sets this before it instantiates, since the lookup reads it at that moment; SetUp puts it
// back to 1.
int32 gCreateNewInstance = 1;
bool OptionLookup(const char* /*fileName*/, CxString* path, int32* createNewInstance) {
    *path = TestPluginPath("vt_testsynth").c_str();
    *createNewInstance = gCreateNewInstance;
    return true;
}

class VSTiRosterSongTest : public VSTiRosterTest {
protected:
    void SetUp() override {
        gInstruments = &instruments;
        gCreateNewInstance = 1;
        VSTiRoster::Get()->SetTrackInstrumentFinder(&FindFake);
        VSTiRoster::Get()->SetPluginLookup(&OptionLookup);
    }
    // A track of the song with an instrument of that kind saving that instance id.
    FakeTrackInstrument& AddTrack(Song& song, int32 trackId, int32 kind, int32 savedId) {
        auto* track = new Track(trackId, nullptr, &song, false);
        track->SetInstrumentKind(kind);
        song.AddTrack(track);
        FakeTrackInstrument& instrument = instruments[track];
        instrument.savedId = savedId;
        return instrument;
    }
    // Outlives TearDown, so the finder's map is still there while the roster is being deleted.
    std::map<Track*, FakeTrackInstrument> instruments;
};

TEST_F(VSTiRosterSongTest, RelinkCountsReferencesSetsOwnersAndSendsPrograms) {
    VSTiRoster* roster = VSTiRoster::Get();
    Song song;
    // Tracks 10 and 11 both save id 7 and should share the instance. Track 12 asks for 8, which
    // nobody has, and track 13 saves 7 but has kind 0, so it must be passed over.
    FakeTrackInstrument& first = AddTrack(song, 10, 1, 7);
    first.sendsProgram = true;
    first.program = 5;
    first.lsb = 3;
    first.channel = 2;
    FakeTrackInstrument& second = AddTrack(song, 11, 1, 7);
    FakeTrackInstrument& missing = AddTrack(song, 12, 1, 8);
    FakeTrackInstrument& midi = AddTrack(song, 13, 0, 7);
    // As a composition being read brings it: its own number, no reference yet.
    VSTiInstance* instance =
        roster->Instantiate(TestPluginPath("vt_testsynth").c_str(), true, &song, -1, false, 7);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(roster->ReferenceCount(instance), 0);
    // Emptied so that the events counted later come from relinking alone.
    instance->timedEvents.MakeEmpty();

    roster->RelinkSong(&song);
    EXPECT_EQ(first.instance, instance);
    EXPECT_EQ(second.instance, instance);
    EXPECT_EQ(missing.instance, nullptr);
    EXPECT_EQ(midi.instance, nullptr);
    EXPECT_EQ(roster->ReferenceCount(instance), 2);
    // The last track that relinked owns it.
    EXPECT_EQ(roster->OwnerTrack(instance), 11);
    // Bank LSB then the program, on the first channel of the list less one; no bank MSB.
    ASSERT_EQ(instance->timedEvents.CountEvents(), 2);
    EXPECT_EQ(instance->timedEvents.EventAt(0).kind, 0xB1);
    EXPECT_EQ(instance->timedEvents.EventAt(0).number, 32);
    EXPECT_EQ(instance->timedEvents.EventAt(0).value, 3);
    EXPECT_EQ(instance->timedEvents.EventAt(1).kind, 0xC1);
    EXPECT_EQ(instance->timedEvents.EventAt(1).number, 5);

    // Changed state: a new instance counts as changed until its state is saved.
    EXPECT_TRUE(roster->HasChangedState(&song));
    instance->stateChanged = 0;
    EXPECT_FALSE(roster->HasChangedState(&song));
    Song other;
    EXPECT_FALSE(roster->HasChangedState(&other));

    // Handing the instances over clears the old tracks' pointers and the counts; the new composition's
    // relinking counts again, and what nothing refers to is released.
    roster->MoveSongInstances(&song, &other);
    EXPECT_EQ(first.instance, nullptr);
    EXPECT_EQ(second.instance, nullptr);
    EXPECT_EQ(roster->ReferenceCount(instance), 0);
    // The count is 0, yet the instance stays, because it now belongs to the other song and only
    // the given song's instances are considered.
    roster->ReleaseUnused(&song);
    EXPECT_TRUE(roster->ContainsInstance(instance));
    // The instance kept its number 7 in the move, which is what lets a track of the new song find
    // it.
    FakeTrackInstrument& adopted = AddTrack(other, 20, 1, 7);
    roster->RelinkSong(&other);
    EXPECT_EQ(adopted.instance, instance);
    roster->ReleaseUnused(&other);
    EXPECT_TRUE(roster->ContainsInstance(instance));
    roster->ReleaseInstance(instance);
    EXPECT_FALSE(roster->ContainsInstance(instance));
}

TEST_F(VSTiRosterSongTest, SharedInstancesKeepNoOwnerAndUnusedOnesAreDeleted) {
    VSTiRoster* roster = VSTiRoster::Get();
    TestPluginLog log("vt_testsynth");
    // Has to be set before the instances are made: sharing then overrides the owner passed in, so
    // asking for track 3 still yields -1.
    gCreateNewInstance = 0;
    Song song;
    AddTrack(song, 10, 1, 4);
    AddTrack(song, 11, 1, 4);
    VSTiInstance* shared =
        roster->Instantiate(TestPluginPath("vt_testsynth").c_str(), true, &song, 3, false, 4);
    VSTiInstance* unused =
        roster->Instantiate(TestPluginPath("vt_testsynth").c_str(), true, &song, 5, false, 9);
    ASSERT_TRUE(shared && unused);
    EXPECT_EQ(roster->OwnerTrack(shared), -1);
    roster->RelinkSong(&song);
    EXPECT_EQ(roster->ReferenceCount(shared), 2);
    EXPECT_EQ(roster->OwnerTrack(shared), -1);
    log.Clear();
    // Both tracks save id 4, giving the first instance two references. No track saves 9, so the
    // second has none and is the single close in the log.
    roster->ReleaseUnused(&song);
    EXPECT_TRUE(roster->ContainsInstance(shared));
    EXPECT_FALSE(roster->ContainsInstance(unused));
    EXPECT_EQ(roster->FindInstanceById(9), nullptr);
    EXPECT_EQ(log.Count(effClose), 1);
    roster->ReleaseInstance(shared);
    roster->ReleaseInstance(shared);
    EXPECT_FALSE(roster->ContainsInstance(shared));
}

TEST_F(VSTiRosterTest, PluginListFromTheSettingsSortedFoundAndWrittenBack) {
    CxMessage settings(0);
    // Paths, names and infos are parallel lists matched by position. Three paths, two names and
    // one info leave the third entry unnamed and the last two without info.
    for (const char* path : {"/p/Zeta.so", "/p/alpha.so", "/q/Third.so"})
        settings.AddString("path", path);
    settings.AddString("name", "Zeta");
    settings.AddString("name", "alpha");
    settings.AddString("info", std::string(200, 'i').c_str());
    VSTiRoster* roster = VSTiRoster::Get(&settings);
    ASSERT_EQ(roster->CountPlugins(), 3);
    // Sorted by name without regard to case; missing texts are filled in, long ones cut.
    EXPECT_STREQ(roster->PluginAt(0)->name, "<unnamed>");
    EXPECT_STREQ(roster->PluginAt(0)->path, "/q/Third.so");
    EXPECT_STREQ(roster->PluginAt(0)->info, "<no info>");
    EXPECT_STREQ(roster->PluginAt(1)->name, "alpha");
    EXPECT_STREQ(roster->PluginAt(2)->name, "Zeta");
    EXPECT_EQ(std::strlen(roster->PluginAt(2)->info), 127u);
    // A bare name is compared with the file name, while a name with folders has to match the whole
    // path; case is ignored in both.
    EXPECT_EQ(roster->FindPluginIndex("ALPHA.SO"), 1);
    EXPECT_EQ(roster->FindPluginIndex("/P/zeta.so"), 2);
    EXPECT_EQ(roster->FindPluginIndex("/other/alpha.so"), -1);

    CxMessage stored(0);
    roster->StorePluginList(&stored);
    const char* text = nullptr;
    ASSERT_EQ(stored.FindString("path", &text, 1), 0);
    EXPECT_STREQ(text, "/p/alpha.so");
    ASSERT_EQ(stored.FindString("name", &text, 0), 0);
    EXPECT_STREQ(text, "<unnamed>");
    EXPECT_NE(stored.FindString("info", &text, 3), 0);
    // Read again, the stored list gives the same entries.
    VSTiRoster::Delete();
    VSTiRoster* again = VSTiRoster::Get(&stored);
    ASSERT_EQ(again->CountPlugins(), 3);
    for (int32 i = 0; i < 3; ++i)
        EXPECT_STREQ(again->PluginAt(i)->path, i == 0   ? "/q/Third.so"
                                               : i == 1 ? "/p/alpha.so"
                                                        : "/p/Zeta.so");
}

TEST_F(VSTiRosterTest, DelayedStateReachesThePluginASecondLaterAndNeverADeletedOne) {
    // Declared before the pump so that it is in place from the start and is destroyed after it.
    CxManualClock clock;
    MainThreadPump pump;
    VSTiRoster* roster = VSTiRoster::Get();
    VSTiInstance* instance = nullptr;
    OnWorker(
        [&] { instance = roster->InstanceFor(TestPluginPath("vt_testsynth").c_str(), true, nullptr, 2); });
    ASSERT_NE(instance, nullptr);
    instance->effect->setParameter(instance->effect, 1, 0.25f);
    std::vector<uint8> state;
    OnWorker([&] { roster->GetPluginState(instance, state); });
    instance->effect->setParameter(instance->effect, 1, 0.75f);
    auto cutoff = [&] { return instance->effect->getParameter(instance->effect, 1); };
    // The empty call waits for the main thread, so work already due there has been handled when
    // flush returns.
    auto flush = [] { OnWorker([] { VSTiRoster::RunOnMainThread([](uint64, uint64) {}, 0, 0, true); }); };

    // A plug-in named "battery" in lower case is restored at once.
    instance->fileName = "battery.so";
    OnWorker([&] { roster->SetPluginState(instance, state.data(), int32(state.size())); });
    EXPECT_EQ(cutoff(), 0.25f);
    instance->effect->setParameter(instance->effect, 1, 0.75f);
    // The same bytes are about to be set again, so the remembered checksum is cleared to have them
    // treated as new.
    instance->stateChecksum = 0;

    // "Battery": the call returns at once, the caller frees its data, the state arrives a second later.
    instance->fileName = "Battery 4.so";
    {
        // The copy is destroyed right after the call, so a delayed restore that kept only the
        // caller's pointer would read freed memory.
        std::vector<uint8> copy = state;
        OnWorker([&] { roster->SetPluginState(instance, copy.data(), int32(copy.size())); });
    }
    flush();
    EXPECT_EQ(cutoff(), 0.75f);
    // The clock counts microseconds: at 999999 the old value must still stand, and one more
    // completes the second.
    clock.Advance(999999);
    flush();
    EXPECT_EQ(cutoff(), 0.75f);
    clock.Advance(1);
    flush();
    EXPECT_EQ(cutoff(), 0.25f);

    // A delayed restore whose instance is deleted first never reaches it.
    instance->stateChecksum = 0;
    OnWorker([&] { roster->SetPluginState(instance, state.data(), int32(state.size())); });
    OnWorker([&] { roster->ReleaseInstance(instance); });
    EXPECT_FALSE(roster->ContainsInstance(instance));
    clock.Advance(2000000);
    // No value is left to compare; the test passes if the overdue restore is dropped without
    // touching the deleted instance.
    flush();
}

TEST_F(VSTiRosterTest, PluginFoldersComeFromVstPathAndHomeAndAreScannedTwoLevelsDeep) {
    // The process id keeps test runs going on at the same time out of each other's folders.
    const std::string root = testing::TempDir() + "vst-folders-" + std::to_string(getpid());
    const std::string a = root + "/a";
    const std::string b = root + "/b";
    const std::string home = root + "/home";
    auto touch = [](const std::string& path) { std::fclose(std::fopen(path.c_str(), "w")); };
    // Parents come before children, because mkdir creates one level at a time.
    for (const std::string& folder : {root, a, a + "/sub", a + "/sub/deeper", a + "/sub/deeper/deepest",
                                      a + "/.hidden", b, home, home + "/.vst"})
        mkdir(folder.c_str(), 0755);
    // The files are empty, so finding them shows that the scan goes by name and loads nothing.
    // Left out are the text file, Vellatone.so, the hidden folder's file and four.so, which lies
    // three levels down; the extension counts in either case.
    touch(a + "/one.so");
    touch(a + "/notes.txt");
    touch(a + "/Vellatone.so");
    touch(a + "/sub/two.SO");
    touch(a + "/sub/deeper/three.so");
    touch(a + "/sub/deeper/deepest/four.so");
    touch(a + "/.hidden/five.so");
    touch(b + "/six.so");
    touch(home + "/.vst/seven.so");

    const char* savedHome = std::getenv("HOME");
    // Copied at once, since setenv may invalidate the pointer that getenv returned.
    const std::string homeBefore = savedHome ? savedHome : "";
    setenv("HOME", home.c_str(), 1);
    // The path list holds a missing folder, an empty part and the first folder again with a
    // trailing slash. These three must disappear, leaving a and b, with the home folder following
    // them.
    setenv("VST_PATH", (a + ":" + root + "/missing::" + b + ":" + a + "/").c_str(), 1);
    std::vector<std::string> folders = VSTiRoster::PluginFolders();
    // The machine may contribute further folders, so only the first three are compared, and the
    // scan results below are limited to paths under the test's root.
    ASSERT_GE(folders.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(folders.begin(), folders.begin() + 3),
              (std::vector<std::string>{a, b, home + "/.vst"}));
    CxString probed;
    ProbeDefaultVSTiFolder(&probed);
    EXPECT_STREQ(probed.Text(), a.c_str());

    VSTiRoster* roster = VSTiRoster::Get();
    roster->ScanPluginFolders();
    std::vector<std::string> found;
    for (int32 i = 0; roster->FoundPluginAt(i); ++i)
        if (std::string(roster->FoundPluginAt(i)).rfind(root, 0) == 0)
            found.push_back(roster->FoundPluginAt(i));
    EXPECT_EQ(found, (std::vector<std::string>{a + "/one.so", a + "/sub/two.SO", a + "/sub/deeper/three.so",
                                               b + "/six.so", home + "/.vst/seven.so"}));
    unsetenv("VST_PATH");
    if (savedHome)
        setenv("HOME", homeBefore.c_str(), 1);
    std::filesystem::remove_all(root);
}

} // namespace
