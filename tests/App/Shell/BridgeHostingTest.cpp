// The program's bridge hosting: a companion that connects puts the program into bridge mode, fills the
// instrument library with its "VST Output" instrument and moves the current song's tracks onto it.
#include "App/Shell/Playback/BridgeHosting.h"
#include "BaseClasses/Audio/BridgeCompanion.h"
#include "BaseClasses/Audio/BridgeConnection.h"
#include "BaseClasses/Audio/PluginBridge.h"
#include "BaseClasses/Audio/RTAudioEngine.h"
#include "BaseClasses/Audio/SongPlayer.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"
#include "BaseClasses/Libraries/LibraryGlobals.h"
#include "CORVEX/ApplicationKit/UserNotifier.h"

#include "BaseClasses/Tracks/TrackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

// Runs the bridge hosting against a companion within the same process and checks what a connection
// does to the library, the song and the engine. The fixture puts its own empty library in place of
// the global one and listens to it, and the listener's codes tell the test when the rebuild is
// finished. The test starts the hosting, connects and registers the companion, waits for that
// notice and only then looks at the tracks. Keys are then forwarded and read back as commands of
// the companion's blocks.
class BridgeHostingTest : public tracktest::TrackSongTest {
protected:
    // The process id in the prefix keeps test programs running at the same time from meeting each
    // other's bridge. The companion in the test has to build the same prefix to find this one.
    void SetUp() override {
        TrackSongTest::SetUp();
        gInstrumentDB = &library;
        library.AddListener(this, &BridgeHostingTest::LibraryChanged);
        SetBridgeHostingPrefix(("vthosting" + std::to_string(getpid()) + "_").c_str());
    }
    void TearDown() override {
        // Hosting stops before the listener and the library go, so no rebuild can work on them
        // while they are taken away. After a complete test this is a second stop, so stopping
        // twice has to be harmless.
        StopBridgeHosting();
        SetBridgeHostingPrefix("");
        library.RemoveListener(this);
        gInstrumentDB = savedLibrary;
        TrackSongTest::TearDown();
    }
    // The cookie is the fixture passed to AddListener. The lock lets the notice arrive on another
    // thread while the test is waiting.
    static void LibraryChanged(Database2*, void* cookie, int32 code) {
        auto* test = static_cast<BridgeHostingTest*>(cookie);
        std::lock_guard<std::mutex> guard(test->mutex);
        test->codes.push_back(code);
        test->changed.notify_all();
    }
    // Looks through the codes recorded so far, so a notice that came before the wait began still
    // counts. Returns false after 20 seconds without one.
    bool WaitForRebuild() {
        std::unique_lock<std::mutex> guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(20), [&] {
            // The rebuild's last step tells the listeners: the tracks have their instruments by then.
            return std::find(codes.begin(), codes.end(), BridgeConnection::kLibraryChanged) != codes.end();
        });
    }

    // Member initialisers run before SetUp, so this still catches the global library that SetUp
    // replaces and TearDown puts back.
    InstrumentDB* savedLibrary = gInstrumentDB;
    InstrumentDB library{nullptr};
    RecordingNotifier alerts;
    // Declared after the notifier it points to, and therefore destroyed before it.
    UserNotifier::Scoped alertsShown{&alerts};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int32> codes;
};

TEST_F(BridgeHostingTest, AConnectingCompanionSwitchesToBridgeModeAndTakesTheTracks) {
    BuildSong({"C", "F"});
    Track* track = AddTrack();
    Instrument piano;
    piano.name.SetTo("Acoustic Piano");
    track->SetInstrument(&piano, 1);
    ASSERT_EQ(track->midiPort, -1);
    RTAudioEngine engine;
    SongPlayer player(&song, false, false, false);
    engine.AddPlayer(&player, 1);

    ASSERT_EQ(StartBridgeHosting(nullptr), PluginBridge::kStatusRunning);
    EXPECT_EQ(gVSTBridgeMode.load(), 0) << "only the companion's start or its connection switches";
    BridgeHostingStartupFinished();
    BridgeCompanion companion(21, ("vthosting" + std::to_string(getpid()) + "_").c_str());
    ASSERT_TRUE(companion.Connect());
    // The bridge rests a second after each change of companions before it answers again.
    companion.SetTimeout(10000);
    int32 number = -1;
    ASSERT_TRUE(companion.Register("Host", &number));
    ASSERT_TRUE(WaitForRebuild());

    EXPECT_EQ(gVSTBridgeMode.load(), 1);
    EXPECT_TRUE(engine.IsBridged());
    ASSERT_EQ(library.CountRecords(), 1);
    // The name counts plug-ins from 1, while the port checked below counts companions from 0.
    EXPECT_STREQ(library.RecordAt(0)->name, "Plug-in #1 in Host");
    EXPECT_STREQ(track->GetInstrument().name.Text(), "Plug-in #1 in Host");
    EXPECT_EQ(track->midiPort, 0) << "the track plays to the companion numbered 0";
    const std::vector<RecordingNotifier::Alert> shown = alerts.Alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "VST bridge mode");

    // Space, with the mask's bit 0, goes to the host with the next block; Enter without bit 1 does not.
    EXPECT_FALSE(ForwardKeyToBridge(13, 1));
    EXPECT_TRUE(ForwardKeyToBridge(32, 1));
    VstTimeInfo time = {};
    time.sampleRate = 48000;
    time.tempo = 120;
    std::vector<VstMidiEvent> out;
    uint32 command = 0;
    ASSERT_TRUE(companion.Process(time, 512, {}, out, &command));
    // The low byte 0x20 is the forwarded key, 32 for Space.
    EXPECT_EQ(command, 0xFF20u);
    ASSERT_TRUE(companion.Process(time, 512, {}, out, &command));
    EXPECT_EQ(command, uint32(BridgeBlock::kProcess)) << "one key, one block";

    StopBridgeHosting();
    EXPECT_EQ(ThePluginBridge(), nullptr);
    EXPECT_FALSE(ForwardKeyToBridge(32, 1));
    // The player is declared after the engine and destroyed first, so it is taken out before the
    // engine could be left with a dangling pointer.
    engine.RemovePlayer(&player);
}

} // namespace
