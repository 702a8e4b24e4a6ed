// Replays inputs through one fuzz target without the fuzzing engine: `fuzz-replay <Target> [paths...]`
// replays first the empty input and the seeds the target's writer makes now, then every file of the folders
// (or files) named after the target. A missing folder is passed over, so a target without regressions needs
// no empty folder.
//
// A slow input is a fault as a crash is: an input that keeps the target busy for more than the limit
// (VELLATONE_FUZZ_INPUT_SECONDS, 1 by default) of processor time ends the replay with its name. The
// processor time of the replaying thread is what counts, so a machine busy with other work does not fail
// a replay; an input that waits instead of working is caught when it has taken 30 times the limit.
#include "fuzz/FuzzEntries.h"
#include "fuzz/FuzzSeeds.h"

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

double InputLimitSeconds() {
    const char* text = std::getenv("VELLATONE_FUZZ_INPUT_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 1.0;
}

// Watches the replaying thread: each input is begun and ended; one that runs past its limit ends the
// program (the input cannot be stopped any other way).
class Watchdog {
public:
    explicit Watchdog(double limit) : mLimit(limit) {
        if (pthread_getcpuclockid(pthread_self(), &mClock) != 0)
            mHasClock = false;
        mThread = std::thread([this] { Watch(); });
    }
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mStop = true;
        }
        mChanged.notify_all();
        mThread.join();
    }

    void Begin(const std::string& name) {
        std::lock_guard<std::mutex> hold(mLock);
        mName = name;
        mStartCpu = CpuSeconds();
        mStartWall = std::chrono::steady_clock::now();
        mRunning = true;
        ++mGeneration;
        mChanged.notify_all();
    }

    // The processor seconds the input took.
    double End() {
        std::lock_guard<std::mutex> hold(mLock);
        mRunning = false;
        ++mGeneration;
        mChanged.notify_all();
        return CpuSeconds() - mStartCpu;
    }

private:
    double CpuSeconds() const {
        timespec now = {};
        if (!mHasClock || clock_gettime(mClock, &now) != 0)
            return 0.0;
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    }

    void Watch() {
        std::unique_lock<std::mutex> hold(mLock);
        while (!mStop) {
            if (!mRunning) {
                mChanged.wait(hold);
                continue;
            }
            const uint64_t generation = mGeneration;
            mChanged.wait_for(hold, std::chrono::milliseconds(50));
            if (mStop || !mRunning || generation != mGeneration)
                continue;
            const double cpu = CpuSeconds() - mStartCpu;
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - mStartWall).count();
            if (cpu > mLimit || wall > 30.0 * mLimit) {
                std::fprintf(stderr,
                             "replay: %s took more than %.1f s (%.1f s of processor time, %.1f s in all)\n",
                             mName.c_str(), mLimit, cpu, wall);
                std::fflush(stderr);
                std::_Exit(1);
            }
        }
    }

    const double mLimit;
    clockid_t mClock = {};
    bool mHasClock = true;
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mRunning = false;
    bool mStop = false;
    uint64_t mGeneration = 0;
    std::string mName;
    double mStartCpu = 0.0;
    std::chrono::steady_clock::time_point mStartWall;
    std::thread mThread;
};

struct Replayer {
    Replayer(Watchdog& dog, const FuzzEntry& target) : watchdog(dog), entry(target) {}

    Watchdog& watchdog;
    const FuzzEntry& entry;
    int32_t replayed = 0;
    double slowest = 0.0;
    std::string slowestName;

    void Replay(const std::string& name, const std::vector<uint8_t>& bytes) {
        // A copy of exactly the input's size, so the sanitizers see any read past its end.
        std::vector<uint8_t> input(bytes);
        watchdog.Begin(name);
        entry.function(input.empty() ? nullptr : input.data(), input.size());
        const double seconds = watchdog.End();
        ++replayed;
        if (seconds > slowest) {
            slowest = seconds;
            slowestName = name;
        }
    }

    bool ReplayFile(const std::filesystem::path& path) {
        std::ifstream stream(path, std::ios::binary);
        if (!stream) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return false;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(stream)),
                                   std::istreambuf_iterator<char>());
        Replay(path.string(), bytes);
        return true;
    }
};

const FuzzEntry* FindEntry(const char* target) {
    for (size_t i = 0; i < gFuzzEntryCount; ++i)
        if (std::strcmp(gFuzzEntries[i].target, target) == 0)
            return &gFuzzEntries[i];
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const FuzzEntry* entry = argc > 1 ? FindEntry(argv[1]) : nullptr;
    if (entry == nullptr) {
        std::fprintf(stderr, "usage: fuzz-replay <target> [folder or file...]; the targets:\n");
        for (size_t i = 0; i < gFuzzEntryCount; ++i)
            std::fprintf(stderr, "  %s\n", gFuzzEntries[i].target);
        return 2;
    }
    Watchdog watchdog(InputLimitSeconds());
    Replayer replayer(watchdog, *entry);
    // The engine always tries the empty input first; so does this driver.
    replayer.Replay("the empty input", {});
    for (const FuzzSeedRegistration& registration : FuzzSeedRegistry()) {
        if (std::strcmp(registration.target, entry->target) != 0)
            continue;
        FuzzSeedSink sink;
        registration.function(sink);
        for (const FuzzSeed& seed : sink.Seeds())
            replayer.Replay(std::string("seed ") + registration.target + "/" + seed.name, seed.bytes);
    }
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        std::error_code error;
        if (std::filesystem::is_regular_file(path, error)) {
            if (!replayer.ReplayFile(path))
                return 1;
            continue;
        }
        if (!std::filesystem::is_directory(path, error))
            continue;
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            if (!replayer.ReplayFile(file))
                return 1;
        }
    }
    std::printf("replayed %d inputs, the slowest %s in %.3f s\n", int(replayer.replayed),
                replayer.slowestName.c_str(), replayer.slowest);
    return 0;
}
