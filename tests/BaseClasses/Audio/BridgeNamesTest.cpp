// The bridge's shared objects are each user's own: two users run bridges under the same prefix at once,
// and the reply semaphores that companions which died left behind are removed when a bridge starts.
#include "BaseClasses/Audio/BridgeNames.h"

#include "BaseClasses/Audio/BridgeCompanion.h"
#include "BaseClasses/Audio/PluginBridge.h"
#include "BridgeTestSupport.h"
#include "Platform/NamedSemaphore.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The other user's side of the test below, run in a fresh program (a forked copy of a program with
// threads must not start threads of its own): it starts a bridge under the prefix it is given and
// connects a companion to it.
constexpr const char* kOtherUserPrefix = "VT_BRIDGE_OTHER_USER_PREFIX";

TEST(BridgeNamesOtherUser, StartsABridgeAndConnects) {
    const char* prefix = std::getenv(kOtherUserPrefix);
    if (prefix == nullptr)
        GTEST_SKIP() << "run by TwoUsersRunBridgesUnderTheSameNamesAtOnce";
    PluginBridge theirs(nullptr, prefix);
    ASSERT_EQ(theirs.Start(), PluginBridge::kStatusRunning);
    EXPECT_TRUE(BridgeCompanion(7, prefix).Connect());
}

// A copy of this program in an anonymous file anyone may execute; -1 when it cannot be made.
int ProgramInMemory() {
    const int source = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    const int copy = memfd_create("BridgeNamesTests", MFD_CLOEXEC);
    bool copied = source >= 0 && copy >= 0;
    char buffer[1 << 16];
    for (ssize_t got = 0; copied && (got = read(source, buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        copied = got > 0 && write(copy, buffer, size_t(got)) == got;
    }
    if (source >= 0)
        close(source);
    if (copied && fchmod(copy, 0755) == 0)
        return copy;
    if (copy >= 0)
        close(copy);
    return -1;
}

TEST(BridgeNames, TwoUsersRunBridgesUnderTheSameNamesAtOnce) {
    if (!Unprivileged::RunningAsRoot())
        GTEST_SKIP() << "a second user is taken on from root";
    const std::string prefix = UniqueBridgePrefix();
    RecordingHost host;
    PluginBridge mine(&host, prefix.c_str());
    ASSERT_EQ(mine.Start(), PluginBridge::kStatusRunning);
    // Everything the child needs is made before the fork. The other user runs a copy of this program
    // held in memory: the program itself may lie in a folder that user cannot enter.
    const int program = ProgramInMemory();
    ASSERT_GE(program, 0);
    std::string name = "BridgeNamesTests";
    std::string filter = "--gtest_filter=BridgeNamesOtherUser.*";
    std::string variable = std::string(kOtherUserPrefix) + "=" + prefix;
    char* arguments[] = {name.data(), filter.data(), nullptr};
    char* environment[] = {variable.data(), nullptr};
    EXPECT_TRUE(Unprivileged::Run([&] {
        fexecve(program, arguments, environment);
        return false;
    }));
    close(program);
    // This user's companion still reaches this user's bridge.
    BridgeCompanion companion(5, prefix.c_str());
    ASSERT_TRUE(companion.Connect());
    int32 number = -1;
    EXPECT_TRUE(companion.Register("Host", &number));
    EXPECT_EQ(number, 0);
    mine.Stop();
}

TEST(BridgeNames, AStartRemovesTheRepliesOfCompanionsThatEnded) {
    const std::string prefix = UniqueBridgePrefix();
    // A companion that ended without closing its reply semaphore.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NamedSemaphore left;
        _exit(left.Create(BridgeNames::Reply(prefix, uint32(getpid()), 9).c_str(), 0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    const std::string stale = BridgeNames::Reply(prefix, uint32(child), 9);
    ASSERT_TRUE(NamedSemaphore().Open(stale.c_str())) << "the ended companion's semaphore is there";
    // A live companion's, and one of another prefix.
    NamedSemaphore live;
    ASSERT_TRUE(live.Create(BridgeNames::Reply(prefix, uint32(getpid()), 3).c_str(), 0));
    const std::string otherPrefix = UniqueBridgePrefix();
    NamedSemaphore other;
    ASSERT_TRUE(other.Create(BridgeNames::Reply(otherPrefix, uint32(child), 4).c_str(), 0));

    PluginBridge bridge(nullptr, prefix.c_str());
    ASSERT_EQ(bridge.Start(), PluginBridge::kStatusRunning);
    EXPECT_FALSE(NamedSemaphore().Open(stale.c_str()));
    EXPECT_TRUE(NamedSemaphore().Open(BridgeNames::Reply(prefix, uint32(getpid()), 3).c_str()));
    EXPECT_TRUE(NamedSemaphore().Open(BridgeNames::Reply(otherPrefix, uint32(child), 4).c_str()));
    bridge.Stop();
}

} // namespace
