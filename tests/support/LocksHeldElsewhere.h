#pragma once
// Locks held by a thread of its own for the object's life, as another thread (the user's, a clock's)
// holds them while the code under test runs: a try-lock then fails, a blocking lock would wait.

#include "CORVEX/UtilityKit/CxLock.h"

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

class LocksHeldElsewhere {
public:
    explicit LocksHeldElsewhere(std::initializer_list<CxLock*> locks) : mLocks(locks) {
        mHolder = std::thread([this] {
            for (CxLock* lock : mLocks)
                lock->Lock();
            {
                std::unique_lock gate(mGate);
                mHolding = true;
                mChanged.notify_all();
                mChanged.wait_for(gate, std::chrono::seconds(60), [this] { return mReleased; });
            }
            for (auto lock = mLocks.rbegin(); lock != mLocks.rend(); ++lock)
                (*lock)->Unlock();
        });
        std::unique_lock gate(mGate);
        held = mChanged.wait_for(gate, std::chrono::seconds(10), [this] { return mHolding; });
    }
    ~LocksHeldElsewhere() { Release(); }
    LocksHeldElsewhere(const LocksHeldElsewhere&) = delete;
    LocksHeldElsewhere& operator=(const LocksHeldElsewhere&) = delete;
    void Release() {
        {
            std::lock_guard gate(mGate);
            mReleased = true;
        }
        mChanged.notify_all();
        if (mHolder.joinable())
            mHolder.join();
    }
    // The holder had every lock within ten seconds.
    bool held = false;

private:
    std::vector<CxLock*> mLocks;
    std::mutex mGate;
    std::condition_variable mChanged;
    bool mHolding = false;
    bool mReleased = false;
    std::thread mHolder;
};
