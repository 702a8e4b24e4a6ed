#include "Platform/SharedBlock.h"
#include "Platform/NamedSemaphore.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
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

// The mode of the file behind a block ("/name" in the shared-memory folder) or a semaphore ("sem.name").
mode_t ModeOf(const std::string& file) {
    struct stat status = {};
    return ::stat(file.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST(SharedBlock, ObjectsAreTheUsersOwnAndAnotherUsersAreRefused) {
    const std::string block = UniqueName("mine");
    const std::string semaphore = UniqueName("minesem");
    {
        SharedBlock owner;
        ASSERT_EQ(owner.Create(block.c_str(), 4096), SharedBlock::kOk);
        NamedSemaphore created;
        ASSERT_TRUE(created.Create(semaphore.c_str(), 0));
        EXPECT_EQ(ModeOf("/dev/shm" + block), mode_t(0600));
        EXPECT_EQ(ModeOf("/dev/shm/sem." + semaphore.substr(1)), mode_t(0600));
    }
    if (!Unprivileged::RunningAsRoot())
        GTEST_SKIP() << "another user's objects are made by root";

    // What another user may plant: objects of their own that everybody may read and write, one with
    // data, one empty, and a semaphore.
    const std::string full = UniqueName("theirs");
    const std::string empty = UniqueName("theirsempty");
    const std::string theirSemaphore = UniqueName("theirsem");
    for (const std::string* name : {&full, &empty}) {
        const int descriptor = shm_open(name->c_str(), O_CREAT | O_RDWR, 0666);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(fchmod(descriptor, 0666), 0);
        ASSERT_EQ(ftruncate(descriptor, name == &full ? 4096 : 0), 0);
        close(descriptor);
    }
    sem_t* planted = sem_open(theirSemaphore.c_str(), O_CREAT | O_EXCL, 0666, 0u);
    ASSERT_NE(planted, SEM_FAILED);
    sem_close(planted);
    ASSERT_EQ(::chmod(("/dev/shm/sem." + theirSemaphore.substr(1)).c_str(), 0666), 0);

    const std::string own = UniqueName("nobodys");
    EXPECT_TRUE(Unprivileged::Run([&] {
        SharedBlock mine;
        NamedSemaphore attached;
        return SharedBlock().Open(full.c_str(), 4096) == SharedBlock::kFailed &&
               SharedBlock().Create(empty.c_str(), 4096) == SharedBlock::kFailed &&
               !attached.Open(theirSemaphore.c_str()) &&
               // The user's own objects still work.
               mine.Create(own.c_str(), 4096) == SharedBlock::kOk &&
               SharedBlock().Open(own.c_str(), 4096) == SharedBlock::kOk;
    }));
    shm_unlink(full.c_str());
    shm_unlink(empty.c_str());
    sem_unlink(theirSemaphore.c_str());
}

} // namespace
