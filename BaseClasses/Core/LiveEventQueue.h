#pragma once
// The live events of one instrument on their way to the render thread: keys, controllers and bends
// from the keyboard and the controls. Any thread adds without a lock or an allocation; the render
// thread alone takes them, in order. It is bounded: a full queue refuses, and the sender then takes
// the slower way that waits (a live note-off must never be lost, or its note hangs).

#include "CORVEX/UtilityKit/CxTypes.h"

#include <atomic>

struct LiveEvent {
    uint8 status = 0; // 0x80, 0x90, 0xB0 ... without the channel
    uint8 number = 0;
    uint8 value = 0;
    uint8 channel = 0;
};

class LiveEventQueue {
public:
    static constexpr uint32 kCapacity = 1024;

    LiveEventQueue() {
        for (uint32 i = 0; i < kCapacity; ++i)
            cells[i].sequence.store(i, std::memory_order_relaxed);
    }
    LiveEventQueue(const LiveEventQueue&) = delete;
    LiveEventQueue& operator=(const LiveEventQueue&) = delete;

    // Any thread. False when full.
    bool Push(const LiveEvent& event) {
        uint32 position = enqueue.load(std::memory_order_relaxed);
        for (;;) {
            Cell& cell = cells[position & kMask];
            const uint32 sequence = cell.sequence.load(std::memory_order_acquire);
            const auto ahead = int32(sequence - position);
            if (ahead == 0) {
                if (enqueue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
                    break;
            } else if (ahead < 0) {
                return false;
            } else {
                position = enqueue.load(std::memory_order_relaxed);
            }
        }
        Cell& cell = cells[position & kMask];
        cell.event = event;
        cell.sequence.store(position + 1, std::memory_order_release);
        return true;
    }

    // The taking thread only (one at a time): the oldest event, left in place; false when none is ready.
    bool Peek(LiveEvent& out) const {
        const Cell& cell = cells[dequeue & kMask];
        if (int32(cell.sequence.load(std::memory_order_acquire) - (dequeue + 1)) < 0)
            return false;
        out = cell.event;
        return true;
    }
    // Takes the event Peek returned.
    void Pop() {
        cells[dequeue & kMask].sequence.store(dequeue + kCapacity, std::memory_order_release);
        ++dequeue;
    }

private:
    static constexpr uint32 kMask = kCapacity - 1;
    static_assert((kCapacity & kMask) == 0, "a power of two");

    struct Cell {
        std::atomic<uint32> sequence{0};
        LiveEvent event;
    };
    Cell cells[kCapacity];
    alignas(64) std::atomic<uint32> enqueue{0};
    alignas(64) uint32 dequeue = 0;
};
