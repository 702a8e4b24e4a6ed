/*
 * Forks, runs the function in the child, and polls in the parent until the child ends or its time
 * runs out. The exit status carries the answer back, while the negative codes come from the
 * parent.
 */
#include "Platform/ChildProbe.h"

#include <csignal>
#include <ctime>
#include <initializer_list>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildProbe {

namespace {

constexpr int32_t kPollMilliseconds = 2;

} // namespace

int32_t Run(int32_t (*function)(void* argument), void* argument, int32_t timeoutMilliseconds) {
    if (!function)
        return kNoChild;
    pid_t child = fork();
    if (child < 0)
        return kNoChild;
    if (child == 0) {
        // The sanitizers' handlers would report the fault and exit with a status of their own.
        for (int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP})
            signal(fault, SIG_DFL);
        // The exit status keeps only the low eight bits: 256 arrives as 0 and -1 as 255.
        int32_t answer = function(argument);
        _exit(answer & 0xFF);
    }
    int status = 0;
    for (int32_t waited = 0;; waited += kPollMilliseconds) {
        pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child)
            break;
        if (ended < 0)
            return kNoChild;
        // Waited time counts whole pauses, so a timeout of 5 ends at the check where waited is 6.
        if (waited >= timeoutMilliseconds) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return kTimedOut;
        }
        timespec pause{0, kPollMilliseconds * 1000000L};
        nanosleep(&pause, nullptr);
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return kCrashed;
}

} // namespace ChildProbe
