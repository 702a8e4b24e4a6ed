// The bridge's shared objects are each user's own: two users run bridges under the same prefix at once,
// and the reply semaphores that companions which died left behind are removed when a bridge starts.
#include "BaseClasses/Audio/BridgeNames.h"

#include "BaseClasses/Audio/BridgeCompanion.h"
#include "BaseClasses/Audio/PluginBridge.h"
#include "BridgeTestSupport.h"
#include "Platform/NamedSemaphore.h"
#include "support/Unprivileged.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(BridgeNames, TwoUsersRunBridgesUnderTheSameNamesAtOnce) {
    if (!Unprivileged::RunningAsRoot())
        GTEST_SKIP() << "a second user is taken on from root";
    const std::string prefix = UniqueBridgePrefix();
    RecordingHost host;
    PluginBridge mine(&host, prefix.c_str());
    ASSERT_EQ(mine.Start(), PluginBridge::kStatusRunning);
    EXPECT_TRUE(Unprivileged::Run([&] {
        PluginBridge theirs(nullptr, prefix.c_str());
        BridgeCompanion companion(7, prefix.c_str());
        return theirs.Start() == PluginBridge::kStatusRunning && companion.Connect();
    }));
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
