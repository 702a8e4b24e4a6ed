/*
 * Builds the instance, scan and editor menus from a roster filled with test plug-ins, compares
 * them entry by entry, then sends entries back to the roster as messages and checks what changed.
 * An entry carries what its command needs, so a test goes from menu to message to result without
 * drawing a menu. Roster and instrument database are process-wide, so the fixture deletes both
 * after a test, and instances a test loads by hand are released by it first.
 */
#include "BaseClasses/Plugins/VSTiMenus.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "Platform/NativeWindow.h"
#include "tests/BaseClasses/Plugins/TestPlugins.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// The locals of a test are gone before TearDown runs, so the roster must not need its songs or
// main-thread pump any more by then. The roster is deleted first because it may still have the
// library's lookup installed.
class VSTiMenusTest : public ::testing::Test {
protected:
    void TearDown() override {
        VSTiRoster::Delete();
        delete gInstrumentDB;
        // Tests that make no database reach TearDown too; a stale pointer left here would be
        // deleted a second time.
        gInstrumentDB = nullptr;
    }
    // A recorded instance of the song, as a composition being read makes one.
    static VSTiInstance* Load(const char* plugin, Song* song, int32 ownerTrack) {
        // The fifth argument makes the load count one reference, which the test has to give back
        // with ReleaseInstance. The last one stands where a composition would pass its own number
        // for the instance.
        return VSTiRoster::Get()->Instantiate(TestPluginPath(plugin).c_str(), true, song, ownerTrack, true,
                                              -1);
    }
    // The library knows the plug-in's instruments; load once: its instances are shared by default.
    void LibraryWith(const char* plugin, int32 oneInstance) {
        // Database and roster have to be given the same folder: the roster puts its instrument
        // files there and the database works from it.
        gInstrumentDB = new InstrumentDB(folder.Path().c_str());
        VSTiRoster* roster = VSTiRoster::Get();
        roster->SetInstrumentFolder(folder.Path().c_str());
        roster->SetPluginLookup(&InstrumentDB::LookupPlugin);
        ASSERT_EQ(roster->AddPlugin(TestPluginPath(plugin).c_str(), nullptr, nullptr, nullptr, oneInstance, 1,
                                    false),
                  1);
        ASSERT_EQ(gInstrumentDB->LoadInstrumentFileOf(TestPluginPath(plugin).c_str(), 1), 1);
    }
    // As a member it is destroyed after TearDown, so the folder still exists while the roster and
    // the database are deleted.
    TempFolder folder;
};

struct Expected {
    std::string label;
    uint32 command;
    VSTiInstance* instance;
    std::string plugin;
    bool marked;
};

// The size check returns from this helper before a shorter list could be indexed past its end.
// Instances are compared by address, so a right label on the wrong instance still fails.
void ExpectEntries(const std::vector<VSTiMenuEntry>& entries, const std::vector<Expected>& expected) {
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].label, expected[i].label);
        EXPECT_EQ(entries[i].command, expected[i].command);
        EXPECT_EQ(entries[i].instance, expected[i].instance);
        EXPECT_EQ(entries[i].plugin, expected[i].plugin);
        EXPECT_EQ(entries[i].marked, expected[i].marked);
    }
}

