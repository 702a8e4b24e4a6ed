#pragma once
// The application object: the looper named "APP", whose thread delivers the messages posted to the
// application, and whose Run is the main thread's loop. On every turn the main thread runs the due
// entries of the main-thread call queue, through which other threads have work done on the main thread.

#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxLock.h"
#include "CORVEX/UtilityKit/CxString.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CallCompletion;
class CxThread;

constexpr uint32 kArgumentsReceived = FourCC("_ARG");
constexpr uint32 kReadyToRun = FourCC("_RTR");
constexpr uint32 kApplicationActivated = FourCC("_ACT");

// One entry of the main-thread call queue, made by the thread that adds it and handed over to the queue,
// which frees it after the call (or when it drops it).
struct MainThreadCall {
    uint64 firstArgument = 0;
    uint64 secondArgument = 0;
    void (*function)(uint64 first, uint64 second) = nullptr;
    // Signalled after the call, or cancelled when the entry is dropped without running; may be null.
    CallCompletion* completion = nullptr;
    // SystemTime microseconds; 0 runs at the next turn, a later time keeps the entry queued until then.
    int64 dueTime = 0;
};

class MainThreadCallQueue {
public:
    MainThreadCallQueue();
    ~MainThreadCallQueue() { Close(); }
    MainThreadCallQueue(const MainThreadCallQueue&) = delete;
    MainThreadCallQueue& operator=(const MainThreadCallQueue&) = delete;

    // Takes the entry over. 0 when queued; -1 when the lock refused it: the entry's completion is then
    // cancelled and the entry freed.
    int32 Add(std::unique_ptr<MainThreadCall> call);
    // Runs every entry that is due, in order, without the lock held during a call; entries added meanwhile
    // run in the same walk when due. The number of entries run.
    int32 RunDue();
    // The earliest due time of a queued entry (an entry due at once counts as `now`), or -1 when empty.
    int64 NextDueTime(int64 now);
    int32 Count();
    // Makes the calling thread the lock's exclusive thread, so that other threads' additions are refused
    // from now on, then cancels and frees every entry still queued.
    void Close();

private:
    std::vector<std::unique_ptr<MainThreadCall>> entries;
    CxLock mLock;
};

class CxApplication : public CxLooper {
public:
    using ProgressHook = std::function<void(CxString, CxString, uint64)>;

    // The text is not kept; the application's main function sets the signature.
    explicit CxApplication(const char* signature);
    // Cancels the main-thread calls still queued and ends the looper thread.
    ~CxApplication() override;

    // Ends the looper part (the object stays), then ends the main loop.
    void Quit() override;
    // Starts the looper thread and runs the main loop on the calling thread until Quit. 0.
    uint32 Run() override;

    // Makes the main loop turn, so that due calls run; nothing before Run has recorded the main thread.
    void WakeMainThread();
    // See MainThreadCallQueue::Add; wakes the main thread when queued.
    int32 AddMainThreadCall(std::unique_ptr<MainThreadCall> call);

    void SetProgressHook(ProgressHook hook, uint64 parameter);
    void ClearProgressHook();
    void ReportProgress(const CxString& first, const CxString& second);
    // ReportProgress on a short-lived "async" thread, so the caller never waits for the hook (which may
    // wait for a window). Reports arrive in the order they were made; the destructor waits for those still
    // running, so none outlives the application. False when no thread could be started (nothing reported).
    bool ReportProgressAsync(const CxString& first, const CxString& second);

    const CxString& DocumentsFolder() const { return mDocumentsFolder; }
    const CxString& ProgramPath() const { return mProgramPath; }
    const CxString& ProgramFolder() const { return mProgramFolder; }
    const CxString& ArgumentText() const { return mArgumentText; }
    const CxString& Signature() const { return mSignature; }
    void SetSignature(const char* text) { mSignature = text; }
    const CxString& OpenedFilePath() const { return mOpenedFilePath; }
    void SetOpenedFilePath(const char* path) { mOpenedFilePath = path; }
    // Set by the program entry from the command line.
    void SetCommandLine(const char* path, const char* folder, const char* arguments);

    uint32 MainThreadId() const { return mMainThreadId.load(); }
    MainThreadCallQueue* CallQueue() const { return mCallQueue.get(); }

private:
    static bool DefaultHandler(void* cookie, CxMessage* message);
    int64 NextWait();

    CxString mDocumentsFolder;
    CxString mProgramPath;
    CxString mProgramFolder;
    CxString mArgumentText;
    CxString mSignature;
    std::unique_ptr<MainThreadCallQueue> mCallQueue;
    CxLock mHookLock;
    ProgressHook mProgressHook;
    uint64 mHookParameter = 0;
    // The newest report's thread; each report waits for the one before it, so joining this joins all.
    std::mutex mAsyncLock;
    std::unique_ptr<CxThread> mLastReport;
    bool mAsyncClosed = false;
    std::atomic<uint32> mMainThreadId{0};
    std::atomic<bool> mMainLoopQuit{false};
    CxString mOpenedFilePath;
    int32 mClockHook = 0;
};

// The one application, set by its constructor and cleared by its destructor.
extern CxApplication* gApplication;
// The module handle of the Windows program has no counterpart here; it stays null.
extern void* gInstanceHandle;

// Keeps the calling thread's windows alive during a long operation: handles at most 20 pending items of
// the thread's queue; pointer motion and wake-ups are dropped, and a button press ends dispatching for
// this call (it and the items after it are removed undispatched). A quit item stays queued.
void PumpPendingMessages(CxApplication* application);
