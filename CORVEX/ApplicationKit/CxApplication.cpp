#include "CORVEX/ApplicationKit/CxApplication.h"

#include "CORVEX/UtilityKit/CallCompletion.h"
#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxThread.h"
#include "Platform/Folders.h"
#include "Platform/ThreadQueue.h"

CxApplication* gApplication = nullptr;
void* gInstanceHandle = nullptr;

namespace {

constexpr int32 kPumpLimit = 20;

} // namespace

MainThreadCallQueue::MainThreadCallQueue() = default;

namespace {

void Cancel(const MainThreadCall& call) {
    if (call.completion)
        call.completion->Cancel();
}

} // namespace

void MainThreadCallQueue::Close() {
    mLock.SetExclusiveThread(CurrentThreadId());
    std::vector<std::unique_ptr<MainThreadCall>> dropped;
    {
        CxLockGuard guard(mLock);
        dropped.swap(entries);
    }
    for (const auto& call : dropped)
        Cancel(*call);
}

int32 MainThreadCallQueue::Add(std::unique_ptr<MainThreadCall> call) {
    if (!call)
        return kCxError;
    {
        CxAutoLock guard(mLock);
        if (guard.IsLocked()) {
            entries.push_back(std::move(call));
            return kCxOk;
        }
    }
    Cancel(*call);
    return kCxError;
}

int32 MainThreadCallQueue::RunDue() {
    {
        CxAutoLock guard(mLock);
        if (!guard.IsLocked() || entries.empty())
            return 0;
    }
    int32 ran = 0;
    size_t index = 0;
    for (;;) {
        std::unique_ptr<MainThreadCall> call;
        {
            CxAutoLock guard(mLock);
            if (!guard.IsLocked() || index >= entries.size())
                break;
            const MainThreadCall& candidate = *entries[index];
            if (candidate.dueTime != 0 && candidate.dueTime > SystemTime()) {
                ++index;
                continue;
            }
            call = std::move(entries[index]);
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
        }
        if (call->function)
            call->function(call->firstArgument, call->secondArgument);
        if (call->completion)
            call->completion->Signal();
        ++ran;
    }
    return ran;
}

int64 MainThreadCallQueue::NextDueTime(int64 now) {
    CxAutoLock guard(mLock);
    if (!guard.IsLocked() || entries.empty())
        return -1;
    int64 earliest = -1;
    for (const auto& call : entries) {
        int64 due = call->dueTime == 0 || call->dueTime <= now ? now : call->dueTime;
        if (earliest < 0 || due < earliest)
            earliest = due;
    }
    return earliest;
}

int32 MainThreadCallQueue::Count() {
    CxAutoLock guard(mLock);
    return guard.IsLocked() ? static_cast<int32>(entries.size()) : 0;
}

CxApplication::CxApplication(const char* /*signature*/)
    : CxLooper(kApplicationLooperName, CxLooperOwner::kCreator),
      mCallQueue(std::make_unique<MainThreadCallQueue>()) {
    gApplication = this;
    AddHandler(kCxAnyMessage, &CxApplication::DefaultHandler, this);
    mDocumentsFolder = Folders::Documents().c_str();
    // A manual clock moves only when told to, so a waiting due call needs that change to wake the loop.
    mClockHook = CxClock::AddChangeHook([this] { WakeMainThread(); });
}

namespace {

constexpr int32 kAsyncPriority = 10;

struct AsyncReport {
    CxApplication* application;
    CxString first;
    CxString second;
    std::unique_ptr<CxThread> previous;
};

uint32 RunAsyncReport(void* argument) {
    std::unique_ptr<AsyncReport> report(static_cast<AsyncReport*>(argument));
    if (report->previous) {
        report->previous->WaitForExit();
        report->previous.reset();
    }
    report->application->ReportProgress(report->first, report->second);
    return 0;
}

} // namespace

bool CxApplication::ReportProgressAsync(const CxString& first, const CxString& second) {
    std::lock_guard<std::mutex> guard(mAsyncLock);
    if (mAsyncClosed)
        return false;
    auto report = std::make_unique<AsyncReport>(AsyncReport{this, first, second, std::move(mLastReport)});
    auto thread = std::make_unique<CxThread>("async", &RunAsyncReport, kAsyncPriority, report.get());
    if (thread->Resume() != 0) {
        mLastReport = std::move(report->previous);
        return false;
    }
    report.release();
    mLastReport = std::move(thread);
    return true;
}

