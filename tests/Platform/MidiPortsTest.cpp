// The MIDI port backends: the in-memory recorder the engine's tests run on, and the ALSA sequencer
// client as other programs see it.
#include "Platform/MidiPortsAlsa.h"
#include "Platform/MidiPortsMemory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

namespace {

// The time source reads now by reference, so changing the variable between two sends is enough to
// move the recorded time from 1500 to 2750.
TEST(MidiPortsMemoryTest, SendsAreRecordedWithTimeAndDestination) {
    MidiPortsMemory ports;
    ports.AddOutput("Synth: Port 1");
    ports.AddOutput("Busy: Port 1");
    ports.RefuseOpen("Busy: Port 1");
    std::int64_t now = 1500;
    ports.SetTimeSource([&now] { return now; });

    // An unknown name and a port that refuses give the same -1, so a caller can't tell them apart
    // by the result.
    EXPECT_EQ(ports.OpenOutput("Missing"), -1);
    EXPECT_EQ(ports.OpenOutput("Busy: Port 1"), -1);
    int handle = ports.OpenOutput("Synth: Port 1");
    ASSERT_GE(handle, 0);
    // The status sits in the lowest byte and the data bytes follow upwards: 0x403C90 is status 90,
    // note 3C (60), velocity 40 (64).
    EXPECT_TRUE(ports.Send(handle, 0x403C90));
    now = 2750;
    EXPECT_TRUE(ports.Send(handle, 0xFC));
    ports.CloseOutput(handle);
    // A closed handle refuses the message and records nothing, so the list below holds two entries
    // although Send was called three times.
    EXPECT_FALSE(ports.Send(handle, 0x003C80));

    std::vector<MidiPortsMemory::SentMessage> sent = ports.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].time, 1500);
    EXPECT_EQ(sent[0].output, "Synth: Port 1");
    EXPECT_EQ(sent[0].message, 0x403C90u);
    EXPECT_EQ(sent[1].time, 2750);
    EXPECT_EQ(sent[1].message, 0xFCu);
}

TEST(MidiPortsMemoryTest, InjectedInputReachesTheOpenInputOnly) {
    MidiPortsMemory ports;
    ports.AddInput("Keys: Port 1");
    std::vector<std::uint32_t> received;
    // Inject reports whether an open input took the message: false before the opening and after
    // the closing. Only the message between the two reaches the callback.
    EXPECT_FALSE(ports.Inject(0x403C90));
    EXPECT_EQ(ports.OpenInput("Other", [&](std::uint32_t m) { received.push_back(m); }), -1);
    ASSERT_EQ(ports.OpenInput("Keys: Port 1", [&](std::uint32_t m) { received.push_back(m); }), 0);
    EXPECT_TRUE(ports.Inject(0x403C90));
    ports.CloseInput();
    EXPECT_FALSE(ports.Inject(0x003C80));
    EXPECT_EQ(received, (std::vector<std::uint32_t>{0x403C90}));
}

// Converts each message to a sequencer event and back. A readBack of 0 means that the message has
// no counterpart in this conversion.
TEST(MidiPortsAlsaTest, ShortMessagesSurviveTheSequencerEventForm) {
    struct Case {
        std::uint32_t message;
        std::uint32_t readBack;
    };
    // The rows cover the edges of each kind. A note on with velocity 0 (0x003C95) has to stay a
    // note on and not turn into a note off. Pitch bend is tried at its lowest (0x000000E0), middle
    // (0x4000E5) and highest (0x7F7FE0) value, where the two 7-bit halves give 0, 8192 and 16383.
    // Song position 0x0110F2 is 1 * 128 + 16 = 144.
    static const Case kCases[] = {
        {0x403C95, 0x403C95},
        {0x003C95, 0x003C95},
        {0x003C80, 0x003C80},
        {0x2A3CA1, 0x2A3CA1},
        {0x7F07B2, 0x7F07B2},
        {0x0005C3, 0x0005C3},
        {0x0040D4, 0x0040D4},
        {0x4000E5, 0x4000E5},
        {0x000000E0, 0x000000E0},
        {0x7F7FE0, 0x7F7FE0},
        {0xFA, 0xFA},
        {0xFB, 0xFB},
        {0xFC, 0xFC},
        {0xF8, 0xF8},
        {0x0110F2, 0x0110F2},
        {0xFE, 0},
        {0xF0, 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(MidiPortsAlsa::ConvertThroughEvent(c.message), c.readBack) << std::hex << c.message;
}

TEST(MidiPortsAlsaTest, OurClientAndPortsAreInTheSequencerList) {
    // The device has to be readable and writable by this user; its mere presence is not enough to
    // open a sequencer client.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        GTEST_SKIP() << "this machine has no ALSA sequencer device (/dev/snd/seq); the in-memory backend "
                        "carries the MIDI tests";
    std::unique_ptr<MidiPortsAlsa> ports = MidiPortsAlsa::Open();
    ASSERT_NE(ports, nullptr) << "/dev/snd/seq exists but the sequencer did not open";

    std::vector<MidiPortsAlsa::SequencerClient> clients = MidiPortsAlsa::ListSequencer();
    // The client is looked up by its id, since another running program could carry the same name.
    // The ports object has to stay alive meanwhile, as the entry belongs to its connection.
    auto ours = std::find_if(clients.begin(), clients.end(), [&](const MidiPortsAlsa::SequencerClient& c) {
        return c.client == ports->ClientId();
    });
    ASSERT_NE(ours, clients.end());
    EXPECT_EQ(ours->name, MidiPortsAlsa::kClientName);
    std::vector<std::string> portNames;
    for (const auto& port : ours->ports)
        portNames.push_back(port.second);
    EXPECT_NE(std::find(portNames.begin(), portNames.end(), MidiPortsAlsa::kOutputPortName), portNames.end());
    EXPECT_NE(std::find(portNames.begin(), portNames.end(), MidiPortsAlsa::kInputPortName), portNames.end());

    // Our own client is never offered as a device of its own.
    for (const std::string& name : ports->ListOutputs())
        EXPECT_NE(name, std::string(MidiPortsAlsa::kClientName) + ": " + MidiPortsAlsa::kInputPortName);
}

} // namespace
