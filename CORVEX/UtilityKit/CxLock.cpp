#include "CORVEX/UtilityKit/CxLock.h"

#include "CORVEX/UtilityKit/CxThread.h"

#include <cassert>

CxLock::CxLock(const char* name, CxLockRank rank) : name(name ? name : ""), rank(rank) {}

CxLock::~CxLock() {
    // Deleted by the thread that holds it (a composition its history replaces): the thread holds it no
    // longer, so its later waits are neither checked against it nor read its name.
    if (rank != CxLockRank::kNone && IsHeldByCurrentThread())
        CxLockOrder::Released(this);
}

void CxLock::NoteTaken() {
    if (rank != CxLockRank::kNone)
        CxLockOrder::Acquired(this, rank, name.c_str());
}

void CxLock::Lock() {
    uint32 self = CurrentThreadId();
    if (mOwner.load(std::memory_order_acquire) == self) {
        count.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (rank != CxLockRank::kNone)
        CxLockOrder::WillWait(this, rank, name.c_str());
    std::unique_lock guard(mMutex);
    waiters.fetch_add(1, std::memory_order_release);
    mReleased.wait(guard, [&] { return mOwner.load(std::memory_order_relaxed) == 0; });
    waiters.fetch_sub(1, std::memory_order_release);
    mOwner.store(self, std::memory_order_release);
    count.store(1, std::memory_order_relaxed);
    NoteTaken();
}

void CxLock::Unlock() {
    if (!IsHeldByCurrentThread()) {
        assert(!"CxLock::Unlock by a thread that does not hold the lock");
        return;
    }
    if (count.load(std::memory_order_relaxed) > 1) {
        count.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    // Waiters are woken before the mutex is let go: once another thread can take the lock it may delete
    // the object holding it (a composition replaced by a version of its history), so nothing of it is
    // touched after that.
    if (rank != CxLockRank::kNone)
        CxLockOrder::Released(this);
    std::lock_guard guard(mMutex);
    count.store(0, std::memory_order_relaxed);
    mOwner.store(0, std::memory_order_release);
    mReleased.notify_all();
}

bool CxLock::LockIfPermitted() {
    uint32 exclusive = mExclusiveThread.load(std::memory_order_relaxed);
    if (exclusive != 0 && exclusive != CurrentThreadId())
        return false;
    Lock();
    return true;
}

bool CxLock::TryLock() {
    uint32 self = CurrentThreadId();
    uint32 exclusive = mExclusiveThread.load(std::memory_order_relaxed);
    if (exclusive != 0 && exclusive != self)
        return false;
    if (mOwner.load(std::memory_order_acquire) == self) {
        count.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    std::unique_lock guard(mMutex, std::try_to_lock);
    if (!guard.owns_lock() || mOwner.load(std::memory_order_relaxed) != 0)
        return false;
    mOwner.store(self, std::memory_order_release);
    count.store(1, std::memory_order_relaxed);
    NoteTaken();
    return true;
}

bool CxLock::IsHeldByCurrentThread() const {
    return mOwner.load(std::memory_order_acquire) == CurrentThreadId();
}

int32 CxLock::CountForCurrentThread() const {
    return IsHeldByCurrentThread() ? count.load(std::memory_order_relaxed) : 0;
}
