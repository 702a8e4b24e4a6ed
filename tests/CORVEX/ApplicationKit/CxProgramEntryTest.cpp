#include "CORVEX/ApplicationKit/CxProgramEntry.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Platform/ProcessSetup.h"
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

struct Delivery {
    uint32 what;
    bool onLooperThread;
    std::vector<std::string> argv;
    int32 argc;
};

struct StartRecord {
    std::mutex mutex;
    std::vector<Delivery> deliveries;
    std::string programPath;
    std::string argumentText;
    bool mainOnOtherThread = false;
} gRecord;

bool RecordStart(void* cookie, CxMessage* message) {
    auto* application = static_cast<CxApplication*>(cookie);
    Delivery delivery{
        message->what, CurrentThreadId() == application->ThreadId(), {}, message->GetInt32("argc")};
    const char* value = nullptr;
    for (int32 index = 0; message->FindString("argv", &value, index) == kCxOk; ++index)
        delivery.argv.push_back(value);
    {
        std::lock_guard guard(gRecord.mutex);
        gRecord.deliveries.push_back(delivery);
    }
    if (message->what == kReadyToRun)
        application->PostQuitRequest();
    return true;
}

int32 RecordingAppMain(CxApplication* application) {
    gRecord.programPath = application->ProgramPath().Text();
    gRecord.argumentText = application->ArgumentText().Text();
    gRecord.mainOnOtherThread = CurrentThreadId() != application->ThreadId();
    application->AddHandler(kCxAnyMessage, &RecordStart, application);
    application->Run();
    return 5;
}

TEST(CxProgramEntryTest, ArgumentsThenReadyToRunReachTheApplicationThreadInOrder) {
    // The entry sets the floating-point mode and ignores broken pipes for the whole process.
    ScopedFloatingPointControl floatingPoint;
    ScopedSignalHandling brokenPipes(SIGPIPE);
    struct Case {
        std::vector<std::string> argv;
        std::vector<uint32> codes;
        std::string argumentText;
    };
    const Case cases[] = {
        {{"/opt/vellatone/vellatone", "song.qvCOMP", "-x y"},
         {kArgumentsReceived, kReadyToRun},
         "song.qvCOMP -x y"},
        {{"/opt/vellatone/vellatone"}, {kReadyToRun}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size());
        gRecord.deliveries.clear();
        std::vector<char*> argv;
        for (const std::string& argument : c.argv)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        EXPECT_EQ(ProgramEntry(int(c.argv.size()), argv.data(), &RecordingAppMain), 5);
        EXPECT_EQ(gApplication, nullptr);
        EXPECT_EQ(gRecord.programPath, c.argv[0]);
        EXPECT_EQ(gRecord.argumentText, c.argumentText);
        EXPECT_TRUE(gRecord.mainOnOtherThread);

        ASSERT_EQ(gRecord.deliveries.size(), c.codes.size());
        for (size_t index = 0; index < c.codes.size(); ++index) {
            EXPECT_EQ(gRecord.deliveries[index].what, c.codes[index]);
            EXPECT_TRUE(gRecord.deliveries[index].onLooperThread);
        }
        if (c.codes.size() == 2) {
            EXPECT_EQ(gRecord.deliveries[0].argv, c.argv);
            EXPECT_EQ(gRecord.deliveries[0].argc, int32(c.argv.size()));
        }
    }
    EXPECT_EQ(FloatingPointControl() & 0x8040u, 0x8040u);
}

TEST(CxProgramEntryTest, TheProgramsStartupRunsFirstAndItsFailureEndsTheStart) {
    ScopedFloatingPointControl floatingPoint;
    ScopedSignalHandling brokenPipes(SIGPIPE);
    static int32 startupResult = 0;
    static int32 startupCalls = 0;
    static bool mainRanAfterStartup = false;
    auto startup = []() -> int32 {
        ++startupCalls;
        return startupResult;
    };
    auto appMain = [](CxApplication* application) -> int32 {
        mainRanAfterStartup = startupCalls == 1;
        application->AddHandler(kCxAnyMessage, &RecordStart, application);
        application->Run();
        return 7;
    };
    char program[] = "/opt/vellatone/vellatone";
    char* argv[] = {program, nullptr};

    EXPECT_EQ(ProgramEntry(1, argv, appMain, startup), 7);
    EXPECT_TRUE(mainRanAfterStartup);

    startupResult = -1;
    startupCalls = 0;
    mainRanAfterStartup = false;
    EXPECT_EQ(ProgramEntry(1, argv, appMain, startup), kStartupFailed);
    EXPECT_EQ(startupCalls, 1);
    EXPECT_FALSE(mainRanAfterStartup);
    EXPECT_EQ(gApplication, nullptr);
}

} // namespace
