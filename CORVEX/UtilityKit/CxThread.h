#pragma once
// A thread object: created suspended (the system thread starts at the first Resume), with the
// framework's own 32-bit id and a best-effort priority. Kill is cooperative: it asks the thread to stop
// (the thread polls CxThread::StopRequested) and waits for its end.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>

// Status and result codes of thread operations.
constexpr int32 kThreadBadArgument = int32(0x80000006u);
constexpr int32 kThreadUnusable = int32(0x80000011u);
constexpr int32 kThreadKilled = int32(0x80000012u);
constexpr int32 kThreadStartFailed = int32(0x80000013u);
constexpr uint32 kThreadFailedId = 0x80001101u;
constexpr int32 kThreadCreateFailed = int32(0x80001102u);
constexpr int32 kThreadNotSuspended = int32(0x80001103u);

using CxThreadEntry = uint32 (*)(void* argument);

class CxThread {
public:
    // The operating-system priority classes the priority argument maps to.
    enum class OsPriority : int32 {
        kLowest = -2,
        kBelowNormal = -1,
        kNormal = 0,
        kAboveNormal = 1,
        kHighest = 2,
        kTimeCritical = 15,
    };

    CxThread();
    CxThread(const char* name, CxThreadEntry entry, int32 priority, void* argument);
    // Neither stops nor waits for a running thread.
    ~CxThread();
    CxThread(const CxThread&) = delete;
    CxThread& operator=(const CxThread&) = delete;

    uint32 Id() const { return mThreadId; }
    int32 Status() const { return mStatus; }
    // 0 when the thread was suspended and now runs; kThreadNotSuspended when it already ran;
    // kThreadUnusable for a failed object; -1 when the system refused to create the thread.
    int32 Resume();
    // Starts the thread when needed and waits for its end; stores the exit code when asked. 0, or -1 when
    // the wait failed (the caller is the thread itself). kThreadUnusable for a failed object.
    int32 WaitForExit(uint32* exitCode = nullptr);
    // Asks the thread to stop and waits for its end (a thread that never ran is not started); the
    // status becomes kThreadKilled. 0, or kThreadUnusable for a failed object.
    int32 Kill();

    // True on a thread whose CxThread was killed: long-running entries poll it and return.
    static bool StopRequested();
    static OsPriority OsPriorityFor(int32 priority);

private:
    struct State;
    int32 CheckUsable() const;
    int32 Start();

    uint32 mThreadId = 0;
    int32 mCreatingProcess = 0;
    int32 mStatus = 0;
    int32 mPriority = 0;
    CxThreadEntry mEntry = nullptr;
    void* mArgument = nullptr;
    std::shared_ptr<State> mState;
};

// The calling thread's framework id (threads the framework did not create get one on first use).
uint32 CurrentThreadId();
