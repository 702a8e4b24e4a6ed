/*
 * Gives the plug-in tests a way to read which dispatcher calls a test plug-in received, and a
 * stand-alone main thread to run the host's posted calls. A test typically starts the pump, opens
 * the log, loads an instance from a worker thread and then reads the log.
 */
#pragma once
// The project's test plug-ins (tests/plugins) and their dispatcher logs.

#include "BaseClasses/Plugins/VSTiRoster.h"
#include "CORVEX/ApplicationKit/CxApplication.h"
#include "CORVEX/UtilityKit/CxLibrary.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline std::string TestPluginPath(const char* name) {
    return std::string(VELLATONE_TEST_PLUGINS) + "/lib" + name + ".so";
}

struct LoggedCall {
    int opcode;
    int index;
    long long value;
};

// Opens the same library the host loaded (the loader hands back the loaded copy) to read its log.
class TestPluginLog {
public:
    // Opening the log also empties it, so create it before the load whose calls are to be counted.
    explicit TestPluginLog(const char* name) {
        library.Load(TestPluginPath(name).c_str());
        count = reinterpret_cast<int (*)()>(library.FindSymbol("vt_test_log_count"));
        entry = reinterpret_cast<int (*)(int, int*, long long*)>(library.FindSymbol("vt_test_log_entry"));
        clear = reinterpret_cast<void (*)()>(library.FindSymbol("vt_test_log_clear"));
        Clear();
    }
    void Clear() {
        // A symbol the library does not export leaves its pointer null. Clearing then does
        // nothing, and Calls returns an empty list.
        if (clear)
            clear();
    }
    std::vector<LoggedCall> Calls() const {
        std::vector<LoggedCall> calls;
        for (int i = 0; count && i < count(); ++i) {
            LoggedCall call{};
            // The entry function returns the opcode and fills in the index and value.
            call.opcode = entry(i, &call.index, &call.value);
            calls.push_back(call);
        }
        return calls;
    }
    std::vector<int> Opcodes() const {
        std::vector<int> opcodes;
        for (const LoggedCall& call : Calls())
            opcodes.push_back(call.opcode);
        return opcodes;
    }
    int Count(int opcode) const {
        int n = 0;
        for (int op : Opcodes())
            n += op == opcode;
        return n;
    }
    void* Symbol(const char* name) const { return library.FindSymbol(name); }

private:
    CxLibrary library;
    int (*count)() = nullptr;
    int (*entry)(int, int*, long long*) = nullptr;
    void (*clear)() = nullptr;
};

// The main thread of these tests: a pump thread running the application's main loop.
class MainThreadPump {
public:
    MainThreadPump() : application(new CxApplication("application/x-vnd-test")) {
        // The handler is in place before the loop starts, so an early alert is not lost.
        application->AddHandler(kAlertMessage, &MainThreadPump::OnAlert, this);
        runner = std::thread([this] { application->Run(); });
        // Waits until the loop has made its thread known, so that a test never runs without a main
        // thread.
        while (application->MainThreadId() == 0)
            std::this_thread::yield();
    }
    ~MainThreadPump() {
        // The loop has to end and its thread be joined before the application it runs on is
        // deleted.
        application->Quit();
        runner.join();
        delete application;
    }
    static bool OnAlert(void* cookie, CxMessage* message) {
        auto* pump = static_cast<MainThreadPump*>(cookie);
        const char* text = nullptr;
        message->FindString("msg", &text);
        std::lock_guard<std::mutex> guard(pump->mutex);
        // An alert without text is stored as an empty string and still wakes the waiter.
        pump->alerts.push_back(text ? text : "");
        pump->alerted.notify_all();
        return true;
    }
    // Returns the first alert received and leaves it in the list, so a second call gives the same
    // text. After ten seconds without one it returns an empty string.
    std::string WaitForAlert() {
        std::unique_lock<std::mutex> guard(mutex);
        alerted.wait_for(guard, std::chrono::seconds(10), [this] { return !alerts.empty(); });
        return alerts.empty() ? std::string() : alerts.front();
    }

    CxApplication* application;
    std::thread runner;
    std::mutex mutex;
    std::condition_variable alerted;
    std::vector<std::string> alerts;
};

// Runs the work on a thread that is not the main thread, as instrument loaders do.
template <typename Work> void OnWorker(Work work) {
    std::thread worker(work);
    worker.join();
}
