#pragma once
// The named recursive lock that guards the framework's shared objects, with the exclusive-thread rule:
// while one thread has made the lock exclusive to itself (during a tear-down), every other thread's
// LockIfPermitted fails at once and that thread skips the guarded work.

#include "CORVEX/UtilityKit/CxLockOrder.h"
#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

class CxLock {
public:
    explicit CxLock(const char* name = nullptr, CxLockRank rank = CxLockRank::kNone);
    ~CxLock();
    CxLock(const CxLock&) = delete;
    CxLock& operator=(const CxLock&) = delete;

    // Blocks until the calling thread holds the lock; a holder only counts up.
    void Lock();
    // Releases one level; the last level frees the lock and wakes every waiter. A thread that does not
    // hold the lock releases nothing (and trips an assertion in debug builds).
    void Unlock();
    // Fails at once, without touching the lock, when another thread is the exclusive thread; otherwise
    // locks as Lock does.
    bool LockIfPermitted();
    // Never waits: takes the lock (or counts up for its holder) when it is free and permitted; false when
    // another thread holds it or is the exclusive thread.
    bool TryLock();

    // 0 clears it. Set and read without synchronisation with the lock's holders.
    void SetExclusiveThread(uint32 threadId) { mExclusiveThread.store(threadId, std::memory_order_relaxed); }
    uint32 ExclusiveThread() const { return mExclusiveThread.load(std::memory_order_relaxed); }

    bool IsHeldByCurrentThread() const;
    // The holder's recursion depth as seen by the holder (0 for other threads).
    int32 CountForCurrentThread() const;
    const std::string& Name() const { return name; }
    // Threads blocked in Lock at this moment: lets a test see that a thread waits for the lock.
    int32 Waiters() const { return waiters.load(std::memory_order_acquire); }

private:
    void NoteTaken();

    std::string name;
    // Where the lock stands in the model's lock order (checked in debug builds); kNone for others.
    CxLockRank rank;
    std::mutex mMutex;
    std::condition_variable mReleased;
    // The holder's thread id, 0 when free. Only the holder stores its own id into it, so a thread that
    // reads its own id here holds the lock.
    std::atomic<uint32> mOwner{0};
    std::atomic<int32> count{0};
    std::atomic<int32> waiters{0};
    std::atomic<uint32> mExclusiveThread{0};
};

// Takes a lock under the exclusive-thread rule for one scope; IsLocked() says whether it was permitted.
class CxAutoLock {
public:
    explicit CxAutoLock(CxLock& lock) : mLock(&lock), mLocked(lock.LockIfPermitted()) {}
    explicit CxAutoLock(CxLock* lock) : mLock(lock), mLocked(lock && lock->LockIfPermitted()) {}
    ~CxAutoLock() {
        if (mLocked)
            mLock->Unlock();
    }
    CxAutoLock(const CxAutoLock&) = delete;
    CxAutoLock& operator=(const CxAutoLock&) = delete;

    // Released only as the guard goes out of scope: a scope of its own ends the hold early.
    bool IsLocked() const { return mLocked; }

private:
    CxLock* mLock;
    bool mLocked;
};

// Takes a lock for one scope only if it can be had at once (TryLock): for a thread that must never wait,
// such as the window thread painting what another thread may be changing. IsLocked() says whether it did.
class CxTryLock {
public:
    explicit CxTryLock(CxLock& lock) : mLock(&lock), mLocked(lock.TryLock()) {}
    explicit CxTryLock(CxLock* lock) : mLock(lock), mLocked(lock != nullptr && lock->TryLock()) {}
    ~CxTryLock() {
        if (mLocked)
            mLock->Unlock();
    }
    CxTryLock(const CxTryLock&) = delete;
    CxTryLock& operator=(const CxTryLock&) = delete;

    bool IsLocked() const { return mLocked; }

private:
    CxLock* mLock;
    bool mLocked;
};

// Holds a lock for one scope whatever the exclusive-thread rule says: for the owner of a lock that must
// reach its data in every case (a tear-down that has just made itself the exclusive thread).
class CxLockGuard {
public:
    explicit CxLockGuard(CxLock& lock) : mLock(lock) { mLock.Lock(); }
    ~CxLockGuard() { mLock.Unlock(); }
    CxLockGuard(const CxLockGuard&) = delete;
    CxLockGuard& operator=(const CxLockGuard&) = delete;

private:
    CxLock& mLock;
};

// Holds for one scope an object that locks through its own bool Lock() and void Unlock() (a weak
// reference, a looper); IsLocked() says whether Lock succeeded.
template <typename TLockable> class CxScopedLock {
public:
    explicit CxScopedLock(TLockable& lockable) : mLockable(lockable), mLocked(lockable.Lock()) {}
    ~CxScopedLock() {
        if (mLocked)
            mLockable.Unlock();
    }
    CxScopedLock(const CxScopedLock&) = delete;
    CxScopedLock& operator=(const CxScopedLock&) = delete;

    bool IsLocked() const { return mLocked; }

private:
    TLockable& mLockable;
    bool mLocked;
};
