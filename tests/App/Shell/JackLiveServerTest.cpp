// The JACK output against a live server: a private server on the dummy backend, started under a name
// of its own for these tests (never the machine's default one, and never started by the library). The
// engine finds it, plays through it on the pair it was given, and follows it when its period changes;
// the real program offers its ports and reopens on the new period when the server's notice arrives.
#include "App/Settings/AudioMenus.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Platform/JackOutput.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>

namespace {

constexpr const char* kJackd = "/usr/bin/jackd";
constexpr int kPeriod = 256;
constexpr int kRate = 48000;

// Polls condition every few milliseconds until it holds or seconds have passed.
template <typename Condition>
bool WaitFor(Condition condition, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void Silent(const char*) {}

// jackd as a child process: four dummy playback ports, 48000 Hz, 256-frame periods. Ready once a
// client opened on it without asking for a server to be started; killed and reaped on destruction.
class JackServer {
public:
    JackServer() : mName("vtlive" + std::to_string(getpid()) + "_" + std::to_string(sCount++)) {
        jack_set_error_function(&Silent);
        jack_set_info_function(&Silent);
        mPid = fork();
        if (mPid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
            const std::string rate = std::to_string(kRate);
            const std::string period = std::to_string(kPeriod);
            ::execl(kJackd, "jackd", "--no-realtime", "-n", mName.c_str(), "-d", "dummy", "-r", rate.c_str(),
                    "-p", period.c_str(), "-P", "4", "-C", "0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        mReady = mPid > 0 && WaitFor(
                                 [&] {
                                     if (jack_client_t* client = OpenClient("vtprobe")) {
                                         jack_client_close(client);
                                         return true;
                                     }
                                     return Exited();
                                 },
                                 20) &&
                 !Exited();
    }
    ~JackServer() { Stop(); }
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    bool Ready() const { return mReady; }
    const std::string& Name() const { return mName; }
    jack_client_t* OpenClient(const char* client) const {
        jack_status_t status{};
        return jack_client_open(client, jack_options_t(JackNoStartServer | JackServerName), &status,
                                mName.c_str());
    }
    // Ends the server: SIGTERM, SIGKILL if it lingers, reaped either way.
    void Stop() {
        if (mPid <= 0)
            return;
        ::kill(mPid, SIGTERM);
        if (!WaitFor([&] { return Exited(); }, 10)) {
            ::kill(mPid, SIGKILL);
            ::waitpid(mPid, nullptr, 0);
        }
        mPid = -1;
    }

private:
    bool Exited() {
        if (mPid <= 0)
            return true;
        if (::waitpid(mPid, nullptr, WNOHANG) == mPid) {
            mPid = -1;
            return true;
        }
        return false;
    }

    static inline int sCount = 0;
    std::string mName;
    pid_t mPid = -1;
    bool mReady = false;
};

// Each test has its own server, the default one for the process while the test runs.
class JackLiveServer : public testing::Test {
protected:
    void SetUp() override {
        if (!JackOutput::IsBuilt())
            GTEST_SKIP() << "built without JACK";
        if (::access(kJackd, X_OK) != 0)
            GTEST_SKIP() << kJackd << " is not installed";
        mServer = std::make_unique<JackServer>();
        ASSERT_TRUE(mServer->Ready()) << "jackd did not answer";
        const char* saved = std::getenv("JACK_DEFAULT_SERVER");
        mHadDefault = saved != nullptr;
        mSavedDefault = saved != nullptr ? saved : "";
        ::setenv("JACK_DEFAULT_SERVER", mServer->Name().c_str(), 1);
        mProbe = mServer->OpenClient("vtcontrol");
        ASSERT_NE(mProbe, nullptr);
    }
    void TearDown() override {
        if (mProbe != nullptr)
            jack_client_close(mProbe);
        if (mServer != nullptr) {
            if (mHadDefault)
                ::setenv("JACK_DEFAULT_SERVER", mSavedDefault.c_str(), 1);
            else
                ::unsetenv("JACK_DEFAULT_SERVER");
        }
        mServer.reset();
    }

    // The ports the program's output port is connected to, as the server sees them.
    std::vector<std::string> ConnectionsOf(const char* port) const {
        std::vector<std::string> names;
        jack_port_t* found = jack_port_by_name(mProbe, port);
        if (found == nullptr)
            return names;
        if (const char** connected = jack_port_get_all_connections(mProbe, found)) {
            for (int i = 0; connected[i] != nullptr; ++i)
                names.emplace_back(connected[i]);
            jack_free(connected);
        }
        return names;
    }

    std::unique_ptr<JackServer> mServer;
    jack_client_t* mProbe = nullptr;
    bool mHadDefault = false;
    std::string mSavedDefault;
};

const std::vector<std::string> kPorts = {"system:playback_1", "system:playback_2", "system:playback_3",
                                         "system:playback_4"};

struct Notices {
    std::mutex lock;
    std::vector<int32> codes;
    static void Record(void* context, int32 code) {
        auto* notices = static_cast<Notices*>(context);
        std::lock_guard<std::mutex> guard(notices->lock);
        notices->codes.push_back(code);
    }
    std::vector<int32> Codes() {
        std::lock_guard<std::mutex> guard(lock);
        return codes;
    }
};

TEST_F(JackLiveServer, TheEnginePlaysOnTheServersFormatAndFollowsItsPeriodOnThePairChosen) {
    RTAudioEngine engine;
    Notices notices;
    engine.SetOutputNotifyHandler(&Notices::Record, &notices);
    engine.InitJack();
    ASSERT_TRUE(engine.IsJackAvailable());
    EXPECT_STREQ(engine.HostApiName(0), "JACK");
    ASSERT_EQ(engine.CountDevices(0), 1);
    EXPECT_EQ(std::string(engine.DeviceName(0, 0)), mServer->Name());

    // The requested format is ignored: the server's own rate and period are taken.
    ASSERT_EQ(engine.SetDevice("JACK", "", 44100, 10, 1, true), 0);
    EXPECT_FALSE(engine.IsNotJack());
    EXPECT_EQ(engine.SampleRate(), kRate);
    EXPECT_EQ(engine.BlockFrames(), uint32(kPeriod));
    EXPECT_EQ(engine.PlaybackPorts(), kPorts);
    EXPECT_EQ(PortPairLabels(engine.PlaybackPorts()),
              (std::vector<std::string>{"playback_1/playback_2", "playback_3/playback_4"}));
    // The process callback pulls block after block.
    const uint64 before = engine.OutputSampleCounter();
    EXPECT_TRUE(WaitFor([&] { return engine.OutputSampleCounter() >= before + 8 * kPeriod; }, 10));
    // Pair 1 plays on the second pair of physical ports.
    EXPECT_EQ(ConnectionsOf("Vellatone:out_L"), std::vector<std::string>{"system:playback_3"});
    EXPECT_EQ(ConnectionsOf("Vellatone:out_R"), std::vector<std::string>{"system:playback_4"});
    // Opening and starting report nothing: a notice here would make the window reopen without end.
    EXPECT_EQ(notices.Codes(), std::vector<int32>{});

    // Another client changes the period: the output says so, and reopened it runs on the new one, still
    // on the pair it was given.
    ASSERT_EQ(jack_set_buffer_size(mProbe, 2 * kPeriod), 0);
    ASSERT_TRUE(WaitFor([&] { return !notices.Codes().empty(); }, 10));
    EXPECT_EQ(notices.Codes().front(), JackOutput::kNotifyPeriod);
    engine.ReopenJack(0, 0);
    EXPECT_EQ(engine.BlockFrames(), uint32(2 * kPeriod));
    EXPECT_EQ(engine.SampleRate(), kRate);
    EXPECT_EQ(ConnectionsOf("Vellatone:out_L"), std::vector<std::string>{"system:playback_3"});
    EXPECT_EQ(ConnectionsOf("Vellatone:out_R"), std::vector<std::string>{"system:playback_4"});
    const uint64 reopened = engine.OutputSampleCounter();
    EXPECT_TRUE(WaitFor([&] { return engine.OutputSampleCounter() >= reopened + 8 * kPeriod; }, 10));
    engine.SetOutputNotifyHandler(nullptr, nullptr);
    engine.CloseOutput();
    EXPECT_TRUE(ConnectionsOf("system:playback_3").empty());
}

// The real program, its settings naming JACK: it finds the server at start, plays through it, offers
// the server's port pairs, and when the server's period changes the notice reaches the window, which
// reopens the output on the new period and shows it.
TEST_F(JackLiveServer, TheProgramOffersTheServersPortsAndReopensWhenItsPeriodChanges) {
    ProgramHarness program([](CxSettings& store) {
        ProgramHarness::WithoutPanelAnimation(store);
        store.SetString("hostapi", "JACK");
        store.SetInt32("samplerate", 0);
        store.SetInt32("millisecs", 0);
    });
    UIWindow* window = program.Start();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(program.WaitStarted());
    RTAudioEngine* engine = RTAudioEngine::Get();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !engine->IsNotJack(); }, 20)) << "the program did not open JACK";
    EXPECT_EQ(engine->BlockFrames(), uint32(kPeriod));
    const uint64 before = engine->OutputSampleCounter();
    EXPECT_TRUE(WaitFor([&] { return engine->OutputSampleCounter() >= before + 8 * kPeriod; }, 10));

