#pragma once
// A private X server for tests that open real windows: Xvfb picks a free display number itself and
// reports it through a pipe, so parallel tests never collide. It never resets: a server that resets when
// its last client leaves can refuse the next connection while it starts over (seen on a loaded machine).
// Stopped (and waited for) on destruction.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class XvfbServer {
public:
    XvfbServer() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return;
        const std::string descriptor = std::to_string(pipeEnds[1]);
        const char* arguments[] = {
            "/usr/bin/Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", "1280x1024x24",
            "-nolisten",     "tcp",        "-noreset",         nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
        if (posix_spawn(&mProcess, arguments[0], &actions, nullptr, const_cast<char**>(arguments), environ) !=
            0)
            mProcess = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        std::string number;
        pollfd entry{pipeEnds[0], POLLIN, 0};
        while (mProcess > 0 && poll(&entry, 1, 20000) == 1) {
            char c = 0;
            if (read(pipeEnds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(pipeEnds[0]);
        if (!number.empty())
            mDisplay = ":" + number;
    }
    ~XvfbServer() {
        if (mProcess > 0) {
            kill(mProcess, SIGTERM);
            int status = 0;
            while (waitpid(mProcess, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Empty when the server did not start.
    const std::string& Display() const { return mDisplay; }

private:
    pid_t mProcess = -1;
    std::string mDisplay;
};
