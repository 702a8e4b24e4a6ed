/*
 * Runs an update checker against a loopback server that plays scripted replies, so that a test
 * fixes both the request sent and what is made of the answer. A check gives 1 for a newer version,
 * 0 for none, and -1 for a failure or for a check that is not due yet. The version text is written
 * only with the result 1. The due-time arithmetic and the two version orders are also tested
 * directly, without a server.
 */
#include "net/UpdateChecker.h"

#include "net/LoopbackServer.h"

#include "CORVEX/UtilityKit/CxClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

UpdateSettings SettingsFor(const LoopbackServer& server) {
    UpdateSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server.Port();
    return settings;
}

// A server that reads one request and answers it with the reply.
LoopbackScript Answer(const std::string& reply) {
    // The script waits for the blank line that ends the request header. Its close matters for
    // replies without a Content-Length, whose body ends only with the connection.
    return LoopbackScript().ReadUntil("\r\n\r\n").Send(reply).Close();
}

// The length is counted from the body, so the reply is complete by its own header.
std::string Page(const std::string& body, const char* status = "200 OK") {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// The steady clock is used because a change of the system time must not distort the measured span.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(UpdateCheck, SendsExactlyTheQueryWithItsHost) {
    LoopbackServer server({Answer(Page("<p>Latest version: 3.65</p>"))});
    UpdateChecker checker(SettingsFor(server));
    std::string version;
    EXPECT_EQ(checker.CheckForUpdates(&version), 1);
    EXPECT_EQ(version, "3.65");
    // The recorded request is compared only once the server has finished its script.
    server.WaitDone();
    EXPECT_EQ(server.Received(0), "GET /updatewinv3.php?a=0&b=0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST(UpdateCheck, RepliesGiveTheirResults) {
    // The own version stays at the settings' default, for which 3.65 is newer and 3.64 is not. The
    // failing rows include an error status even with a good version in the body, a version of 33
    // characters, a body of 60 bytes where 100 were announced, and a marker behind 70000 bytes of
    // filler. The marker is also found without its capital letter.
    struct Case {
        std::string reply;
        int32 result;
        const char* version;
    } cases[] = {
        {Page("Latest version: 3.65<br>"), 1, "3.65"},
        {Page("Latest version: 3.64\r\n"), 0, ""},
        {Page("Latest version: <br>"), 0, ""},
        {Page("<h1>Not Found</h1>", "404 Not Found"), -1, ""},
        {Page("Latest version: 3.65<", "404 Not Found"), -1, ""},
        {Page("Latest version: [b]9</b>"), -1, ""},
        {Page("Latest version: " + std::string(33, '9')), -1, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(60, 'x'), -1, ""},
        {"HTTP/1.1 200 OK\r\n\r\natest version: 3.66", 1, "3.66"},
        {"HTTP/1.1 200 OK\r\n\r\n" + std::string(70000, 'x') + "atest version: 3.66", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply.substr(0, 60));
        LoopbackServer server({Answer(c.reply)});
        UpdateChecker checker(SettingsFor(server));
        // The preset text shows whether the checker wrote to the output, which it may do only with
        // result 1.
        std::string version = "untouched";
        EXPECT_EQ(checker.CheckForUpdates(&version), c.result);
        EXPECT_EQ(version, c.result == 1 ? c.version : "untouched");
    }
}

TEST(UpdateCheck, StallingOrTricklingServersEndAtTheDeadline) {
    LoopbackScript trickle = LoopbackScript().ReadUntil("\r\n\r\n").Send("HTTP/1.1 200 OK\r\n\r\n");
    // 300 bytes at 10 ms apart last about 3 seconds. A time-out restarted by each byte would not
    // fire within that time, so only a deadline for the whole check passes.
    for (int i = 0; i < 300; ++i)
        trickle.Send("x").Delay(10);
    // The second script sends a full version text but never ends the body, and that must count as
    // a failure too.
    const LoopbackScript scripts[] = {
        LoopbackScript().ReadUntil("\r\n\r\n").Hold(5000),
        LoopbackScript().ReadUntil("\r\n\r\n").Send("HTTP/1.1 200 OK\r\n\r\natest version: 3.65").Hold(5000),
        trickle,
    };
    for (const LoopbackScript& script : scripts) {
        LoopbackServer server({script});
        UpdateSettings settings = SettingsFor(server);
        settings.checkTimeout = 200;
        UpdateChecker checker(settings);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(checker.CheckForUpdates(nullptr), -1);
        // The bound leaves slack above the 200 ms deadline, yet lies below the 3 seconds of the
        // trickle and the 5 seconds of the holds.
        EXPECT_LT(SecondsSince(start), 2.5);
    }
}

TEST(UpdateCheck, NoHostOrNoServerFails) {
    UpdateChecker unset{UpdateSettings()};
    EXPECT_EQ(unset.CheckForUpdates(nullptr), -1);
    int32 port = 0;
    {
        // The server lives just long enough to be given a port. Once it is destroyed, nothing of
        // this test listens there.
        LoopbackServer gone({});
        port = gone.Port();
    }
    UpdateSettings settings;
    settings.host = "127.0.0.1";
    settings.port = port;
    EXPECT_EQ(UpdateChecker(settings).CheckForUpdates(nullptr), -1);
}

TEST(UpdateCheck, DueTestOnTheProgramClock) {
    // The clock must exist before the first Now, because the comparisons below expect whole
    // seconds to match exactly.
    CxManualClock clock;
    const uint32 now = UpdateChecker::Now();
    LoopbackServer server({Answer(Page("atest version: 3.65"))}, 300);
    UpdateChecker checker(SettingsFor(server));

    // Ten seconds of a day's interval have passed, so the check is refused and the stored time
    // stays as it was.
    uint32 lastCheck = now - 10;
    EXPECT_EQ(checker.CheckForUpdatesIfDue(nullptr, &lastCheck, 86400), -1);
    EXPECT_EQ(lastCheck, now - 10);
    server.WaitDone();
    EXPECT_EQ(server.Accepted(), 0) << "a check that is not due does not touch the network";

    UpdateChecker unset{UpdateSettings()};
    lastCheck = 0;
    EXPECT_EQ(unset.CheckForUpdatesIfDue(nullptr, &lastCheck, 86400), -1);
    EXPECT_EQ(lastCheck, now) << "a failed query still counts as a check";

    // The clock advances in microseconds, so this is one day, exactly the interval and just enough
    // to be due again.
    clock.Advance(86400LL * 1000000);
    EXPECT_EQ(unset.CheckForUpdatesIfDue(nullptr, &lastCheck, 86400), -1);
    EXPECT_EQ(lastCheck, now + 86400);

    // 0xFFFFFF00 + 86400 wraps to 86144, and 90000 is past that.
    EXPECT_TRUE(UpdateChecker::IsDue(90000, 0xFFFFFF00u, 86400)) << "the sum wraps as 32 bits";
    EXPECT_FALSE(UpdateChecker::IsDue(99, 0, 100));
    // A check is due at the very second the interval ends, not one later.
    EXPECT_TRUE(UpdateChecker::IsDue(100, 0, 100));
}

TEST(UpdateVersions, ReleaseOrderIsTextOrder) {
    // By text 3.7 is above 3.65, and 3.10 is below 3.64 because 1 sorts before 6. The exception is
    // a beta, for which the release of the same number counts as newer: 3.65b2 is offered 3.65.
    struct Case {
        const char* own;
        const char* latest;
        bool newer;
    } cases[] = {
        {"3.64", "3.65", true}, {"3.64", "3.7", true},   {"3.64", "3.10", false},  {"3.64", "3.64b1", true},
        {"3.64", "", false},    {"3.64", "3.64", false}, {"3.65b2", "3.65", true}, {"3.65b2", "3.64", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateChecker::IsNewerRelease(c.own, c.latest), c.newer) << c.own << " " << c.latest;
}

TEST(UpdateVersions, BetaOrderIsNumeric) {
    // Here a beta is not offered the release of its own number: 3.65b1 against 3.65 is false,
    // unlike in the release order. A release is offered a beta of the same number, as 3.64b3 for
    // 3.64.
    struct Case {
        const char* own;
        const char* latest;
        bool newer;
    } cases[] = {
        {"3.64", "3.65b1", true},  {"3.64", "3.64b3", true},   {"3.64", "3.640", true},
        {"3.64", "3.63", false},   {"3.65b1", "3.65b2", true}, {"3.65b1", "3.65b1", false},
        {"3.65b1", "3.65", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateChecker::IsNewerBeta(c.own, c.latest), c.newer) << c.own << " " << c.latest;
}

TEST(UpdateVersions, BetaChannelAsksItsOwnPath) {
    LoopbackServer server({Answer(Page("atest version: 3.64b3<"))});
    UpdateChecker checker(SettingsFor(server));
    std::string version;
    EXPECT_EQ(checker.CheckForBetaUpdates(&version), 1);
    EXPECT_EQ(version, "3.64b3");
    server.WaitDone();
    // The first 35 characters reach just past the path and the query.
    EXPECT_EQ(server.Received(0).substr(0, 35), "GET /updatewinbetav3.php?a=0&b=0 HT");
}
