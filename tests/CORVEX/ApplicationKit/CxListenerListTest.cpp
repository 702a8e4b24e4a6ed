/*
 * Exercises a list that delivers notification bits to callbacks registered by owner, mask and
 * optional selector. The single-threaded tests record each delivery as a Call and compare the
 * whole sequence, so order matters as well as content. The threaded tests use Steps to hold a
 * callback open on one thread while another disconnects a listener. The list passes itself to the
 * callback, which lets a callback change the registrations during a delivery.
 */
#include "CORVEX/ApplicationKit/CxListenerList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Call {
    std::string who;
    uint32 bits;
    void* data;
    int32 value;
    bool operator==(const Call&) const = default;
};

// The returned callback keeps a reference to the vector, which must therefore outlive the list: a
// listener may still be called while the list is being destroyed.
CxListenerList::Callback Recorder(std::vector<Call>& calls, const char* who) {
    return [&calls, who](CxListenerList*, uint32 bits, void* data, int32 value) {
        calls.push_back({who, bits, data, value});
    };
}

TEST(CxListenerListTest, NotifyCallsListenersWhoseMaskSharesABit) {
    std::vector<Call> calls;
    int ownerA = 0;
    int ownerB = 0;
    CxListenerList list;
    list.Connect(&ownerA, 6, Recorder(calls, "first"));
    list.Connect(&ownerA, 6, Recorder(calls, "A")); // same owner and mask: replaces the callback
    list.Connect(&ownerB, 2, Recorder(calls, "B"));
    EXPECT_EQ(list.CountListeners(), 2);

    // Bit 4 is in mask 6 but not in mask 2, so only A hears this. The callback receives the bits
    // of the notification, here 4, and not its own mask.
    list.Notify(4, 9);
    int payload = 0;
    list.NotifyWithData(2, &payload, 1);
    EXPECT_EQ(calls, (std::vector<Call>{{"A", 4, nullptr, 9}, {"A", 2, &payload, 1}, {"B", 2, &payload, 1}}));

    calls.clear();
    // Disconnecting by owner removes the registration whatever its mask, which leaves B alone for
    // the next call.
    list.Disconnect(&ownerA);
    list.Notify(6, 0);
    EXPECT_EQ(calls, (std::vector<Call>{{"B", 2, nullptr, 0}}));
}

TEST(CxListenerListTest, SelectedNotificationAndTheEndOfTheList) {
    std::vector<Call> calls;
    int owners[4] = {};
    auto list = std::make_unique<CxListenerList>();
    list->ConnectWithSelector(&owners[0], 1, 3, Recorder(calls, "three"));
    // Owner and mask equal those of the line above, yet both registrations stay, because the
    // selector differs.
    list->ConnectWithSelector(&owners[0], 1, 5, Recorder(calls, "five"));
    list->Connect(&owners[1], 1, Recorder(calls, "any"));
    list->Connect(&owners[2], CxListenerList::kListDestroyed | 1, Recorder(calls, "end"));
    // Selector 3 reaches the listener registered with 3 and those registered without a selector;
    // the one with 5 is passed over.
    list->NotifySelected(1, 3, nullptr, 0);
    EXPECT_EQ(calls,
              (std::vector<Call>{{"three", 1, nullptr, 0}, {"any", 1, nullptr, 0}, {"end", 1, nullptr, 0}}));

    calls.clear();
    // Destroying the list notifies with kListDestroyed alone, so listeners that did not ask for
    // that bit hear nothing.
    list.reset();
    EXPECT_EQ(calls, (std::vector<Call>{{"end", CxListenerList::kListDestroyed, nullptr, 0}}));
}

TEST(CxListenerListTest, ACallbackMayDisconnectItself) {
    int owner = 0;
    int calls = 0;
    CxListenerList list;
    list.Connect(&owner, 1, [&](CxListenerList* sender, uint32, void*, int32) {
        ++calls;
        // Disconnect is called here from inside the owner's own callback, so it must return
        // without waiting for that callback to end, or the thread would wait for itself.
        sender->Disconnect(&owner);
    });
    list.Notify(1, 0);
    list.Notify(1, 0);
    EXPECT_EQ(calls, 1);
}

