/*
 * Tests the program's shell at two levels. The first test runs the whole program on a fresh data
 * folder and checks the hosted switch, the libraries written and their release. The others call
 * AppStartup or AppMessageReceived directly, with messages built by hand, to check the file to
 * open, the help timer's reset, and alerts and file panels whose answers are scripted beforehand.
 * Panel replies arrive through a looper, so that test waits for them before it compares.
 */
#include "App/Shell/AppMain.h"
#include "App/Shell/Playback/BridgeHosting.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "BaseClasses/Session/LibraryLoader.h"
#include "BaseClasses/Tracks/Track.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/ApplicationKit/CxProgramEntry.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/HelpTimer.h"
#include "Platform/ModalScript.h"
#include "Platform/NativeWindow.h"
#include "support/ModalScriptScope.h"
#include "support/ProcessState.h"
#include "support/ProgramHarness.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The shipped data the program's build copies beside it.
const std::string kShipped = std::string(VELLATONE_TEST_DATA) + "/../../data";

// The program loads its libraries from the data folder: a fresh copy of the shipped data in the
// documents folder of a temporary folder.
struct SeededDataFolder {
    // The folder member is built before this body runs, so Data() can already use it although it
    // is declared last.
    SeededDataFolder() { EXPECT_GT(SeedFactoryData(kShipped.c_str(), Data().c_str()), 0); }
    std::string Data() const { return folder / "VellatoneV3"; }
    TempFolder folder;
};

int CountFilesEndingIn(const std::string& folder, const std::string& ending) {
    int count = 0;
    std::error_code error;
    // With the error code passed, a folder that cannot be opened gives an empty walk and a count
    // of 0 instead of an exception.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
            ++count;
    }
    return count;
}

// The program runs until its window is up and is then closed.
int32 RunProgram(std::vector<std::string> arguments) {
    // Drops the program's name, so the list must hold at least that one entry.
    arguments.erase(arguments.begin());
    return ProgramHarness::RunOnce(arguments);
}

TEST(AppMainTest, StartsAndQuitsCleanlyNotingTheHostedSwitch) {
    struct Case {
        std::vector<std::string> argv;
        bool hosted;
    };
    // The last case has "-vst" after a file name, where it does not count. It also follows a
    // hosted run, so it shows that the flag does not stay set from one run to the next.
    const Case cases[] = {
        {{"vellatone"}, false},
        {{"vellatone", "-vst"}, true},
        {{"vellatone", "song.qvCOMP", "-vst"}, false},
    };
    for (const Case& c : cases) {
        // The argument counts 1, 2 and 3 differ, so the count alone names the failing case.
        SCOPED_TRACE(c.argv.size());
        SeededDataFolder data;
        // No rules library before the run, so the 8 found after it were written by this run.
        EXPECT_EQ(CountFilesEndingIn(data.Data(), ".qvCPRL"), 0);
        EXPECT_EQ(RunProgram(c.argv), 0);
        EXPECT_EQ(RunsHosted.load(), c.hosted);
        // Tracks render the program change of their companion instrument only when run hosted.
        EXPECT_EQ(Track::RunsHosted(), c.hosted);
        // The start-up loaded the libraries from the data folder (the progression rules library is
        // written there on a first start) and the end released them.
        EXPECT_EQ(CountFilesEndingIn(data.Data(), ".qvCPRL"), 8);
        EXPECT_EQ(gChordDB, nullptr);
    }
}

TEST(AppMainTest, FirstArgumentNotBeginningWithDashIsTheFileToOpen) {
    struct Case {
        std::vector<const char*> argv;
        const char* opened;
    };
    // Only the argument right after the program's name is considered: in the second case that is
    // "-vst", so the later file name is not opened.
    const Case cases[] = {
        {{"vellatone", "song.qvCOMP", "-x"}, "song.qvCOMP"},
        {{"vellatone", "-vst", "song.qvCOMP"}, ""},
        {{"vellatone"}, ""},
    };
    for (const Case& c : cases) {
        // A new application for each case, so a path opened by an earlier one cannot be mistaken
        // for this one's.
        CxApplication application("application/x-vnd-app");
        CxMessage arguments(kArgumentsReceived);
        for (const char* value : c.argv)
            arguments.AddString("argv", value);
        arguments.AddInt32("argc", int32(c.argv.size()));
        EXPECT_TRUE(AppMessageReceived(&application, &arguments));
        EXPECT_STREQ(application.OpenedFilePath().Text(), c.opened);
    }
}

