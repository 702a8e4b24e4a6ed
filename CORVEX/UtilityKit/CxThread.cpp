/*
 * Runs an entry function on a system thread that is created at the first Resume, or by WaitForExit
 * when nothing resumed it before. The CxThread object and the running thread share one State
 * through a shared_ptr, so the object may be destroyed while the entry still runs. State's mutex
 * guards the thread handle and the started flag, while the stop request and the exit code are
 * atomics used without it. Kill raises the stop flag, which the entry sees through a thread-local
 * pointer when it polls StopRequested.
 */
#include "CORVEX/UtilityKit/CxThread.h"

#include "Platform/ThreadIdentity.h"

#include <atomic>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

struct CxThread::State {
    std::string name;
    std::mutex mutex;
    std::thread thread;
    bool started = false;
    std::atomic<bool> stopRequested{false};
    std::atomic<uint32> exitCode{0};
};

namespace {

// Points into the thread's own State while its entry runs; it stays null on other threads, so
// StopRequested gives false there.
thread_local std::atomic<bool>* tStopFlag = nullptr;

// Priorities are advice: a refusal (an unprivileged process may not raise them) changes nothing.
void ApplyPriority(CxThread::OsPriority priority) {
    int nice = 0;
    switch (priority) {
    case CxThread::OsPriority::kLowest:
        nice = 10;
        break;
    case CxThread::OsPriority::kBelowNormal:
        nice = 5;
        break;
    case CxThread::OsPriority::kNormal:
        return;
    case CxThread::OsPriority::kAboveNormal:
        nice = -5;
        break;
    case CxThread::OsPriority::kHighest:
        nice = -10;
        break;
    case CxThread::OsPriority::kTimeCritical: {
        sched_param parameter{};
        parameter.sched_priority = sched_get_priority_min(SCHED_FIFO);
        // Real-time scheduling makes the nice value irrelevant, so success ends here; a refusal
        // falls back to nice -15.
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameter) == 0)
            return;
        nice = -15;
        break;
    }
    }
    // On Linux a thread id limits the change to that thread, which is why the new thread calls
    // this for itself.
    [[maybe_unused]] int result = setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

} // namespace

CxThread::CxThread() = default;

CxThread::CxThread(const char* name, CxThreadEntry entry, int32 priority, void* argument) {
    // mState stays null on this path, so later calls stop at CheckUsable.
    if (!name || !entry) {
        mStatus = kThreadBadArgument;
        mThreadId = kThreadFailedId;
        return;
    }
    this->mEntry = entry;
    this->mArgument = argument;
    this->mPriority = priority;
    mThreadId = ThreadIdentity::Allocate();
    mCreatingProcess = static_cast<int32>(getpid());
    mState = std::make_shared<State>();
    mState->name = name;
}

CxThread::~CxThread() {
    if (!mState)
        return;
    // Destroying a joinable std::thread ends the program, so the handle is detached first.
    std::lock_guard guard(mState->mutex);
    if (mState->thread.joinable())
        mState->thread.detach();
}

CxThread::OsPriority CxThread::OsPriorityFor(int32 priority) {
    if (priority <= 5)
        return OsPriority::kLowest;
    if (priority <= 7)
        return OsPriority::kBelowNormal;
    if (priority <= 10)
        return OsPriority::kNormal;
    if (priority <= 15)
        return OsPriority::kAboveNormal;
    // So 10 is normal, 11 to 15 above normal, 16 to 110 highest, and 111 time-critical.
    if (priority <= 110)
        return OsPriority::kHighest;
    return OsPriority::kTimeCritical;
}

int32 CxThread::CheckUsable() const {
    // The kill and failure codes are negative as int32, so a killed object also refuses further
    // calls.
    if (mStatus < 0 || !mState)
        return kThreadUnusable;
    // A thread object in memory shared with another process cannot be acted on from here.
    if (mCreatingProcess != static_cast<int32>(getpid()))
        return -1;
    return 0;
}

// Called with state->mutex held.
int32 CxThread::Start() {
    if (mState->started)
        return kThreadNotSuspended;
    // The thread gets copies of what it needs and never touches the CxThread, which may be gone
    // before it runs.
    std::shared_ptr<State> shared = mState;
    uint32 id = mThreadId;
    OsPriority osPriority = OsPriorityFor(mPriority);
    CxThreadEntry function = mEntry;
    void* parameter = mArgument;
    try {
        mState->thread = std::thread([shared, id, osPriority, function, parameter] {
            ThreadIdentity::Adopt(id);
            tStopFlag = &shared->stopRequested;
            ApplyPriority(osPriority);
            shared->exitCode.store(function(parameter));
            tStopFlag = nullptr;
        });
    } catch (const std::system_error&) {
        mStatus = kThreadCreateFailed;
        mThreadId = kThreadFailedId;
        return -1;
    }
    // The system's name (what debuggers and top show) holds 15 bytes; the starter gives it, so the
    // thread carries it from its first moment on.
    pthread_setname_np(mState->thread.native_handle(), mState->name.substr(0, 15).c_str());
    mState->started = true;
    return 0;
}

int32 CxThread::Resume() {
    if (int32 check = CheckUsable())
        return check;
    std::lock_guard guard(mState->mutex);
    return Start();
}

int32 CxThread::WaitForExit(uint32* exitCode) {
    if (int32 check = CheckUsable())
        return check;
    std::thread thread;
    {
        std::lock_guard guard(mState->mutex);
        if (!mState->started && Start() != 0)
            return -1;
        if (mState->thread.joinable()) {
            // A thread cannot join itself.
            if (mState->thread.get_id() == std::this_thread::get_id())
                return -1;
            // The handle is moved out under the lock so that the join, which may last long, runs
            // without holding it.
            thread = std::move(mState->thread);
        }
    }
    if (thread.joinable())
        thread.join();
    if (exitCode)
        *exitCode = mState->exitCode.load();
    return 0;
}

int32 CxThread::Kill() {
    if (int32 check = CheckUsable())
        return check;
    mState->stopRequested.store(true);
    std::thread thread;
    {
        std::lock_guard guard(mState->mutex);
        if (mState->thread.joinable()) {
            if (mState->thread.get_id() == std::this_thread::get_id())
                mState->thread.detach();
            else
                thread = std::move(mState->thread);
        }
        // Marking a thread that never ran as started keeps a Resume already waiting for the mutex
        // from launching it.
        mState->started = true;
    }
    if (thread.joinable())
        thread.join();
    mState->exitCode.store(1);
    mStatus = kThreadKilled;
    return 0;
}

bool CxThread::StopRequested() {
    return tStopFlag && tStopFlag->load(std::memory_order_relaxed);
}

uint32 CurrentThreadId() {
    return ThreadIdentity::Current();
}
