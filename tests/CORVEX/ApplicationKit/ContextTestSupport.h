#pragma once
// Helpers for tests of contexts: a thread-safe record of deliveries that tests wait on with a time-out.

#include "CORVEX/ApplicationKit/Context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Inbox {
public:
    void Push(const std::string& entry) {
        {
            std::lock_guard<std::mutex> guard(mutex);
            entries.push_back(entry);
            threads.push_back(std::this_thread::get_id());
        }
        changed.notify_all();
    }

    // True once at least count entries have arrived (false after ten seconds).
    bool WaitFor(size_t count) {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return entries.size() >= count; });
    }

    std::vector<std::string> Entries() {
        std::lock_guard<std::mutex> guard(mutex);
        return entries;
    }

    std::thread::id ThreadOf(size_t index) {
        std::lock_guard<std::mutex> guard(mutex);
        return index < threads.size() ? threads[index] : std::thread::id();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> entries;
    std::vector<std::thread::id> threads;
};

// A gate a handler waits at until the test opens it.
class Gate {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            open = true;
        }
        changed.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return open; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};

// Every test that may start "ContextLooper" ends it, so no thread outlives its test.
class ContextTestBase : public ::testing::Test {
protected:
    void TearDown() override { Context::StopSharedLooper(); }
};