TEST_F(VSTiMenusTest, InstanceMenuListsTheSongsSharedInstancesPerPlugin) {
    VSTiRoster* roster = VSTiRoster::Get();
    const std::string synth = TestPluginPath("vt_testsynth");
    // Just this plug-in gets a list entry, so the two groups below show both ways of naming a
    // plug-in: by full path when it is listed, by bare file name when it is not.
    roster->AddPluginEntry("Test Synth", "Acme", synth.c_str());
    Song song;
    Song other;
    // The other plug-in is loaded between the two synths, so the expected list proves that entries
    // are grouped by plug-in and do not simply follow the load order.
    VSTiInstance* first = Load("vt_testsynth", &song, -1);
    VSTiInstance* names = Load("vt_testmidinames", &song, -1);
    VSTiInstance* second = Load("vt_testsynth", &song, -1);
    // Another composition's instance and one a track owns are not offered; the owned one still counts
    // in the numbering.
    VSTiInstance* elsewhere = Load("vt_testsynth", &other, -1);
    VSTiInstance* owned = Load("vt_testsynth", &song, 4);
    ASSERT_TRUE(first && names && second && elsewhere && owned);

    const uint32 none = 0;
    // A group is its shared instances, one entry for a new instance and a blank with command 0:
    // two synths make four entries, the single instance of the other plug-in makes three. The mark
    // follows the instance passed in, here the second synth.
    ExpectEntries(VSTiMenus::InstanceEntries(*roster, &song, second),
                  {{"Test Synth Instance 1", kVstChooseInstance, first, synth, false},
                   {"Test Synth Instance 2", kVstChooseInstance, second, synth, true},
                   {"New Instance Of Test Synth", kVstNewInstance, nullptr, synth, false},
                   {"", none, nullptr, "", false},
                   // Unknown to the plug-in list: named by its file, which the roster resolves.
                   {"Test Synth", kVstChooseInstance, names, "libvt_testmidinames.so", false},
                   {"New Instance Of Test Synth", kVstNewInstance, nullptr, "libvt_testmidinames.so", false},
                   {"", none, nullptr, "", false}});

    CxMessage chosen = VSTiMenus::InstanceEntries(*roster, &song, nullptr)[0].Message();
    EXPECT_EQ(chosen.what, kVstChooseInstance);
    const char* text = nullptr;
    ASSERT_EQ(chosen.FindString("dllname", &text), 0);
    EXPECT_EQ(std::string(text), synth);
    ASSERT_EQ(chosen.FindString("group", &text), 0);
    EXPECT_EQ(std::string(text), synth);
    void* pointer = nullptr;
    ASSERT_EQ(chosen.FindPointer("vsti", &pointer), 0);
    EXPECT_EQ(pointer, first);

    // While another thread holds the instance lock the menu offers no instances rather than waiting.
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool done = false;
    // The instance lock is recursive, so taking it on this thread would not keep the menu out; it
    // has to be held by another one.
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(roster->InstanceLock());
        std::unique_lock<std::mutex> guard(mutex);
        held = true;
        changed.notify_all();
        // Waiting gives up the small mutex but keeps the instance lock, which is the state the
        // menu has to meet.
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return held; });
    }
    // A menu that waited for the lock would get it once the holder's ten seconds ran out and
    // return entries, so it fails this check instead of hanging the test.
    EXPECT_TRUE(VSTiMenus::InstanceEntries(*roster, &song, nullptr).empty());
    {
        std::lock_guard<std::mutex> guard(mutex);
        done = true;
    }
    changed.notify_all();
    // The holder uses this function's locals by reference, and the releases below should find the
    // instance lock free, so it is joined first.
    holder.join();

    for (VSTiInstance* instance : {first, names, second, elsewhere, owned})
        roster->ReleaseInstance(instance);
}

