// The JACK output against a live server: a private server on the dummy backend, started under a name
// of its own for these tests (never the machine's default one, and never started by the library). The
// engine finds it, plays through it on the pair it was given, and follows it when its period changes;
// the real program offers its ports and reopens on the new period when the server's notice arrives.
// Built only where the JACK client headers are (the build with the JACK output).
#ifdef VELLATONE_TEST_JACK
#include "App/Settings/AudioMenus.h"
#include "App/Shell/VARNEditor.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "CORVEX/UtilityKit/CxSettings.h"
#include "Duolith/Widgets/UIMenu.h"
#include "Duolith/Widgets/UIMenuItem.h"
#include "Duolith/Widgets/UIPopupField.h"
#include "Duolith/Widgets/UITextView.h"
#include "Platform/JackOutput.h"
#include "support/JackTestServer.h"
#include "support/ProgramHarness.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kPeriod = 256;
constexpr int kRate = 48000;

// Each test has its own server, the default one for the process while the test runs.
class JackLiveServer : public testing::Test {
protected:
    void SetUp() override {
        if (!JackOutput::IsBuilt())
            GTEST_SKIP() << "built without JACK";
        if (!JackTestServer::Installed())
            GTEST_SKIP() << JackTestServer::kJackd << " is not installed";
        mServer = std::make_unique<JackTestServer>(kRate, kPeriod);
        ASSERT_TRUE(mServer->Ready()) << "jackd did not answer";
        const char* saved = std::getenv("JACK_DEFAULT_SERVER");
        mHadDefault = saved != nullptr;
        mSavedDefault = saved != nullptr ? saved : "";
        ::setenv("JACK_DEFAULT_SERVER", mServer->Name().c_str(), 1);
        mProbe = mServer->OpenClient("vtcontrol");
        ASSERT_TRUE(mProbe != nullptr);
    }
    void TearDown() override {
        mProbe.reset();
        if (mServer != nullptr) {
            if (mHadDefault)
                ::setenv("JACK_DEFAULT_SERVER", mSavedDefault.c_str(), 1);
            else
                ::unsetenv("JACK_DEFAULT_SERVER");
        }
        mServer.reset();
    }

    std::vector<std::string> ConnectionsOf(const char* port) const { return mProbe->ConnectionsOf(port); }
    // The port's connections once they are as expected, or as they are after the time-out: another
    // client's change may reach this client's view of the graph only at a later cycle of the server, which
    // under load comes well after the call that made it has returned.
    std::vector<std::string> SettledConnectionsOf(const char* port,
                                                  const std::vector<std::string>& expected) {
        WaitFor([&] { return ConnectionsOf(port) == expected; }, 10);
        return ConnectionsOf(port);
    }

    std::unique_ptr<JackTestServer> mServer;
    std::unique_ptr<JackTestClient> mProbe;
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
    const std::vector<std::string> left{"system:playback_3"};
    const std::vector<std::string> right{"system:playback_4"};
    EXPECT_EQ(SettledConnectionsOf("Vellatone:out_L", left), left);
    EXPECT_EQ(SettledConnectionsOf("Vellatone:out_R", right), right);
    // Opening and starting report nothing: a notice here would make the window reopen without end.
    EXPECT_EQ(notices.Codes(), std::vector<int32>{});

    // Another client changes the period: the output says so, and reopened it runs on the new one, still
    // on the pair it was given.
    ASSERT_EQ(mProbe->SetPeriod(2 * kPeriod), 0);
    ASSERT_TRUE(WaitFor([&] { return !notices.Codes().empty(); }, 10));
    EXPECT_EQ(notices.Codes().front(), JackOutput::kNotifyPeriod);
    engine.ReopenJack(0, 0);
    EXPECT_EQ(engine.BlockFrames(), uint32(2 * kPeriod));
    EXPECT_EQ(engine.SampleRate(), kRate);
    EXPECT_EQ(SettledConnectionsOf("Vellatone:out_L", left), left);
    EXPECT_EQ(SettledConnectionsOf("Vellatone:out_R", right), right);
    const uint64 reopened = engine.OutputSampleCounter();
    EXPECT_TRUE(WaitFor([&] { return engine.OutputSampleCounter() >= reopened + 8 * kPeriod; }, 10));
    engine.SetOutputNotifyHandler(nullptr, nullptr);
    engine.CloseOutput();
    EXPECT_EQ(SettledConnectionsOf("system:playback_3", {}), std::vector<std::string>{});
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

    ASSERT_EQ(mProbe->SetPeriod(2 * kPeriod), 0);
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

#endif
