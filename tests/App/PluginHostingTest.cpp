/*
 * Checks that plug-in hosting builds its roster from the list kept in settings and closes the
 * instances it handed out when it stops. The first test calls start, rescan and stop directly,
 * with a temporary library and plug-in folder, and lets a song keep an instance past the stop. The
 * second runs the whole program in the test process, where a queued probe message looks at the
 * roster, loads an instance and asks the program to quit. Both judge the closing by the test
 * plug-in's opcode log, and both read the list back from settings.
 */
#include "App/Shell/Hosting/PluginHosting.h"
#include "App/Shell/AppMain.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Plugins/TestPlugins.h"
#include "BaseClasses/Plugins/VSTiRoster.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Song/Song.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/ApplicationKit/CxProgramEntry.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Platform/Folders.h"
#include "support/ProcessState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kPlugin = TestPluginPath("vt_testsynth");

CxMessage StoredList() {
    CxMessage list;
    list.AddString("path", kPlugin.c_str());
    list.AddString("name", "Test Synth");
    list.AddString("info", "Acme");
    return list;
}

// Gives the first stored path only. A missing list and a list without paths both give an empty
// string, so comparing the result with kPlugin fails in either case.
std::string StoredPath(const CxSettings& settings) {
    CxMessage list;
    const char* path = nullptr;
    if (settings.GetMessage(kPluginListKey, &list) != 0 || list.FindString("path", &path) != 0)
        return "";
    return path;
}

TEST(PluginHostingTest, StartsFromTheStoredListAndStopsClosingEveryInstance) {
    TempFolder folder;
    const std::filesystem::path root(folder.Path());
    std::filesystem::create_directories(root / "vst");
    std::filesystem::create_directories(root / "db");
    ::setenv("VST_PATH", (root / "vst").c_str(), 1);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before InstrumentDB is given the folder.
    std::ofstream(root / "db" / "libvt_testsynth.so.qvINST")
        << "vstiplugin=\"" << kPlugin << "\"; create_new_instance=1; \r\n"
        << "name=\"Init\"; kind=VSTI; _file=\"" << kPlugin << "\"; _program=0; \r\n";
    // The library must exist before hosting starts, because the start puts the plug-in's
    // instruments into this global.
    gInstrumentDB = new InstrumentDB((root / "db").c_str());
    CxSettings settings(kSettingsFileName, (root / "Settings").c_str(), true);
    settings.SetMessage(kPluginListKey, StoredList());
    settings.SetInt32(kOpenEditorOnLoadKey, 1);
    settings.SetString(kPluginFolderKey, Folders::DataFolder().c_str());

    StartPluginHosting(settings, nullptr);
    VSTiRoster* roster = VSTiRoster::Existing();
    ASSERT_NE(roster, nullptr);
    ASSERT_EQ(roster->CountPlugins(), 1);
    EXPECT_STREQ(roster->PluginAt(0)->name, "Test Synth");
    EXPECT_EQ(roster->openEditorOnLoad, 1u);
    // The library took the plug-in's instruments, and the plug-in folder left the data folder for the
    // usual plug-in folder.
    EXPECT_NE(gInstrumentDB->FindInstrument("libvt_testsynth.so", "Init"), nullptr);
    EXPECT_EQ(std::string(settings.GetString(kPluginFolderKey, "")), (root / "vst").string());
    // A bare plug-in name is resolved through the library.
    TestPluginLog log("vt_testsynth");
    VSTiInstance* instance = roster->InstanceFor("libvt_testsynth.so", true, nullptr, 2);
    ASSERT_NE(instance, nullptr);
    // A rescan of a folder adds the plug-in found there with the load-once option of the settings, its
    // instruments join the library and the list is stored at once.
    std::filesystem::create_directories(root / "scan" / "deeper");
    // The link sits one level below the folder named in the message, so the rescan has to descend
    // to find it. The link's own name, not its target's, is the one the library lookups below use.
    std::filesystem::create_symlink(TestPluginPath("vt_testmidinames"),
                                    root / "scan" / "deeper" / "Names.so");
    {
        // The option goes into the settings under the data folder, not into the object passed to
        // the start, and that object is gone before the rescan is handled.
        CxSettings options(kSettingsFileName, (Folders::DataFolder() + "/Settings").c_str(), true);
        options.SetInt32(kOneInstanceKey, 1);
    }
    CxMessage rescan(FourCC("VSSc"));
    rescan.AddString("folder", (root / "scan").c_str());
    ASSERT_TRUE(HandlePluginHostingMessage(rescan));
    EXPECT_EQ(roster->CountPlugins(), 2);
    EXPECT_NE(gInstrumentDB->FindInstrument("Names.so", "Lead One"), nullptr);
    CxString path;
    // Starts at 1 so that the 0 expected below can only come from the lookup.
    int32 createNewInstance = 1;
    ASSERT_TRUE(InstrumentDB::LookupPlugin("Names.so", &path, &createNewInstance));
    EXPECT_EQ(createNewInstance, 0);
    {
        CxSettings stored(kSettingsFileName, nullptr, false);
        CxMessage list;
        ASSERT_EQ(stored.GetMessage(kPluginListKey, &list), 0);
        const char* second = nullptr;
        // Index 1 is the second path, so this succeeds only if the stored list has grown from one
        // entry to two.
        EXPECT_EQ(list.FindString("path", &second, 1), 0);
    }
    EXPECT_FALSE(HandlePluginHostingMessage(CxMessage(FourCC("xxxx"))));

    // A composition that outlives the hosting gives its instance back to no roster.
    auto song = std::make_unique<Song>();
    ASSERT_NE(song->CreateTrack(gInstrumentDB->FindInstrument("libvt_testsynth.so", "Init"), 0)
                  ->GetInstrument()
                  .GetVSTi(),
              nullptr);
    // Cleared after both instances are loaded, so the counts below cover only what stopping and
    // releasing the song cause.
    log.Clear();

    StopPluginHosting(settings);
    EXPECT_EQ(VSTiRoster::Existing(), nullptr);
    // Two closes: the instance requested by bare name and the one held by the song's track.
    EXPECT_EQ(log.Count(effClose), 2);
    EXPECT_EQ(StoredPath(settings), kPlugin);
    song.reset();
    EXPECT_EQ(VSTiRoster::Existing(), nullptr);
    // Still 2: releasing the song neither closes its instance a second time nor brings a roster
    // back.
    EXPECT_EQ(log.Count(effClose), 2);
    ::unsetenv("VST_PATH");
    delete gInstrumentDB;
    gInstrumentDB = nullptr;
}