TEST_F(VSTiMenusTest, ChoosingAnInstanceOrANewOneSwitchesTheTrack) {
    LibraryWith("vt_testsynth", 1);
    VSTiRoster* roster = VSTiRoster::Get();
    Song song;
    Track* playing = song.CreateTrack(gInstrumentDB->FindInstrument("libvt_testsynth.so", "Init"), 0);
    // This track starts without an instrument, so its kind, instance, saved id and channel all
    // have to come from the command.
    Track* joining = song.CreateTrack(nullptr, 0);
    VSTiInstance* shared = playing->GetInstrument().GetVSTi();
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(roster->OwnerTrack(shared), -1);

    std::vector<VSTiMenuEntry> entries = VSTiMenus::InstanceEntries(*roster, &song, nullptr);
    // One shared instance gives three entries: the instance at 0, the new instance at 1 and the
    // closing blank.
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_TRUE(roster->HandleInstanceCommand(entries[0].Message(), joining));
    EXPECT_EQ(joining->GetInstrument().GetVSTi(), shared);
    EXPECT_EQ(joining->GetInstrumentKind(), Track::kVstInstrument);
    EXPECT_EQ(joining->pluginInstanceId, roster->InstanceId(shared));
    EXPECT_EQ(roster->ReferenceCount(shared), 2);
    // Each track of a shared instance plays on a channel of its own.
    EXPECT_NE(joining->GetMidiChannel(), playing->GetMidiChannel());
    // Choosing the instance it already plays changes nothing.
    ASSERT_TRUE(roster->HandleInstanceCommand(entries[0].Message(), joining));
    EXPECT_EQ(roster->ReferenceCount(shared), 2);

    // The entries were built before the switch and still work. Leaving the shared instance takes
    // its count from 2 back to 1, and the new one starts at 1.
    ASSERT_TRUE(roster->HandleInstanceCommand(entries[1].Message(), joining));
    VSTiInstance* fresh = joining->GetInstrument().GetVSTi();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, shared);
    EXPECT_EQ(roster->ReferenceCount(shared), 1);
    EXPECT_EQ(roster->ReferenceCount(fresh), 1);
    EXPECT_EQ(roster->OwnerTrack(fresh), -1);
    EXPECT_EQ(joining->pluginInstanceId, roster->InstanceId(fresh));
    entries = VSTiMenus::InstanceEntries(*roster, &song, fresh);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].label, "Test Synth Instance 1");
    EXPECT_EQ(entries[1].label, "Test Synth Instance 2");
    EXPECT_TRUE(entries[1].marked);

    // Pointers that name no instance of the track's composition are refused, the track untouched.
    Song other;
    VSTiInstance* elsewhere = Load("vt_testsynth", &other, -1);
    // The first pointer is a real instance of another song, the second the address of a plain
    // integer. The second can be refused only by looking the address up, not by reading through
    // it.
    int32 notAnInstance = 0;
    for (void* forged : {static_cast<void*>(elsewhere), static_cast<void*>(&notAnInstance)}) {
        CxMessage message(kVstChooseInstance);
        message.AddPointer("vsti", forged);
        EXPECT_FALSE(roster->HandleInstanceCommand(message, joining));
        EXPECT_EQ(joining->GetInstrument().GetVSTi(), fresh);
    }
    CxMessage unknown(kVstNewInstance);
    unknown.AddString("dllname", "Unknown.so");
    EXPECT_FALSE(roster->HandleInstanceCommand(unknown, joining));
    EXPECT_EQ(joining->GetInstrument().GetVSTi(), fresh);
    // This reference was counted for the test itself; those on the other two instances were
    // counted for the tracks.
    roster->ReleaseInstance(elsewhere);
}

