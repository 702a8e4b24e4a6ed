// A test that blocks without a time-out of its own (a lock never given back) would otherwise end only
// at ctest's time-out, which kills the program without a word. This watch prints the test's name and
// every thread's stack first, so the run's log shows what waited on what, and then ends the program.
// It is an alarm, not a thread of its own: the death tests fork, and a forked child has no alarm.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Everything the alarm's handler uses is made beforehand: it may only call what is safe in a handler.
char gMessage[512];
size_t gMessageLength = 0;
char gPid[24];
const char* gDebugger[] = {"gdb", "-p", gPid, "-batch", "-nx", "-ex", "thread apply all bt 40", nullptr};

void OnAlarm(int) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, gMessage, gMessageLength);
    const pid_t child = fork();
    if (child == 0) {
        dup2(STDERR_FILENO, STDOUT_FILENO);
        execvp(gDebugger[0], const_cast<char* const*>(gDebugger));
        _exit(127);
    }
    if (child > 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    _exit(3);
}

class HangWatch : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override {
        const char* seconds = std::getenv("VELLATONE_HANG_SECONDS");
        mSeconds = seconds != nullptr ? std::max(10, std::atoi(seconds)) : 240;
        std::snprintf(gPid, sizeof gPid, "%d", int(getpid()));
        // The debugger is a child of ours: allowed to attach whatever the system's ptrace scope.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        struct sigaction action {};
        action.sa_handler = OnAlarm;
        sigemptyset(&action.sa_mask);
        sigaction(SIGALRM, &action, nullptr);
    }
    void OnTestStart(const testing::TestInfo& test) override {
        const int length = std::snprintf(gMessage, sizeof gMessage,
                                         "\n%s.%s has run for %u s without ending; every thread's stack:\n",
                                         test.test_suite_name(), test.name(), mSeconds);
        gMessageLength = length > 0 ? std::min(size_t(length), sizeof gMessage - 1) : 0;
        alarm(mSeconds);
    }
    void OnTestEnd(const testing::TestInfo&) override { alarm(0); }

private:
    unsigned mSeconds = 240;
};

[[maybe_unused]] const bool kRegistered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new HangWatch);
    return true;
}();

} // namespace
