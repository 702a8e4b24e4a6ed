#include "Platform/SharedBlock.h"
#include "Platform/NamedSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string UniqueName(const char* base) {
    static std::atomic<int> counter{0};
    return "/vtshared" + std::to_string(getpid()) + "_" + std::to_string(counter++) + base;
}

TEST(SharedBlock, OneOwnerAtATimeOthersAttach) {
    const std::string name = UniqueName("block");
    SharedBlock owner;
    ASSERT_EQ(owner.Create(name.c_str(), 4096), SharedBlock::kOk);
    owner.Data()[100] = 42;

    SharedBlock second;
    EXPECT_EQ(second.Create(name.c_str(), 4096), SharedBlock::kOwned);
    SharedBlock guest;
    ASSERT_EQ(guest.Open(name.c_str(), 4096), SharedBlock::kOk);
    EXPECT_EQ(guest.Data()[100], 42);
    EXPECT_EQ(SharedBlock().Open(name.c_str(), 8192), SharedBlock::kFailed); // smaller than asked for

    owner.Close();
    EXPECT_EQ(SharedBlock().Open(name.c_str(), 4096), SharedBlock::kFailed); // the name went with its owner
    EXPECT_EQ(guest.Data()[100], 42);                                        // the guest's view stays valid
    for (const char* bad : {"", "noslash", "/", "/a/b"})
        EXPECT_EQ(SharedBlock().Create(bad, 4096), SharedBlock::kFailed) << bad;
}

TEST(SharedBlock, AStaleBlockIsTakenOverFresh) {
    const std::string name = UniqueName("stale");
    // What an owner that died leaves: an object of the name, full of its data, with nobody's lock.
    const int descriptor = shm_open(name.c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, 4096), 0);
    void* old = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    ASSERT_NE(old, MAP_FAILED);
    close(descriptor);
    std::memset(old, 0x5A, 4096);

    SharedBlock owner;
    ASSERT_EQ(owner.Create(name.c_str(), 4096), SharedBlock::kOk);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(owner.Data()[i], 0) << i;
    // Whoever still had the old block mapped keeps it, untouched and readable.
    EXPECT_EQ(static_cast<uint8_t*>(old)[4095], 0x5A);
    munmap(old, 4096);
}

TEST(NamedSemaphore, CountsAcrossHandlesAndStartsFresh) {
    const std::string name = UniqueName("sem");
    // A semaphore left with a count: the creator's semaphore starts at its own count instead.
    sem_t* stale = sem_open(name.c_str(), O_CREAT, 0600, 5);
    ASSERT_NE(stale, SEM_FAILED);
    sem_close(stale);

    NamedSemaphore created;
    ASSERT_TRUE(created.Create(name.c_str(), 0));
    EXPECT_FALSE(created.TryWait());
    NamedSemaphore opened;
    ASSERT_TRUE(opened.Open(name.c_str()));
    EXPECT_TRUE(opened.Post());
    EXPECT_TRUE(created.TimedWait(1000));
    EXPECT_FALSE(created.TimedWait(1));
    created.Close();
    EXPECT_FALSE(NamedSemaphore().Open(name.c_str()));
    EXPECT_FALSE(NamedSemaphore().Create("no-slash", 0));
}

} // namespace
