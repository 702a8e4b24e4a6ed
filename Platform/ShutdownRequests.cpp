#include "Platform/ShutdownRequests.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Lock-free atomics only: the handler reads and writes them.
std::atomic<int> gWakeDescriptor{-1};
std::atomic<std::int32_t> gReason{0};
std::atomic<int> gSignal{0};
std::atomic<bool> gRunning{false};
std::atomic<bool> gStopping{false};
std::atomic<ShutdownCallback> gCallback{nullptr};

std::mutex gWatchMutex;
std::thread gWatcher;

// The open boxes. Ending one happens under the lock, so a box that has left is never ended afterwards.
std::mutex gModalMutex;
std::vector<std::pair<void*, ModalEnd>> gModalWaits;
bool gModalsEnded = false;

void Wake() {
    const int descriptor = gWakeDescriptor.load();
    if (descriptor < 0)
        return;
    const std::uint64_t one = 1;
    const int saved = errno;
    [[maybe_unused]] ssize_t written = ::write(descriptor, &one, sizeof one);
    errno = saved;
}

// Signal context: an atomic store and a write(2), nothing else.
void OnSignal(int number) {
    std::int32_t none = 0;
    if (gReason.compare_exchange_strong(none, std::int32_t(ShutdownReason::kSignal)))
        gSignal.store(number);
    Wake();
}

void Watch() {
    bool reported[3] = {false, false, false};
    const int descriptor = gWakeDescriptor.load();
    while (!gStopping.load()) {
        pollfd wait{descriptor, POLLIN, 0};
        if (::poll(&wait, 1, -1) < 0 && errno != EINTR)
            break;
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t got = ::read(descriptor, &count, sizeof count);
        if (gStopping.load())
            break;
        const std::int32_t reason = gReason.load();
        if (reason <= 0 || reason > 2 || reported[reason])
            continue;
        reported[reason] = true;
        EndModalWaits();
        if (ShutdownCallback callback = gCallback.load())
            callback(ShutdownReason(reason),
                     reason == std::int32_t(ShutdownReason::kSignal) ? gSignal.load() : 0);
    }
}

} // namespace

bool StartShutdownWatch(ShutdownCallback callback) {
    std::lock_guard guard(gWatchMutex);
    if (gRunning.load())
        return false;
    const int descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (descriptor < 0)
        return false;
    gWakeDescriptor.store(descriptor);
    gReason.store(0);
    gSignal.store(0);
    gStopping.store(false);
    gCallback.store(callback);
    {
        std::lock_guard modals(gModalMutex);
        gModalsEnded = false;
    }
    try {
        gWatcher = std::thread(Watch);
    } catch (...) {
        gWakeDescriptor.store(-1);
        ::close(descriptor);
        return false;
    }
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on, so that no part of the program sees EINTR where it did not before.
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
    gRunning.store(true);
    return true;
}

void StopShutdownWatch() {
    std::lock_guard guard(gWatchMutex);
    if (!gRunning.load())
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
    gRunning.store(false);
    gStopping.store(true);
    Wake();
    if (gWatcher.joinable())
        gWatcher.join();
    const int descriptor = gWakeDescriptor.exchange(-1);
    if (descriptor >= 0)
        ::close(descriptor);
    gCallback.store(nullptr);
    std::lock_guard modals(gModalMutex);
    gModalsEnded = false;
}

bool ShutdownWatchRunning() {
    return gRunning.load();
}

ShutdownReason PendingShutdown() {
    return ShutdownReason(gReason.load());
}

int PendingShutdownSignal() {
    return gSignal.load();
}

void ReportDisplayLost() {
    std::int32_t none = 0;
    if (!gReason.compare_exchange_strong(none, std::int32_t(ShutdownReason::kDisplayLost)) &&
        gReason.load() != std::int32_t(ShutdownReason::kDisplayLost)) {
        // A signal came first; the display's loss is still what the clean-up must know about. The
        // watcher reports each reason once.
        gReason.store(std::int32_t(ShutdownReason::kDisplayLost));
    }
    Wake();
}

bool EnterModalWait(void* box, ModalEnd end) {
    std::lock_guard guard(gModalMutex);
    if (gModalsEnded)
        return false;
    gModalWaits.emplace_back(box, end);
    return true;
}

void LeaveModalWait(void* box) {
    std::lock_guard guard(gModalMutex);
    for (auto it = gModalWaits.begin(); it != gModalWaits.end(); ++it) {
        if (it->first == box) {
            gModalWaits.erase(it);
            return;
        }
    }
}

void EndModalWaits() {
    std::lock_guard guard(gModalMutex);
    gModalsEnded = true;
    // Ended in the order they opened; a box opened from inside another (a confirmation over a file
    // panel) goes with it.
    for (const auto& [box, end] : gModalWaits)
        if (end != nullptr)
            end(box);
    gModalWaits.clear();
}

bool ModalWaitsEnded() {
    std::lock_guard guard(gModalMutex);
    return gModalsEnded;
}
