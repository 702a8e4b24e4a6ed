#pragma once
// A private JACK server for tests: jackd on the dummy backend under a name of its own (never the
// machine's default server, never one the library starts), and a control client on it that sees the
// connections and changes the period as another program would. JACK's headers stay here, out of the
// tests that drive the program.

#include "support/WaitFor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jack/jack.h>

// A client on the test server; closed on destruction.
class JackTestClient {
public:
    explicit JackTestClient(jack_client_t* client) : mClient(client) {}
    ~JackTestClient() { jack_client_close(mClient); }
    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;

    // The ports a port is connected to, as the server sees them.
    std::vector<std::string> ConnectionsOf(const char* port) const {
        std::vector<std::string> names;
        jack_port_t* found = jack_port_by_name(mClient, port);
        if (found == nullptr)
            return names;
        if (const char** connected = jack_port_get_all_connections(mClient, found)) {
            for (int i = 0; connected[i] != nullptr; ++i)
                names.emplace_back(connected[i]);
            jack_free(connected);
        }
        return names;
    }
    // Asks the server for a new period, as another client may at any time: 0 when it was granted.
    int SetPeriod(int frames) { return jack_set_buffer_size(mClient, jack_nframes_t(frames)); }

private:
    jack_client_t* mClient;
};

// jackd as a child process with four dummy playback ports. Ready once a client opened on it without
// asking for a server to be started; killed and reaped on destruction.
class JackTestServer {
public:
    static constexpr const char* kJackd = "/usr/bin/jackd";
    static bool Installed() { return ::access(kJackd, X_OK) == 0; }

    JackTestServer(int rate, int period)
        : mName("vtlive" + std::to_string(getpid()) + "_" + std::to_string(sCount++)) {
        jack_set_error_function(&Silent);
        jack_set_info_function(&Silent);
        const std::string rateText = std::to_string(rate);
        const std::string periodText = std::to_string(period);
        mPid = fork();
        if (mPid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
            ::execl(kJackd, "jackd", "--no-realtime", "-n", mName.c_str(), "-d", "dummy", "-r",
                    rateText.c_str(), "-p", periodText.c_str(), "-P", "4", "-C", "0",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        mReady = mPid > 0 && WaitFor([&] { return OpenClient("vtprobe") != nullptr || Exited(); }, 20) &&
                 !Exited();
    }
    ~JackTestServer() { Stop(); }
    JackTestServer(const JackTestServer&) = delete;
    JackTestServer& operator=(const JackTestServer&) = delete;

    bool Ready() const { return mReady; }
    const std::string& Name() const { return mName; }
    // A client on this server only, or null when it does not answer.
    std::unique_ptr<JackTestClient> OpenClient(const char* client) const {
        jack_status_t status{};
        jack_client_t* opened = jack_client_open(client, jack_options_t(JackNoStartServer | JackServerName),
                                                 &status, mName.c_str());
        return opened != nullptr ? std::make_unique<JackTestClient>(opened) : nullptr;
    }
    // Ends the server: SIGTERM, SIGKILL if it lingers, reaped either way.
    void Stop() {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGTERM);
        if (!WaitFor([&] { return Exited(); }, 10)) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        mPid = -1;
    }

private:
    static void Silent(const char*) {}
    bool Exited() {
        if (mPid <= 0)
            return true;
        if (::waitpid(mPid, nullptr, WNOHANG) == mPid) {
            mPid = -1;
            return true;
        }
        return false;
    }

    static inline int sCount = 0;
    std::string mName;
    pid_t mPid = -1;
    bool mReady = false;
};
