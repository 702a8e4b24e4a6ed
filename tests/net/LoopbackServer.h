#pragma once
// A scripted TCP server on 127.0.0.1 for the network tests. It listens on a port the system picks and
// serves one script per connection, in order: send bytes, read until a text arrived, pause, hold the
// connection open, or close it. Everything it receives is recorded. Every wait is bounded, so a test
// whose client never comes or never closes still ends; the destructor stops and joins the thread.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackScript {
public:
    struct Step {
        enum Kind { kSend, kReadUntil, kDelay, kHold, kClose } kind;
        std::string bytes;
        int milliseconds;
    };

    LoopbackScript& Send(std::string bytes) { return Add({Step::kSend, std::move(bytes), 0}); }
    // Waits until the bytes received on this connection contain the text (at most the time given).
    LoopbackScript& ReadUntil(std::string text, int milliseconds = 3000) {
        return Add({Step::kReadUntil, std::move(text), milliseconds});
    }
    LoopbackScript& Delay(int milliseconds) { return Add({Step::kDelay, {}, milliseconds}); }
    // Keeps the connection open, recording, until the client closes it or the time is over.
    LoopbackScript& Hold(int milliseconds) { return Add({Step::kHold, {}, milliseconds}); }
    LoopbackScript& Close() { return Add({Step::kClose, {}, 0}); }

    const std::vector<Step>& Steps() const { return fSteps; }

private:
    LoopbackScript& Add(Step step) {
        fSteps.push_back(std::move(step));
        return *this;
    }
    std::vector<Step> fSteps;
};

class LoopbackServer {
public:
    explicit LoopbackServer(std::vector<LoopbackScript> scripts, int acceptMilliseconds = 3000)
        : fScripts(std::move(scripts)), fAcceptMilliseconds(acceptMilliseconds) {
        fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fListen < 0 || ::bind(fListen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(fListen, 8) != 0 ||
            ::getsockname(fListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        fPort = ntohs(address.sin_port);
        fReceived.resize(fScripts.size());
        fThread = std::thread([this] { Run(); });
    }

    ~LoopbackServer() {
        fStop = true;
        if (fThread.joinable())
            fThread.join();
        if (fListen >= 0)
            ::close(fListen);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t Port() const { return fPort; }
    int Accepted() const { return fAccepted; }
    std::string Received(size_t connection = 0) {
        std::lock_guard guard(fMutex);
        return connection < fReceived.size() ? fReceived[connection] : std::string();
    }
    // Waits (bounded) until the server has served every connection it is going to serve.
    bool WaitDone(int milliseconds = 5000) {
        const auto end = Now() + std::chrono::milliseconds(milliseconds);
        while (!fDone && Now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return fDone;
    }

private:
    static std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

    // Reads what is there within the wait; false once the client has closed.
    bool ReadSome(int connection, size_t index, int milliseconds) {
        pollfd entry{connection, POLLIN, 0};
        if (::poll(&entry, 1, milliseconds) <= 0)
            return true;
        char buffer[4096];
        const ssize_t count = ::recv(connection, buffer, sizeof(buffer), 0);
        if (count <= 0)
            return false;
        std::lock_guard guard(fMutex);
        fReceived[index].append(buffer, size_t(count));
        return true;
    }

    void Serve(int connection, size_t index) {
        bool open = true;
        for (const LoopbackScript::Step& step : fScripts[index].Steps()) {
            if (fStop)
                break;
            const auto end = Now() + std::chrono::milliseconds(step.milliseconds);
            switch (step.kind) {
            case LoopbackScript::Step::kSend:
                ::send(connection, step.bytes.data(), step.bytes.size(), MSG_NOSIGNAL);
                break;
            case LoopbackScript::Step::kReadUntil:
                while (open && !fStop && Now() < end && Received(index).find(step.bytes) == std::string::npos)
                    open = ReadSome(connection, index, 10);
                break;
            case LoopbackScript::Step::kDelay:
                while (!fStop && Now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                break;
            case LoopbackScript::Step::kHold:
                while (open && !fStop && Now() < end)
                    open = ReadSome(connection, index, 10);
                break;
            case LoopbackScript::Step::kClose:
                ::close(connection);
                return;
            }
        }
        // Whatever the client still sends is recorded until it closes (bounded).
        const auto end = Now() + std::chrono::milliseconds(1000);
        while (open && !fStop && Now() < end)
            open = ReadSome(connection, index, 10);
        ::close(connection);
    }

    void Run() {
        for (size_t index = 0; index < fScripts.size() && !fStop; ++index) {
            const auto end = Now() + std::chrono::milliseconds(fAcceptMilliseconds);
            int connection = -1;
            while (connection < 0 && !fStop && Now() < end) {
                pollfd entry{fListen, POLLIN, 0};
                if (::poll(&entry, 1, 10) > 0)
                    connection = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
            }
            if (connection < 0)
                break;
            ++fAccepted;
            Serve(connection, index);
        }
        fDone = true;
    }

    std::vector<LoopbackScript> fScripts;
    int fAcceptMilliseconds;
    int fListen = -1;
    uint16_t fPort = 0;
    std::mutex fMutex;
    std::vector<std::string> fReceived;
    std::atomic<int> fAccepted{0};
    std::atomic<bool> fDone{false};
    std::atomic<bool> fStop{false};
    std::thread fThread;
};
