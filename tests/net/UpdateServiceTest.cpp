/*
 * Drives the update service the way a window would. A press or a start-up check begins a query,
 * the result comes as a message on the service's thread, and the test hands it to Apply, which
 * sets the state, label and button. What the next press does follows from that state: it checks
 * again or opens the download page. An inbox carries the messages between the two threads.
 */
#include "net/UpdateService.h"

#include "net/LoopbackServer.h"

#include "CORVEX/UtilityKit/CxMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace {

// Collects the result messages a service delivers from its thread.
struct Inbox {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<CxMessage> message;

    // The returned function keeps a pointer to this inbox, so the inbox must outlive the service.
    // The tests declare it before the service, which makes it the later one to be destroyed.
    std::function<void(const CxMessage&)> Deliver() {
        return [this](const CxMessage& m) {
            std::lock_guard guard(mutex);
            // There is a single slot: a second message delivered before Take would replace the
            // first.
            message = m;
            arrived.notify_all();
        };
    }
    // The next result, waited for with a time-out.
    std::optional<CxMessage> Take() {
        std::unique_lock lock(mutex);
        // The predicate covers a message that came before the wait began as well as spurious
        // wake-ups. After ten seconds without a message Take returns an empty optional.
        arrived.wait_for(lock, std::chrono::seconds(10), [&] { return message.has_value(); });
        std::optional<CxMessage> taken = std::move(message);
        // A moved-from optional still holds a value, so without the reset the next Take would
        // return at once with an emptied message.
        message.reset();
        return taken;
    }
};

UpdateSettings SettingsFor(const LoopbackServer& server) {
    UpdateSettings settings;
    settings.host = "127.0.0.1";
    settings.port = server.Port();
    settings.downloadUrl = "https://downloads.example/vellatone";
    return settings;
}

// The reply carries its exact length and the script serves one connection, so a test needs one
// such script for each check it makes.
LoopbackScript Answer(const std::string& body) {
    return LoopbackScript()
        .ReadUntil("\r\n\r\n")
        .Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body)
        .Close();
}

} // namespace

TEST(UpdateServiceChecks, ManualCheckFindsANewerVersionThenOpensTheDownloadPage) {
    // The 100 ms delay keeps the query running while the second press is made.
    LoopbackScript slow = LoopbackScript().ReadUntil("\r\n\r\n").Delay(100);
    slow.Send("HTTP/1.1 200 OK\r\n\r\natest version: 3.65<").Close();
    LoopbackServer server({slow});
    Inbox inbox;
    UpdateService service(SettingsFor(server), inbox.Deliver());
    EXPECT_EQ(service.Status().ButtonLabel(), "Check For Updates");
    EXPECT_EQ(service.Press(), UpdateStatus::Press::kCheck);
    EXPECT_EQ(service.Press(), UpdateStatus::Press::kNothing) << "a press during a check does nothing more";
    std::optional<CxMessage> result = inbox.Take();
    ASSERT_TRUE(result.has_value());
    // The message alone changes nothing on the status; the label and button are read only after it
    // has been applied.
    EXPECT_TRUE(service.Apply(*result));
    EXPECT_EQ(service.Status().State(), 1);
    EXPECT_EQ(service.Status().Label(), "There is a newer version: 3.65");
    EXPECT_EQ(service.Status().ButtonLabel(), "Download Update");
    // The first 41 characters are the first line with its line break; what follows is not
    // compared.
    EXPECT_EQ(service.Status().ButtonHelp().substr(0, 41), "Open the update URL in your web browser.\n");
    EXPECT_EQ(service.Press(), UpdateStatus::Press::kOpenDownloadPage);
    EXPECT_EQ(service.DownloadUrl(), "https://downloads.example/vellatone");
    // One connection in all shows that neither the ignored press nor the opening of the page asked
    // the server again.
    EXPECT_EQ(server.Accepted(), 1);
}