CxApplication::~CxApplication() {
    // Reports still on their way reach the hook before anything they may touch goes.
    std::unique_ptr<CxThread> lastReport;
    {
        std::lock_guard<std::mutex> guard(mAsyncLock);
        mAsyncClosed = true;
        lastReport = std::move(mLastReport);
    }
    if (lastReport)
        lastReport->WaitForExit();
    CxClock::RemoveChangeHook(mClockHook);
    // Closing first releases a looper handler that waits for a main-thread call, so its thread can end.
    mCallQueue->Close();
    StopThread();
    if (gApplication == this)
        gApplication = nullptr;
    CxAutoLock guard(mHookLock);
    mProgressHook = nullptr;
}

bool CxApplication::DefaultHandler(void* /*cookie*/, CxMessage* /*message*/) {
    return false;
}

void CxApplication::SetCommandLine(const char* path, const char* folder, const char* arguments) {
    mProgramPath = path;
    mProgramFolder = folder;
    mArgumentText = arguments;
}

void CxApplication::Quit() {
    CxLooper::Quit();
    // The flag ends the loop; the wake only makes it look. A quit item would outlive this loop in the
    // thread's queue and end the next one.
    mMainLoopQuit.store(true);
    WakeMainThread();
}

void CxApplication::WakeMainThread() {
    if (uint32 mainThread = mMainThreadId.load())
        ThreadQueue::PostToThread(mainThread, ThreadQueueItem{ThreadQueue::kWake, 0, 0});
}

int32 CxApplication::AddMainThreadCall(std::unique_ptr<MainThreadCall> call) {
    int32 result = mCallQueue->Add(std::move(call));
    if (result == kCxOk)
        WakeMainThread();
    return result;
}

// How long the main loop may block: until the earliest due call, or without limit when none is queued.
int64 CxApplication::NextWait() {
    CxClock& clock = CxClock::Current();
    int64 due = mCallQueue->NextDueTime(clock.SystemTime());
    if (due < 0)
        return -1;
    return clock.RealWaitUntil(due);
}

uint32 CxApplication::Run() {
    // The main thread is known before the looper thread starts, so that a Quit delivered at once still
    // reaches the main loop.
    ThreadQueue& queue = ThreadQueue::ForCurrentThread();
    mMainThreadId.store(CurrentThreadId());
    CxLooper::Run();
    while (!mMainLoopQuit.load()) {
        ThreadQueueItem item;
        bool got = queue.Get(item, NextWait());
        if (got && item.message == ThreadQueue::kQuit)
            break;
        if (got && item.message == ThreadQueue::kActivateApp)
            PostFields(kApplicationActivated, {{"b:active", item.wParam != 0}});
        mCallQueue->RunDue();
        if (got)
            queue.Dispatch(item);
    }
    mMainThreadId.store(0);
    return 0;
}

void CxApplication::SetProgressHook(ProgressHook hook, uint64 parameter) {
    CxLockGuard guard(mHookLock);
    mProgressHook = std::move(hook);
    mHookParameter = parameter;
}

void CxApplication::ClearProgressHook() {
    CxLockGuard guard(mHookLock);
    mProgressHook = nullptr;
}

// Called under the hook lock, not on a copy: once ClearProgressHook has returned the hook is never called
// again, so its owner may go away. The lock is recursive, so the hook may set or clear itself.
void CxApplication::ReportProgress(const CxString& first, const CxString& second) {
    CxAutoLock guard(mHookLock);
    if (guard.IsLocked() && mProgressHook)
        mProgressHook(first, second, mHookParameter);
}

void PumpPendingMessages(CxApplication* /*application*/) {
    ThreadQueue& queue = ThreadQueue::ForCurrentThread();
    bool pressSeen = false;
    for (int32 handled = 0; handled < kPumpLimit; ++handled) {
        ThreadQueueItem item;
        if (!queue.Peek(item, true))
            return;
        // The main loop's own quit must survive a pump on the main thread.
        if (item.message == ThreadQueue::kQuit) {
            queue.Post(item);
            return;
        }
        if (item.message == ThreadQueue::kLeftButtonDown || item.message == ThreadQueue::kRightButtonDown) {
            pressSeen = true;
            continue;
        }
        // A wake-up belongs to the main loop, which looks at its call queue anyway.
        if (item.message == ThreadQueue::kMouseMove || item.message == ThreadQueue::kWake || pressSeen)
            continue;
        queue.Dispatch(item);
    }
}