TEST_F(VSTiMenusTest, ScanMenuRescansAndEditorMenuOpensEditors) {
    VSTiRoster* roster = VSTiRoster::Get();
    gInstrumentDB = new InstrumentDB(folder.Path().c_str());
    roster->SetInstrumentFolder(folder.Path().c_str());
    ExpectEntries(VSTiMenus::ScanEntries(*roster),
                  {{"Rescan Plug-in Folders", kVstRescan, nullptr, "", false},
                   {"", 0, nullptr, "", false},
                   {"<no plug-ins found>", 0, nullptr, "", false}});

    // A folder with one plug-in two levels down and one three levels down.
    const std::filesystem::path scanned = std::filesystem::path(folder.Path()) / "scan";
    std::filesystem::create_directories(scanned / "a" / "b" / "c");
    // The links give real plug-ins chosen names, and the roster goes by the link: both the
    // reported path and the instrument file carry "Names.so". Deep.so lies one folder too deep and
    // must be missing from the result.
    std::filesystem::create_symlink(TestPluginPath("vt_testmidinames"), scanned / "a" / "b" / "Names.so");
    std::filesystem::create_symlink(TestPluginPath("vt_testsynth"), scanned / "a" / "b" / "c" / "Deep.so");
    CxMessage rescan = VSTiMenus::ScanEntries(*roster)[0].Message();
    rescan.AddString("folder", scanned.c_str());
    std::vector<std::string> added;
    ASSERT_TRUE(roster->HandlePluginCommand(rescan, &added));
    EXPECT_EQ(added, std::vector<std::string>{(scanned / "a" / "b" / "Names.so").string()});
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder.Path()) / "Names.so.qvINST"));
    ExpectEntries(VSTiMenus::ScanEntries(*roster),
                  {{"Rescan Plug-in Folders", kVstRescan, nullptr, "", false},
                   {"", 0, nullptr, "", false},
                   {"Test Synth (Acme  (3 presets))", 0, nullptr, added[0], false}});
    // A second rescan finds the plug-in known and adds nothing.
    ASSERT_TRUE(roster->HandlePluginCommand(rescan, &added));
    EXPECT_TRUE(added.empty());

    // Editors: only instances whose plug-in has one, shown on the main thread when asked for.
    setenv("VELLATONE_PLATFORM", "headless", 1);
    ResetWindowSystem();
    MainThreadPump pump;
    Song song;
    VSTiInstance* plain = Load("vt_testsynth", &song, -1);
    VSTiInstance* editor = Load("vt_testeditor", &song, -1);
    ASSERT_TRUE(plain && editor);
    std::vector<VSTiMenuEntry> editors = VSTiMenus::EditorEntries(*roster, &song);
    ExpectEntries(editors, {{"Test Synth", kVstOpenEditor, editor, "", false}});
    // Titled by the plug-in (numbered once the song has a second instance of it), the main window
    // listening for its closing.
    roster->SetMainWindow(pump.application);
    // The second instance makes the title numbered. The menu entry taken earlier stays usable
    // because it names its instance by pointer.
    VSTiInstance* another = Load("vt_testeditor", &song, -1);
    ASSERT_NE(another, nullptr);
    ASSERT_EQ(VSTiMenus::EditorEntries(*roster, &song).size(), 2u);
    ASSERT_TRUE(roster->HandlePluginCommand(editors[0].Message()));
    // An empty call that waits for the main thread; the opening queued before it has been handled
    // when it returns.
    VSTiRoster::RunOnMainThread([](uint64, uint64) {}, 0, 0, true);
    EXPECT_TRUE(roster->IsEditorShown(editor));
    EXPECT_STREQ(editor->editorTitle, "Test Synth Instance 1");
    ASSERT_EQ(editor->CopyListeners().size(), 1u);
    EXPECT_EQ(editor->CopyListeners()[0].looper, pump.application);
    // The pump's application dies with this test, before the roster does, so the roster must let
    // go of it here.
    roster->SetMainWindow(nullptr);
    roster->ReleaseInstance(another);
    EXPECT_EQ(roster->EditorTitle(editor), "Test Synth");
    // Asked for from a track's page: the track's name heads the title.
    roster->SetEditorTrack(editor, "Lead");
    EXPECT_EQ(roster->EditorTitle(editor), "Track \"Lead\" (Test Synth)");
    CxMessage forged(kVstOpenEditor);
    int32 notAnInstance = 0;
    forged.AddPointer("vsti", &notAnInstance);
    EXPECT_FALSE(roster->HandlePluginCommand(forged));
    EXPECT_FALSE(roster->HandlePluginCommand(CxMessage(FourCC("xxxx"))));
    roster->ReleaseInstance(plain);
    roster->ReleaseInstance(editor);
}

} // namespace
