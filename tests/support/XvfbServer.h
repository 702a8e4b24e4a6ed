#pragma once
// A private X server for tests that open real windows: Xvfb picks a free display number itself and
// reports it through a pipe, so parallel tests never collide. It does not reset when its last client
// leaves (a reset refuses the next connection for a moment). Stopped (and waited for) on destruction.

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class XvfbServer {
public:
    XvfbServer() {
        // Servers started at the same moment by parallel tests may race for a display number and end up
        // sharing it. A number counts only when connecting to it reaches our own server.
        for (int attempt = 0; attempt < 5 && mDisplay.empty(); ++attempt) {
            const std::string number = Start();
            if (!number.empty() && OwnsDisplay(number)) {
                mDisplay = ":" + number;
            } else {
                Stop();
            }
        }
    }
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Empty when the server did not start.
    const std::string& Display() const { return mDisplay; }
    // Ends the server now, as the end of a desktop session ends it under its clients.
    void End() { Stop(); }
    // The sockets the server holds open: its listening ones and one per connected client, so the count
    // comes back to where it was when every client of a test has gone. -1 when it cannot be read.
    int ClientSockets() const {
        if (mProcess <= 0)
            return -1;
        const std::string folder = "/proc/" + std::to_string(mProcess) + "/fd";
        DIR* entries = opendir(folder.c_str());
        if (entries == nullptr)
            return -1;
        int sockets = 0;
        while (dirent* entry = readdir(entries)) {
            char target[64] = {};
            const std::string link = folder + "/" + entry->d_name;
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
                std::string(target).rfind("socket:", 0) == 0)
                ++sockets;
        }
        closedir(entries);
        return sockets;
    }

private:
    // Starts a server and returns the display number it reports (empty when it reported none).
    std::string Start() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return {};
        const std::string descriptor = std::to_string(pipeEnds[1]);
        const char* arguments[] = {
            "/usr/bin/Xvfb", "-displayfd", descriptor.c_str(), "-screen", "0", "1280x1024x24",
            "-nolisten",     "tcp",        "-noreset",         nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        // Neither output stays with the test's: a test that aborts leaves its server behind, and a server
        // holding the test runner's pipe would keep the runner waiting for the test's end.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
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
        return number;
    }
    // Alive, and the display's sockets (the abstract one clients try first, then the file) lead to it.
    bool OwnsDisplay(const std::string& number) const {
        int status = 0;
        if (mProcess <= 0 || waitpid(mProcess, &status, WNOHANG) != 0)
            return false;
        const std::string path = "/tmp/.X11-unix/X" + number;
        for (bool abstract : {true, false}) {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
            const socklen_t length =
                socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
            const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (probe < 0)
                return false;
            ucred peer{};
            socklen_t peerLength = sizeof peer;
            const bool reached = connect(probe, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
                                 getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) == 0;
            close(probe);
            if (reached && peer.pid != mProcess)
                return false;
        }
        return true;
    }
    void Stop() {
        if (mProcess > 0) {
            // A server that does not end on its signal within ten seconds is killed: the test never waits
            // for it without a time-out.
            kill(mProcess, SIGTERM);
            const int ended = int(syscall(SYS_pidfd_open, mProcess, 0));
            if (ended >= 0) {
                pollfd entry{ended, POLLIN, 0};
                if (poll(&entry, 1, 10000) != 1)
                    kill(mProcess, SIGKILL);
                close(ended);
            }
            int status = 0;
            while (waitpid(mProcess, &status, 0) < 0 && errno == EINTR) {
            }
        }
        mProcess = -1;
    }

    pid_t mProcess = -1;
    std::string mDisplay;
};
