/*
 * Checks how a list of connected clients becomes a group of "VST Output" instruments, and how
 * tracks are pointed at them. Each Apply call hands over the full client list; the connection
 * rebuilds the library and then has the host retarget its tracks through a picker. The fake host
 * counts mode switches and rebuilds, and the global bridge mode is reset before each test because
 * Apply both reads and sets it.
 */
#include "BaseClasses/Audio/BridgeConnection.h"
#include "BaseClasses/Core/BridgeMode.h"
#include "BaseClasses/Libraries/Instrument.h"
#include "BaseClasses/Libraries/InstrumentDB.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tracks and previews are just the names of their instruments here.
class FakeConnectionHost : public BridgeConnectionHost {
public:
    bool WaitForStartup() override { return started; }
    void EnterBridgeMode() override { ++modeSwitches; }
    InstrumentDB* InstrumentLibrary() override { return &library; }
    // A null pick means that the target keeps its instrument. Targets are held as copied names,
    // not pointers, so they outlast a rebuild of the library.
    void RetargetInstruments(const Picker& pick) override {
        for (std::string& target : targets) {
            bool fellBack = false;
            if (Instrument* instrument = pick(target.c_str(), &fellBack))
                target = instrument->name.Text();
        }
    }
    void LibraryRebuilt() override { ++rebuilds; }

    bool started = true;
    int modeSwitches = 0;
    int rebuilds = 0;
    InstrumentDB library{nullptr};
    std::vector<std::string> targets;
};

class BridgeConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { gVSTBridgeMode = 0; }
    void TearDown() override { gVSTBridgeMode = saved; }
    // Returns the names in record order, and checks on the way that each record is write-protected
    // and lies in the "VST Output" group.
    std::vector<std::string> LibraryNames() {
        std::vector<std::string> names;
        for (int32 i = 0; i < host.library.CountRecords(); ++i) {
            Record2* record = host.library.RecordAt(i);
            EXPECT_EQ(host.library.RecordPath(record), CxString("VST Output"));
            EXPECT_EQ(record->write_protected, 1);
            names.push_back(record->name);
        }
        return names;
    }

    // Read while the fixture is constructed, before SetUp clears the mode, so TearDown can put
    // back the value found.
    uint8 saved = gVSTBridgeMode.load();
    FakeConnectionHost host;
    BridgeConnection connection{&host};
};

TEST_F(BridgeConnectionTest, OneInstrumentPerClientAndTracksFollowThem) {
    host.targets = {"Acoustic Piano", "Plug-in #2 in Host"};
    connection.Apply({{0, "Host"}, {1, "Host"}});
    EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Plug-in #1 in Host", "Plug-in #2 in Host"}));
    // The piano is not in the library and falls back to the first client's instrument, while the
    // second target is matched by name and stays.
    EXPECT_EQ(host.targets, (std::vector<std::string>{"Plug-in #1 in Host", "Plug-in #2 in Host"}));
    Instrument* second = host.library.FindInstrument("VST Output", "Plug-in #2 in Host");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->kind, Instrument::kMidi);
    // The source index is the client number, from 0; the name and the file position count from 1.
    EXPECT_EQ(second->source_index, 1);
    EXPECT_EQ(second->record->file_position, 2);

    // A third client keeps the tracks where they are; when the second leaves, its track takes the first.
    connection.Apply({{0, "Host"}, {1, "Host"}, {2, "Other"}});
    EXPECT_EQ(host.targets[1], "Plug-in #2 in Host");
    connection.Apply({{0, "Host"}, {2, "Other"}});
    // Client 2 remains "#3" after client 1 has left: names follow the client's number, not its
    // place in the list.
    EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Plug-in #1 in Host", "Plug-in #3 in Other"}));
    EXPECT_EQ(host.targets[1], "Plug-in #1 in Host");

    // Only the first connection of a run switches the application.
    EXPECT_EQ(host.modeSwitches, 1);
    EXPECT_EQ(host.rebuilds, 3);
    EXPECT_EQ(gVSTBridgeMode.load(), 1);
}

TEST_F(BridgeConnectionTest, StartedInBridgeModeOrNotReady) {
    host.started = false;
    connection.Apply({{0, "Host"}});
    // Before start-up has finished, Apply changes neither the library nor the mode.
    EXPECT_EQ(host.library.CountRecords(), 0);
    EXPECT_EQ(gVSTBridgeMode.load(), 0);

    host.started = true;
    gVSTBridgeMode = 1;
    connection.Apply({{0, "Host"}});
    // The mode was already on, so nothing is switched, yet the instruments are still built.
    EXPECT_EQ(host.modeSwitches, 0);
    EXPECT_EQ(LibraryNames(), (std::vector<std::string>{"Plug-in #1 in Host"}));
}

TEST_F(BridgeConnectionTest, WithoutClientsTargetsKeepTheirInstruments) {
    host.targets = {"Acoustic Piano"};
    connection.Apply({});
    EXPECT_EQ(host.targets[0], "Acoustic Piano");
    bool fellBack = true;
    EXPECT_EQ(BridgeConnection::PickVSTOutput(&host.library, "x", &fellBack), nullptr);
    // An empty library offers nothing to fall back on, so the flag is set to false rather than
    // left at true.
    EXPECT_FALSE(fellBack);
}

} // namespace