TEST(CxListenerListTest, ListenersConnectedByACallbackAreCalledInTheSameDelivery) {
    std::vector<Call> calls;
    int first = 0;
    int second = 0;
    CxListenerList list;
    list.Connect(&first, 1, [&](CxListenerList* sender, uint32 bits, void* data, int32 value) {
        calls.push_back({"first", bits, data, value});
        sender->Connect(&second, 1, Recorder(calls, "second"));
    });
    list.Notify(1, 4);
    EXPECT_EQ(calls, (std::vector<Call>{{"first", 1, nullptr, 4}, {"second", 1, nullptr, 4}}));
    EXPECT_EQ(list.CountListeners(), 2);
}

// One thread's steps, for another to wait on with a time-out.
struct Steps {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> done;
    void Mark(const std::string& step) {
        {
            std::lock_guard guard(lock);
            done.push_back(step);
        }
        changed.notify_all();
    }
    // Takes no lock itself; WaitFor calls it as the wait predicate, which runs with the lock held.
    bool Has(const std::string& step) { return std::find(done.begin(), done.end(), step) != done.end(); }
    bool WaitFor(const std::string& step, std::chrono::milliseconds limit) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, limit, [&] { return Has(step); });
    }
};

// A listener that goes away once it is disconnected (a view being destroyed) while another thread is
// delivering to it: Disconnect returns only after that call has ended, so the listener's state is never
// used after it is freed.
TEST(CxListenerListTest, DisconnectWaitsForTheOwnersCallbackRunningOnAnotherThread) {
    struct Owner {
        int32 taken = 0;
    };
    auto owner = std::make_unique<Owner>();
    Owner* const state = owner.get();
    Steps steps;
    std::atomic<bool> callEnded{false};
    CxListenerList list;
    list.Connect(state, 1, [&, state](CxListenerList*, uint32, void*, int32 value) {
        steps.Mark("called");
        // The call goes on while the other thread disconnects; a Disconnect that did not wait would free
        // the owner meanwhile.
        if (steps.WaitFor("disconnecting", std::chrono::seconds(10)))
            steps.WaitFor("freed", std::chrono::milliseconds(300));
        // The wait for "freed" is expected to run out its 300 milliseconds, since the owner is
        // freed only after Disconnect returns. This write then still reaches a living owner.
        state->taken = value;
        callEnded = true;
    });
    std::thread delivering([&] { list.Notify(1, 7); });
    ASSERT_TRUE(steps.WaitFor("called", std::chrono::seconds(10)));
    steps.Mark("disconnecting");
    list.Disconnect(state);
    EXPECT_TRUE(callEnded.load());
    EXPECT_EQ(state->taken, 7);
    owner.reset();
    steps.Mark("freed");
    // The list and the steps are locals used by the other thread, so it has to end before they go
    // out of scope.
    delivering.join();
    EXPECT_EQ(list.CountListeners(), 0);
}

// While one listener's callback runs, another thread disconnects a second listener: the delivery under
// way does not call it afterwards, and listeners of other owners are still called.
TEST(CxListenerListTest, AListenerDisconnectedDuringADeliveryIsNotCalledByIt) {
    int owners[3] = {};
    Steps steps;
    std::vector<Call> calls;
    CxListenerList list;
    list.Connect(&owners[0], 1, [&](CxListenerList*, uint32 bits, void* data, int32 value) {
        calls.push_back({"first", bits, data, value});
        steps.Mark("called");
        steps.WaitFor("disconnected", std::chrono::seconds(10));
    });
    list.Connect(&owners[1], 1, Recorder(calls, "gone"));
    list.Connect(&owners[2], 1, Recorder(calls, "last"));
    std::thread delivering([&] { list.Notify(1, 2); });
    ASSERT_TRUE(steps.WaitFor("called", std::chrono::seconds(10)));
    // The callback in progress belongs to another owner, so this returns without waiting for it.
    // If it did wait, "disconnected" would not be marked until the callback's 10 seconds had run
    // out.
    list.Disconnect(&owners[1]);
    steps.Mark("disconnected");
    delivering.join();
    // Only the delivering thread writes to calls, and the join above makes it fit to read without
    // a lock.
    EXPECT_EQ(calls, (std::vector<Call>{{"first", 1, nullptr, 2}, {"last", 1, nullptr, 2}}));
}

} // namespace
