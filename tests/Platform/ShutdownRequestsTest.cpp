// Requests to end from outside: a signal is noted in its handler and reported once on the watcher
// thread, and the loss of the X display reaches the program instead of ending the process under it.
#include "Platform/ShutdownRequests.h"
#include "Platform/NativeWindow.h"
#include "Platform/NativeWindowX11.h"
#include "support/WaitFor.h"
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

int gReports[2] = {-1, -1};

void WriteReport(ShutdownReason reason, int signalNumber) {
    const int record[2] = {int(reason), signalNumber};
    if (::write(gReports[1], record, sizeof record) != sizeof record)
        std::abort();
}

// The next report, or {-1, -1} when none came within ten seconds.
std::pair<int, int> NextReport() {
    pollfd wait{gReports[0], POLLIN, 0};
    int record[2] = {-1, -1};
    if (::poll(&wait, 1, 10000) != 1 || ::read(gReports[0], record, sizeof record) != sizeof record)
        return {-1, -1};
    return {record[0], record[1]};
}

TEST(ShutdownRequests, ASignalIsReportedOnceOnTheWatcherAndTheDisplaysLossAfterIt) {
    ASSERT_EQ(::pipe(gReports), 0);
    ASSERT_TRUE(StartShutdownWatch(&WriteReport));
    EXPECT_FALSE(StartShutdownWatch(&WriteReport));
    ::raise(SIGTERM);
    EXPECT_EQ(NextReport(), std::make_pair(int(ShutdownReason::kSignal), int(SIGTERM)));
    EXPECT_EQ(PendingShutdown(), ShutdownReason::kSignal);
    EXPECT_EQ(PendingShutdownSignal(), SIGTERM);
    // A second signal is not reported again: the next report is the display's.
    ::raise(SIGINT);
    ::raise(SIGHUP);
    ReportDisplayLost();
    EXPECT_EQ(NextReport(), std::make_pair(int(ShutdownReason::kDisplayLost), 0));
    StopShutdownWatch();
    for (const int number : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction action {};
        ASSERT_EQ(::sigaction(number, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << number;
    }
    ::close(gReports[0]);
    ::close(gReports[1]);
}

// A box open when the request comes is ended before the program hears of it; one that left before is
// not touched, and one opened afterwards is refused until the watch starts again.
TEST(ShutdownRequests, ASignalEndsTheOpenBoxesFirstAndRefusesNewOnes) {
    ASSERT_EQ(::pipe(gReports), 0);
    ASSERT_TRUE(StartShutdownWatch([](ShutdownReason reason, int signalNumber) {
        // What the program is told comes after every box was ended.
        WriteReport(reason, ModalWaitsEnded() ? signalNumber : -2);
    }));
    static std::atomic<int> ended[3];
    for (auto& count : ended)
        count.store(0);
    int boxes[3] = {0, 1, 2};
    const ModalEnd end = [](void* box) { ended[*static_cast<int*>(box)].fetch_add(1); };
    ASSERT_TRUE(EnterModalWait(&boxes[0], end));
    ASSERT_TRUE(EnterModalWait(&boxes[1], end));
    ASSERT_TRUE(EnterModalWait(&boxes[2], end));
    LeaveModalWait(&boxes[1]);
    EXPECT_FALSE(ModalWaitsEnded());
    ::raise(SIGTERM);
    EXPECT_EQ(NextReport(), std::make_pair(int(ShutdownReason::kSignal), int(SIGTERM)));
    EXPECT_EQ(ended[0].load(), 1);
    EXPECT_EQ(ended[1].load(), 0);
    EXPECT_EQ(ended[2].load(), 1);
    int late = 0;
    EXPECT_FALSE(EnterModalWait(&late, end));
    LeaveModalWait(&boxes[0]);
    LeaveModalWait(&boxes[2]);
    StopShutdownWatch();
    ASSERT_TRUE(StartShutdownWatch(&WriteReport));
    EXPECT_TRUE(EnterModalWait(&late, end));
    LeaveModalWait(&late);
    StopShutdownWatch();
    ::close(gReports[0]);
    ::close(gReports[1]);
}

// The X server ends under a window: the process is neither ended by Xlib nor aborted, the program is
// told, and it ends the way it chooses (here at once, with status 0).
TEST(ShutdownRequests, LosingTheXServerIsReportedToTheProgram) {
    XvfbServer server;
    if (server.Display().empty())
        GTEST_SKIP() << "Xvfb is not available";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(gReports), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::setenv("DISPLAY", server.Display().c_str(), 1);
        StartShutdownWatch([](ShutdownReason reason, int signalNumber) {
            WriteReport(reason, signalNumber);
            ::_exit(0);
        });
        NativeWindowX11 window;
        NativeWindowEvents events;
        NativeWindowSpec spec;
        spec.title = "Lost";
        spec.frame = NativeRect{10, 10, 200, 100};
        if (!window.Open(spec, &events))
            ::_exit(5);
        window.Show(true);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(6);
        for (;;)
            window.WaitAndDispatch(-1, 100000);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    server.End();
    int status = -1;
    const bool ended = WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(NextReport(), std::make_pair(int(ShutdownReason::kDisplayLost), 0));
    ::close(gReports[0]);
    ::close(gReports[1]);
}

} // namespace
