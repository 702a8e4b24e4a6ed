#pragma once
// Another reader holding the importer's drop cache for a while: a drop's worker then waits, so that a test
// can change what the drop was meant for before the file arrives. The holder lets go when released or
// destroyed.

#include "BaseClasses/Midi/MidiImporter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class DropCacheHeld {
public:
    explicit DropCacheHeld(const std::string& path, bool relative = false) {
        mReader = std::thread([this, path, relative] {
            MidiImporter::UseImportedFile(path.c_str(), relative, nullptr, [this](Song&) {
                std::unique_lock lock(mGate);
                mHolding = true;
                mChanged.notify_all();
                mChanged.wait(lock, [this] { return mReleased; });
            });
        });
        std::unique_lock lock(mGate);
        held = mChanged.wait_for(lock, std::chrono::seconds(10), [this] { return mHolding; });
    }
    ~DropCacheHeld() { Release(); }
    DropCacheHeld(const DropCacheHeld&) = delete;
    DropCacheHeld& operator=(const DropCacheHeld&) = delete;
    void Release() {
        {
            std::lock_guard lock(mGate);
            mReleased = true;
        }
        mChanged.notify_all();
        if (mReader.joinable())
            mReader.join();
    }
    // The reader had the cache within ten seconds.
    bool held = false;

private:
    std::mutex mGate;
    std::condition_variable mChanged;
    bool mHolding = false;
    bool mReleased = false;
    std::thread mReader;
};
