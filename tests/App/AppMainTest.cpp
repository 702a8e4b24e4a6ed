#include "App/Shell/AppMain.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/ApplicationKit/CxProgramEntry.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "Duolith/HelpTimer.h"
#include "support/ProcessState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int32 RunProgram(std::vector<std::string> arguments) {
    // The entry sets the floating-point mode and ignores broken pipes for the whole process.
    ScopedFloatingPointControl floatingPoint;
    ScopedSignalHandling brokenPipes(SIGPIPE);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return ProgramEntry(int(arguments.size()), argv.data(), &AppMain, &AppStartup);
}

TEST(AppMainTest, StartsAndQuitsCleanlyNotingTheHostedSwitch) {
    struct Case {
        std::vector<std::string> argv;
        bool hosted;
    };
    const Case cases[] = {
        {{"vellatone"}, false},
        {{"vellatone", "-vst"}, true},
        {{"vellatone", "song.qvCOMP", "-vst"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.size());
        EXPECT_EQ(RunProgram(c.argv), 0);
        EXPECT_EQ(RunsHosted.load(), c.hosted);
    }
}

TEST(AppMainTest, FirstArgumentNotBeginningWithDashIsTheFileToOpen) {
    struct Case {
        std::vector<const char*> argv;
        const char* opened;
    };
    const Case cases[] = {
        {{"vellatone", "song.qvCOMP", "-x"}, "song.qvCOMP"},
        {{"vellatone", "-vst", "song.qvCOMP"}, ""},
        {{"vellatone"}, ""},
    };
    for (const Case& c : cases) {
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
