// Deliveries to one context from several threads, and a context deleted while "ContextLooper" delivers
// to it.

#include "CORVEX/ApplicationKit/Context.h"

#include "CORVEX/ApplicationKit/CxLooper.h"
#include "CORVEX/UtilityKit/CxMessage.h"
#include "ContextTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint32 kPing = FourCC("ping");
constexpr uint32 kMarker = FourCC("mark");
constexpr uint32 kBlock = FourCC("blck");
constexpr uint32 kSuicide = FourCC("die!");

// True once the condition holds (false after ten seconds).
template <typename TCondition> bool WaitUntil(TCondition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Records "<code>" per message and counts the handlers running at once.
class Serial : public Context {
public:
    Serial(Inbox* inbox, Gate* gate, bool ownLooper = false)
        : Context("serial", nullptr, ownLooper), inbox(inbox), gate(gate) {}

    int32 MessageReceived(CxMessage* message) override {
        const int32 inside = ++running;
        if (inside > most)
            most = inside;
        if (message->what == kBlock) {
            inbox->Push("blocked");
            gate->Wait();
        }
        const uint32 code = message->what;
        inbox->Push(std::string{char(code >> 24), char(code >> 16), char(code >> 8), char(code)});
        --running;
        return 1;
    }

    Inbox* inbox;
    Gate* gate;
    std::atomic<int32> running{0};
    std::atomic<int32> most{0};
};

// A child that deletes itself when told, on "ContextLooper", and counts its destructor's runs. Its
// handler may wait at a gate before the delete, and its destructor's first run at another.
class SelfDeleting : public Context {
public:
    SelfDeleting(Context* parent, Inbox* inbox, std::atomic<int32>* destroyed)
        : Context("self", parent), inbox(inbox), destroyed(destroyed) {}
    ~SelfDeleting() override {
        if (destroyed->fetch_add(1) == 0 && inDestructor != nullptr) {
            inbox->Push("dying");
            inDestructor->Wait();
        }
        inbox->Push("destroyed");
    }

    int32 MessageReceived(CxMessage* message) override {
        if (message->what == kSuicide) {
            inbox->Push("told");
            if (inHandler != nullptr)
                inHandler->Wait();
            delete this;
        }
        return 1;
    }

    Inbox* inbox;
    std::atomic<int32>* destroyed;
    Gate* inHandler = nullptr;
    Gate* inDestructor = nullptr;
};

// Says when its parent's deletion has reached the parent's own children.
class Grandchild : public Context {
public:
    Grandchild(Context* parent, Inbox* inbox) : Context("grandchild", parent), inbox(inbox) {}
    ~Grandchild() override { inbox->Push("grandchild gone"); }

    Inbox* inbox;
};

using ContextDeliveryTest = ContextTestBase;

// While the context's handler runs (on "ContextLooper", or on its own looper), a message another looper
// has it as the target of, a direct post and a raised event each wait their turn behind it, in the order
// they came, on the thread of the blocked delivery.
TEST_F(ContextDeliveryTest, DeliveriesFromOtherThreadsWaitTheirTurnInOrder) {
    for (const bool ownLooper : {false, true}) {
        SCOPED_TRACE(ownLooper ? "own looper" : "shared looper");
        Inbox inbox;
        Gate gate;
        Serial serial(&inbox, &gate, ownLooper);
        serial.Subscribe("raiser:Poke", nullptr, nullptr);
        Context raiser("raiser");
        serial.PostWhat(kBlock, true, 0);
        ASSERT_TRUE(inbox.WaitFor(1));

        auto* other = new CxLooper("other");
        other->Run();
        other->PostWhatTo(kPing, &serial);
        ASSERT_TRUE(WaitUntil([&] { return other->IsIdle(); }));
        // Handed on, not run beside the blocked one (a context with a looper gets it there anyway).
        EXPECT_EQ(serial.PostWhat(kMarker, false, 0), ownLooper ? 1 : 0);
        raiser.RaiseEvent("Poke", nullptr, nullptr, 0, nullptr, false);
        EXPECT_EQ(inbox.Entries().size(), 1u);

        gate.Open();
        ASSERT_TRUE(inbox.WaitFor(5));
        EXPECT_EQ(inbox.Entries(), (std::vector<std::string>{"blocked", "blck", "ping", "mark", "Evnt"}));
        EXPECT_EQ(serial.most.load(), 1);
        for (size_t index = 1; index < 5; ++index)
            EXPECT_EQ(inbox.ThreadOf(index), inbox.ThreadOf(0));

        // Once the handed-on ones are through, a delivery to an idle context runs where it is made.
        CxLooper* blocked = ownLooper ? serial.Looper() : Context::SharedLooper();
        ASSERT_TRUE(WaitUntil([&] { return blocked->IsIdle(); }));
        other->PostWhatTo(kPing, &serial);
        ASSERT_TRUE(inbox.WaitFor(6));
        EXPECT_NE(inbox.ThreadOf(5), inbox.ThreadOf(0));
        other->Quit();
        Context::StopSharedLooper();
    }
}

// Many threads delivering at once: never two handlers together, and none lost.
TEST_F(ContextDeliveryTest, ConcurrentDeliveriesNeverOverlap) {
    Inbox inbox;
    Gate gate;
    Serial serial(&inbox, &gate);
    auto* other = new CxLooper("other");
    other->Run();
    constexpr int32 kEach = 200;
    std::thread direct([&] {
        for (int32 i = 0; i < kEach; ++i)
            serial.PostWhat(kMarker, false, 0);
    });
    for (int32 i = 0; i < kEach; ++i) {
        serial.PostWhat(kPing, true, 0);
        other->PostWhatTo(kPing, &serial);
    }
    direct.join();
    ASSERT_TRUE(inbox.WaitFor(3 * kEach));
    EXPECT_EQ(serial.most.load(), 1);
    other->Quit();
}

// A context two levels down whose handler uses its own members as "ContextLooper" delivers to it.
class Doomed : public Serial {
public:
    Doomed(Inbox* inbox, Gate* gate, Inbox* log) : Serial(inbox, gate), log(log), words(64, 7) {}
    ~Doomed() override { log->Push("destroyed"); }

    int32 MessageReceived(CxMessage* message) override {
        if (message->what == kBlock) {
            inbox->Push("blocked");
            gate->Wait();
            // The deleting thread has begun; the members must still be there.
            if (WaitUntil([&] { return DeliveriesEnding(); })) {
                int32 sum = 0;
                for (int32 word : words)
                    sum += word;
                log->Push("used " + std::to_string(sum));
            }
            return 1;
        }
        return Serial::MessageReceived(message);
    }

    Inbox* log;
    std::vector<int32> words;
};

// Deleting a context (whose destructors call nothing themselves) waits for the delivery running on
// "ContextLooper" before any destructor runs; a message queued behind it is dropped.
TEST_F(ContextDeliveryTest, DeletingWaitsForTheSharedDeliveryBeforeAnyDestructor) {
    Inbox inbox;
    Inbox log;
    Gate gate;
    auto* doomed = new Doomed(&inbox, &gate, &log);
    doomed->PostWhat(kBlock, true, 0);
    doomed->PostWhat(kPing, true, 0);
    ASSERT_TRUE(inbox.WaitFor(1));
    std::thread deleter([&] { delete doomed; });
    gate.Open();
    deleter.join();
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"used 448", "destroyed"}));
    Context::StopSharedLooper();
    EXPECT_EQ(inbox.Entries(), (std::vector<std::string>{"blocked"}));
}

