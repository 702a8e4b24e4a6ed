// A test that blocks without a time-out of its own (a lock never given back) would otherwise end only
// at ctest's time-out, which kills the program without a word. This watch prints the test's name and
// every thread's stack first, so the run's log shows what waited on what, and then ends the program.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

class HangWatch : public testing::EmptyTestEventListener {
public:
    void OnTestProgramStart(const testing::UnitTest&) override {
        const char* seconds = std::getenv("VELLATONE_HANG_SECONDS");
        mLimit = std::chrono::seconds(seconds != nullptr ? std::max(10, std::atoi(seconds)) : 240);
        // The debugger is a child of ours: allowed to attach whatever the system's ptrace scope.
        prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        mThread = std::thread([this] { Watch(); });
    }
    void OnTestStart(const testing::TestInfo& test) override {
        std::lock_guard guard(mMutex);
        mName = std::string(test.test_suite_name()) + "." + test.name();
        mDeadline = std::chrono::steady_clock::now() + mLimit;
        mArmed = true;
        mChanged.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        std::lock_guard guard(mMutex);
        mArmed = false;
        mChanged.notify_all();
    }
    void OnTestProgramEnd(const testing::UnitTest&) override {
        {
            std::lock_guard guard(mMutex);
            mDone = true;
            mChanged.notify_all();
        }
        if (mThread.joinable())
            mThread.join();
    }

private:
    void Watch() {
        std::unique_lock guard(mMutex);
        while (!mDone) {
            if (!mArmed) {
                mChanged.wait(guard);
                continue;
            }
            const auto deadline = mDeadline;
            if (mChanged.wait_until(guard, deadline) == std::cv_status::timeout && mArmed &&
                mDeadline == deadline) {
                std::fflush(stdout);
                std::fprintf(stderr, "\n%s has run for %lld s without ending; every thread's stack:\n",
                             mName.c_str(), static_cast<long long>(mLimit.count()));
                std::fflush(stderr);
                const std::string command = "timeout 180 gdb -p " + std::to_string(getpid()) +
                                            " -batch -nx -ex 'thread apply all bt 40' 1>&2";
                if (std::system(command.c_str()) != 0)
                    std::fprintf(stderr, "(the debugger could not show the stacks)\n");
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }

    std::chrono::seconds mLimit{240};
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::string mName;
    std::chrono::steady_clock::time_point mDeadline;
    bool mArmed = false;
    bool mDone = false;
    std::thread mThread;
};

[[maybe_unused]] const bool kRegistered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new HangWatch);
    return true;
}();

} // namespace