TEST(AppMainTest, StartupResetsTheHelpTimersSharedState) {
    HelpTimerState& state = HelpTimerShared();
    // These values differ from the expected ones, so the checks below can only pass if AppStartup
    // really resets them.
    state.lastMouseMovement.store(1234);
    state.stopRequest.store(true);
    state.threadEnded.store(true);
    EXPECT_EQ(AppStartup(), 0);
    EXPECT_EQ(state.thread.load(), nullptr);
    EXPECT_EQ(state.lastMouseMovement.load(), 0u);
    EXPECT_FALSE(state.stopRequest.load());
    EXPECT_FALSE(state.threadEnded.load());
}

} // namespace

namespace {

// What one reply route received. The handler fills it while the test polls count, which is why
// count is atomic.
struct Reply {
    std::atomic<int32> count{0};
    std::string file;
    void* data = nullptr;
};

bool TakeReply(void* cookie, CxMessage* message) {
    auto* reply = static_cast<Reply*>(cookie);
    const char* file = nullptr;
    message->FindString("file", &file);
    reply->file = file != nullptr ? file : "";
    // Counted last: once the test sees the new count, the file text written before it is complete
    // and can be read.
    reply->count.fetch_add(1);
    return true;
}

TEST(AppMainTest, AlertsAndFilePanelsAskedForByAnyPartAreRunAndAnswered) {
    ::setenv("VELLATONE_PLATFORM", "headless", 1);
    ResetWindowSystem();
    ModalScriptScope script;
    CxApplication application("application/x-vnd-app");

    // An alert without its texts says so in the default words.
    script.Button(0);
    CxMessage alert(FourCC("Alrt"));
    EXPECT_TRUE(AppMessageReceived(&application, &alert));
    ASSERT_EQ(ModalScript::Records().size(), 1u);
    EXPECT_EQ(ModalScript::Records()[0].title, "Warning");
    EXPECT_EQ(ModalScript::Records()[0].texts.at(0), "An unspecified error occured.");

    // An open panel's choice goes to the handler the request names, with its data; a cancelled one
    // sends nothing.
    auto* looper = new CxLooper("replies");
    looper->Run();
    // Both routes use the same handler function and message code; only the cookie tells which way
    // a reply came.
    Reply viaLooper;
    Reply viaHandler;
    looper->AddHandler(FourCC("Chos"), &TakeReply, &viaLooper);
    // The answers are used in order: the first open panel gets a path, the second is cancelled,
    // and the save panel gets the last path.
    script.Path("/tmp/a/Song.qvCOMP").Cancel().Path("/tmp/b/Out.qvCOMP");
    CxMessage open(FourCC("open"));
    open.AddInt32("message", int32(FourCC("Chos")));
    open.AddString("path", "/tmp/a");
    open.AddString("title", "Open Composition");
    open.AddString("filters", "Compositions (*.qvCOMP):*.qvCOMP");
    open.AddPointer("looper", looper);
    open.AddPointer("handler", reinterpret_cast<void*>(&TakeReply));
    open.AddPointer("handlerdata", &viaHandler);
    EXPECT_TRUE(AppMessageReceived(&application, &open));
    // The same request again, now meeting the scripted cancel.
    EXPECT_TRUE(AppMessageReceived(&application, &open));
    // This request names no handler, so its reply reaches the one registered on the looper for
    // "Chos".
    CxMessage save(FourCC("save"));
    save.AddInt32("message", int32(FourCC("Chos")));
    save.AddString("path", "/tmp/b");
    save.AddString("fname", "Out.qvCOMP");
    save.AddString("title", "Save Composition");
    save.AddPointer("looper", looper);
    EXPECT_TRUE(AppMessageReceived(&application, &save));
    EXPECT_TRUE(
        UIDriver::WaitUntil([&] { return viaHandler.count.load() == 1 && viaLooper.count.load() == 1; }));
    EXPECT_EQ(viaHandler.file, "/tmp/a/Song.qvCOMP");
    EXPECT_EQ(viaLooper.file, "/tmp/b/Out.qvCOMP");
    // Once the looper is idle, no late reply of the cancelled panel is waiting, so the count of 1
    // below is final.
    EXPECT_TRUE(looper->IsIdle() || UIDriver::WaitUntil([&] { return looper->IsIdle(); }));
    EXPECT_EQ(viaHandler.count.load(), 1);
    // The looper holds the addresses of both replies, which are locals of this test, so it is told
    // to quit before they go.
    looper->Quit();
}

} // namespace