    auto pageTexts = [&](std::vector<std::string>* ports, std::string* actual, std::string* api) {
        if (!window->LockViews())
            return false;
        const bool shown = program.ShowSettingsPage("Audio");
        auto* channels = dynamic_cast<UIPopupField*>(window->FindView("SAudioChn"));
        auto* size = dynamic_cast<UITextView*>(window->FindView("SActualSize"));
        auto* apis = dynamic_cast<UIPopupField*>(window->FindView("SHostAPI"));
        const bool found = shown && channels != nullptr && size != nullptr && apis != nullptr;
        if (found) {
            ports->clear();
            for (int32 i = 0; i < channels->Menu()->CountItems(); ++i)
                ports->emplace_back(channels->Menu()->ItemAt(i)->Label());
            *actual = size->Text();
            *api = apis->Menu()->CountItems() > 1 ? apis->Menu()->ItemAt(1)->Label() : "";
        }
        window->UnlockViews();
        return found;
    };
    std::vector<std::string> ports;
    std::string actual;
    std::string api;
    ASSERT_TRUE(pageTexts(&ports, &actual, &api));
    EXPECT_EQ(api, "JACK");
    EXPECT_EQ(ports, (std::vector<std::string>{"playback_1/playback_2", "playback_3/playback_4"}));
    EXPECT_EQ(actual, std::string(ActualBufferSizeText(kPeriod, kRate).Text()));

    ASSERT_EQ(jack_set_buffer_size(mProbe, 2 * kPeriod), 0);
    ASSERT_TRUE(WaitFor([&] { return engine->BlockFrames() == uint32(2 * kPeriod); }, 20))
        << "the window did not reopen on the server's new period";
    ASSERT_TRUE(UIDriver::WaitIdle(window));
    EXPECT_FALSE(engine->IsNotJack());
    const uint64 reopened = engine->OutputSampleCounter();
    EXPECT_TRUE(WaitFor([&] { return engine->OutputSampleCounter() >= reopened + 8 * kPeriod; }, 10));
    ASSERT_TRUE(pageTexts(&ports, &actual, &api));
    EXPECT_EQ(actual, std::string(ActualBufferSizeText(2 * kPeriod, kRate).Text()));
    EXPECT_TRUE(program.Quit());
}

} // namespace
