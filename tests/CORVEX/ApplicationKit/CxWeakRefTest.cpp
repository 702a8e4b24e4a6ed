#include "CORVEX/ApplicationKit/CxWeakRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Target {
    CxWeakRefList references;
    int32 value = 17;
};

TEST(CxWeakRefTest, ReferencesDieWithTheirTarget) {
    auto target = std::make_unique<Target>();
    CxWeakRef first(&target->references, target.get());
    CxWeakRef second(&target->references, target.get());
    EXPECT_EQ(target->references.CountReferences(), 2);
    ASSERT_TRUE(first.Lock());
    EXPECT_EQ(static_cast<Target*>(first.Get())->value, 17);
    ASSERT_TRUE(second.Lock()); // the lock is recursive
    second.Unlock();
    first.Unlock();

    target.reset();
    EXPECT_FALSE(first.Lock());
    EXPECT_FALSE(second.Lock());
    EXPECT_FALSE(first.IsSet());
    first.Unlock(); // nothing to release
}

TEST(CxWeakRefTest, ReferencesUnregisterWhenResetOrDestroyed) {
    Target a;
    Target b;
    auto reference = std::make_unique<CxWeakRef>(&a.references, &a);
    reference->Set(&b.references, &b);
    EXPECT_EQ(a.references.CountReferences(), 0);
    EXPECT_EQ(b.references.CountReferences(), 1);
    {
        Target* doomed = new Target();
        CxWeakRef other(&doomed->references, doomed);
        reference->Set(&doomed->references, doomed);
        delete doomed;
        EXPECT_FALSE(reference->Lock());
    } // `other` outlives its target: destroying it touches nothing freed
    reference->Set(&b.references, &b);
    ASSERT_TRUE(reference->Lock());
    EXPECT_EQ(reference->Get(), &b);
    reference->Unlock();
    reference.reset();
    EXPECT_EQ(b.references.CountReferences(), 0);
}

TEST(CxWeakRefTest, DestructionWaitsForAHolderOnAnotherThread) {
    auto* target = new Target();
    CxWeakRef reference(&target->references, target);
    CxWeakRef probe(&target->references, target);
    std::mutex mutex;
    std::condition_variable changed;
    bool locked = false;
    bool release = false;
    std::thread holder([&] {
        ASSERT_TRUE(reference.Lock());
        {
            std::lock_guard<std::mutex> guard(mutex);
            locked = true;
        }
        changed.notify_all();
        std::unique_lock<std::mutex> guard(mutex);
        changed.wait(guard, [&] { return release; });
        // Still usable: the destructor cannot pass us while we hold the lock.
        EXPECT_EQ(static_cast<Target*>(reference.Get())->value, 17);
        guard.unlock();
        reference.Unlock();
    });
    {
        std::unique_lock<std::mutex> guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(10), [&] { return locked; }));
    }
    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        delete target;
        destroyed = true;
    });
    // The target stays allocated while the holder keeps it locked, so it may be watched here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!target->references.IsDying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(target->references.IsDying());
    EXPECT_FALSE(probe.Lock()); // fails at once instead of queueing behind the holder
    EXPECT_FALSE(destroyed.load());
    {
        std::lock_guard<std::mutex> guard(mutex);
        release = true;
    }
    changed.notify_all();
    holder.join();
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    EXPECT_FALSE(reference.Lock());
}

int gLinkCalls = 0;
void CountLink() {
    ++gLinkCalls;
}

TEST(CxWeakRefTest, LinksAreResolvedWhenAListDies) {
    CxWeakRefList survivor;
    {
        CxWeakRefList dying;
        dying.AddLink(&survivor, &CountLink);
        EXPECT_TRUE(dying.HasLink(&survivor));
        EXPECT_TRUE(survivor.HasLink(&dying));
        gLinkCalls = 0;
    }
    EXPECT_EQ(gLinkCalls, 1);
    EXPECT_FALSE(survivor.HasLink(nullptr));

    CxWeakRefList a;
    CxWeakRefList b;
    a.AddLink(&b, nullptr);
    a.Remove(&survivor); // not linked: nothing
    EXPECT_TRUE(a.HasLink(&b));
    a.Remove(&b);
    EXPECT_FALSE(a.HasLink(&b));
}

} // namespace