// What a message handled while the program runs (queued behind '_RTR') finds; it then closes the
// program as the window's close request does.
constexpr uint32 kProbe = FourCC("Prbe");
std::atomic<bool> gRosterAtStart{false};
VSTiInstance* gStarted = nullptr;

bool ProbeStart(void*, CxMessage*) {
    VSTiRoster* roster = VSTiRoster::Existing();
    gRosterAtStart = roster != nullptr && roster->CountPlugins() == 1;
    // Left loaded: the clean-up must close it.
    if (roster)
        gStarted = roster->InstanceFor(kPlugin.c_str(), true, nullptr, 2);
    // Posted, not carried out here, so the quit is handled after this handler has returned.
    gApplication->PostWhat(FourCC("QWIT"));
    return true;
}

// The handler is registered before its message is posted, and both happen before AppMain takes
// over.
int32 MainWithProbe(CxApplication* application) {
    application->AddHandler(kProbe, &ProbeStart, nullptr);
    application->PostWhat(kProbe);
    return AppMain(application);
}

TEST(PluginHostingTest, TheProgramHostsWhileItRunsAndClosesItsInstancesAtTheEnd) {
    TempFolder folder;
    const std::string data = (std::filesystem::path(folder.Path()) / "VellatoneV3").string();
    ASSERT_GT(SeedFactoryData((std::string(VELLATONE_TEST_DATA) + "/../../data").c_str(), data.c_str()), 0);
    {
        CxSettings settings(kSettingsFileName, (data + "/Settings").c_str(), true);
        // Stored after the factory data is seeded, so seeding cannot overwrite the list.
        settings.SetMessage(kPluginListKey, StoredList());
    }
    TestPluginLog log("vt_testsynth");

    ScopedFloatingPointControl floatingPoint;
    ScopedSignalHandling brokenPipes(SIGPIPE);
    std::string program = "vellatone";
    char* argv[] = {program.data(), nullptr};
    ASSERT_EQ(ProgramEntry(1, argv, &MainWithProbe, &AppStartup), 0);

    EXPECT_TRUE(gRosterAtStart.load());
    EXPECT_NE(gStarted, nullptr);
    EXPECT_EQ(VSTiRoster::Existing(), nullptr);
    const std::vector<int> opcodes = log.Opcodes();
    // Stops the test on an empty log, since back() below needs at least one element.
    ASSERT_FALSE(opcodes.empty());
    EXPECT_EQ(log.Count(effOpen), 1);
    EXPECT_EQ(log.Count(effClose), 1);
    // With one open and one close, a close in last place shows that the plug-in received no call
    // after it.
    EXPECT_EQ(opcodes.back(), effClose);
    CxSettings stored(kSettingsFileName, nullptr, false);
    EXPECT_EQ(StoredPath(stored), kPlugin);
}

} // namespace
