#pragma once
// What the bridge tests share: names no other run uses, a block in plain memory, reply ports that count
// their releases, and a host that records what the bridge asked of it.

#include "BaseClasses/Audio/PluginBridge.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

// A prefix for shared objects unique to this process and call: test programs run in parallel.
inline std::string UniqueBridgePrefix() {
    static std::atomic<int> counter{0};
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "vtbridge%d_%d_", int(getpid()), counter.fetch_add(1));
    return prefix;
}

// A block with the layout's size, aligned as a mapping is.
struct MemoryBlock {
    MemoryBlock() : words(new uint64[BridgeBlock::kSize / 8]()) { BridgeBlock::WriteHeader(Data()); }
    uint8* Data() { return reinterpret_cast<uint8*>(words.get()); }
    std::unique_ptr<uint64[]> words;
};

class CountingPorts : public BridgeReplyPorts {
public:
    struct Port : BridgeReplyPort {
        explicit Port(std::atomic<int>* count) : count(count) {}
        void Release() override { ++*count; }
        std::atomic<int>* count;
    };
    std::unique_ptr<BridgeReplyPort> Open(uint32 processId, uint64 token) override {
        (void)processId;
        opened.push_back(token);
        return std::make_unique<Port>(&releases[token]);
    }
    int Releases(uint64 token) { return releases[token].load(); }
    std::map<uint64, std::atomic<int>> releases;
    std::vector<uint64> opened;
};

class RecordingHost : public PluginBridgeHost {
public:
    void ProcessBlock(VstTimeInfo& time, int32 frames, int32 incomingCount, VstMidiEvent* events,
                      int32* eventCount, int32 capacity, int32 client) override {
        (void)time;
        lastFrames = frames;
        lastIncoming = incomingCount;
        lastCapacity = capacity;
        lastClient = client;
        for (int32 i = 0; i < appendEvents && *eventCount < capacity; ++i)
            events[(*eventCount)++] = BridgeBlock::MakeMidiEvent(i, 0x90, uint8(60 + i), 100);
        ++blocks;
    }
    bool BuildCompositionChunk(CxBuffer& chunk) override {
        ++chunkBuilds;
        if (composition.empty())
            return false;
        chunk.WriteBytes(composition.data(), int32(composition.size()));
        return true;
    }
    void ApplyBridgeConnection() override { ++connections; }
    void SetSampleRate(int32 rate) override { rates.push_back(rate); }
    void BringMainWindowToFront() override { ++fronts; }
    void PostQuit() override {
        std::lock_guard<std::mutex> guard(mutex);
        ++quits;
        changed.notify_all();
    }
    // The quit check's steps wait until the test lets them pass; the other waits do not wait.
    void Wait(Pause pause, int64 microseconds) override {
        (void)microseconds;
        if (pause != Pause::kQuitCheck)
            return;
        std::unique_lock<std::mutex> guard(mutex);
        ++quitSteps;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return allowedQuitSteps >= quitSteps; });
    }
    // Lets the quit check take its next steps and waits until it has asked for the one after them.
    bool WaitForQuitStep(int step) {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return quitSteps >= step; });
    }
    void AllowQuitSteps(int steps) {
        std::lock_guard<std::mutex> guard(mutex);
        allowedQuitSteps = steps;
        changed.notify_all();
    }
    bool WaitForQuit() {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(10), [&] { return quits > 0; });
    }

    std::vector<uint8> composition;
    int32 appendEvents = 0;
    std::atomic<int32> lastFrames{-1}, lastIncoming{-1}, lastCapacity{-1}, lastClient{-1};
    std::atomic<int> blocks{0}, chunkBuilds{0}, connections{0}, fronts{0};
    std::vector<int32> rates;
    std::mutex mutex;
    std::condition_variable changed;
    int quits = 0;
    int quitSteps = 0;
    int allowedQuitSteps = 0;
};