// Panels come and go under one parent on two threads while a third looks one up: the parent's list of
// children stays whole (the sanitizers see the fault without the tree lock).
TEST_F(ContextDeliveryTest, ChildrenComeAndGoOnSeveralThreads) {
    Context parent("parent");
    std::atomic<bool> done{false};
    auto churn = [&](const char* name) {
        for (int32 i = 0; i < 300; ++i)
            delete new Context(name, &parent);
    };
    std::thread first(churn, "first");
    std::thread second(churn, "second");
    std::thread reader([&] {
        while (!done.load()) {
            parent.FindByName("absent");
            (void)parent.CountChildren();
        }
    });
    first.join();
    second.join();
    done = true;
    reader.join();
    EXPECT_EQ(parent.CountChildren(), 0);
}

// A parent deleted while its child deletes itself on "ContextLooper": whichever deletion began first
// destroys the child, once, and the other does nothing. The parent first: it has reached the child
// (the grandchild went) when the child's handler deletes it.
TEST_F(ContextDeliveryTest, AChildDeletingItselfWhileItsParentDeletesItIsDestroyedOnce) {
    Inbox inbox;
    Gate handler;
    std::atomic<int32> destroyed{0};
    auto* parent = new Context("parent");
    auto* child = new SelfDeleting(parent, &inbox, &destroyed);
    child->inHandler = &handler;
    new Grandchild(child, &inbox);
    child->PostWhat(kSuicide, true, 0);
    ASSERT_TRUE(inbox.WaitFor(1));
    std::thread deleter([&] { delete parent; });
    ASSERT_TRUE(inbox.WaitFor(2));
    handler.Open();
    deleter.join();
    Context::StopSharedLooper();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(inbox.Entries(), (std::vector<std::string>{"told", "grandchild gone", "destroyed"}));
}

// The child first: its destructor runs when the parent is deleted. The parent's deletion leaves the
// child to its own, waiting for nothing, and the child's end no longer reaches the freed parent.
TEST_F(ContextDeliveryTest, AParentDeletedWhileItsChildDeletesItselfLeavesTheChildToIt) {
    Inbox inbox;
    Gate destructor;
    std::atomic<int32> destroyed{0};
    auto* parent = new Context("parent");
    parent->EnsurePreferences();
    auto* child = new SelfDeleting(parent, &inbox, &destroyed);
    child->inDestructor = &destructor;
    child->SetPreferenceInt("frame", 7);
    child->PostWhat(kSuicide, true, 0);
    ASSERT_TRUE(inbox.WaitFor(2));
    Inbox gone;
    std::thread deleter([&] {
        delete parent;
        gone.Push("parent gone");
    });
    EXPECT_TRUE(gone.WaitFor(1));
    destructor.Open();
    deleter.join();
    ASSERT_TRUE(inbox.WaitFor(3));
    Context::StopSharedLooper();
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(inbox.Entries(), (std::vector<std::string>{"told", "dying", "destroyed"}));
}

} // namespace