TEST(UpdateServiceChecks, StartupResultSetsTheSameStateWithItsOwnText) {
    LoopbackServer server({Answer("atest version: 3.65")});
    Inbox inbox;
    UpdateService service(SettingsFor(server), inbox.Deliver());
    uint32 lastCheck = 0;
    EXPECT_FALSE(service.StartStartupCheck(&lastCheck, 0)) << "interval 0 is Never";
    EXPECT_EQ(lastCheck, 0u);
    ASSERT_TRUE(service.StartStartupCheck(&lastCheck, 86400));
    // The time of the check is already stored when the call returns, before the result has been
    // taken.
    EXPECT_NE(lastCheck, 0u);
    // The server answers without delay here, so this relies on a check counting as running until
    // its result is applied.
    EXPECT_EQ(service.Press(), UpdateStatus::Press::kNothing);
    std::optional<CxMessage> result = inbox.Take();
    ASSERT_TRUE(result.has_value());
    service.Apply(*result);
    EXPECT_EQ(service.Status().Label(), "Newer version available: 3.65");
    EXPECT_EQ(service.Status().ButtonLabel(), "Download Update");
    EXPECT_EQ(service.Press(), UpdateStatus::Press::kOpenDownloadPage) << "the first press opens the page";
    // The stored time is only moments old, far less than the interval of 86400 seconds.
    EXPECT_FALSE(service.StartStartupCheck(&lastCheck, 86400)) << "not due again";
}

TEST(UpdateServiceChecks, FailuresAndCurrentVersions) {
    // Two scripts, because each of the two presses makes its own connection.
    LoopbackServer server({Answer("atest version: 3.64"), Answer("atest version: 3.64")});
    Inbox inbox;
    UpdateService current(SettingsFor(server), inbox.Deliver());
    for (int press = 0; press < 2; ++press) {
        ASSERT_EQ(current.Press(), UpdateStatus::Press::kCheck) << "each press checks while up to date";
        std::optional<CxMessage> result = inbox.Take();
        ASSERT_TRUE(result.has_value());
        current.Apply(*result);
        EXPECT_EQ(current.Status().Label(), "Vellatone is up to date.");
        EXPECT_EQ(current.Status().State(), 0);
    }

    // Without a host the query fails with no server involved. The inbox can be shared because both
    // earlier results have been taken out of it.
    UpdateService unset(UpdateSettings(), inbox.Deliver());
    uint32 lastCheck = 0;
    ASSERT_TRUE(unset.StartStartupCheck(&lastCheck, 86400));
    unset.Apply(*inbox.Take());
    EXPECT_EQ(unset.Status().Label(), " ") << "a failed start-up check leaves the label as built";
    EXPECT_EQ(unset.Press(), UpdateStatus::Press::kCheck);
    unset.Apply(*inbox.Take());
    // The same failure is shown to the user when a press asked for the check, while the start-up
    // check above kept quiet about it.
    EXPECT_EQ(unset.Status().Label(), "Error connecting to server.");
    EXPECT_EQ(unset.Status().State(), -1);
    EXPECT_EQ(unset.Status().ButtonLabel(), "Check For Updates");
}

TEST(UpdateServiceChecks, OnlyWebAddressesAreOpened) {
    // Refused are an empty address, schemes other than http and https, a scheme with no host
    // behind it, and an address with a space.
    const char* refused[] = {"", "file:///etc/passwd", "javascript:alert(1)", "http://", "https://a b"};
    for (const char* url : refused) {
        UpdateSettings settings;
        settings.downloadUrl = url;
        // No check is started here, so the service needs no delivery function.
        UpdateService service(settings, nullptr);
        EXPECT_EQ(service.DownloadUrl(), "") << url;
    }
    UpdateSettings plain;
    plain.downloadUrl = "http://h/x";
    EXPECT_EQ(UpdateService(plain, nullptr).DownloadUrl(), "http://h/x");
}
