/*
 * Swaps a recording handler in for the object's life and puts the one it found back at the end, so
 * nested scopes must end innermost first. The recorded texts sit in one static list shared by all
 * instances, behind a mutex.
 */
#pragma once
// For one scope, lock-order reports are recorded ("wanted after held") instead of aborting the test.

#include "CORVEX/UtilityKit/CxLockOrder.h"

#include <mutex>
#include <string>
#include <vector>

class LockOrderReports {
public:
    LockOrderReports() {
        // The static list outlives each object, so what an earlier scope left is dropped here.
        Take();
        mPrevious = CxLockOrder::SetHandler(&Record);
    }
    ~LockOrderReports() { CxLockOrder::SetHandler(mPrevious); }
    LockOrderReports(const LockOrderReports&) = delete;
    LockOrderReports& operator=(const LockOrderReports&) = delete;

    // The reports so far, emptied.
    static std::vector<std::string> Take() {
        std::lock_guard guard(Mutex());
        std::vector<std::string> taken;
        taken.swap(Stored());
        return taken;
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Stored() {
        static std::vector<std::string> stored;
        return stored;
    }
    static void Record(const char* wanted, const char* held) {
        std::lock_guard guard(Mutex());
        // Record("A", "B") stores "A after B".
        Stored().push_back(std::string(wanted) + " after " + held);
    }

    CxLockOrder::Handler mPrevious = nullptr;
};
