#include "BaseClasses/Audio/PluginBridge.h"
#include "BaseClasses/Audio/BridgeCompanion.h"
#include "BridgeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

using namespace BridgeBlock;

namespace {

// The bridge's request handling on a block in plain memory, with reply ports that count.
class PluginBridgeServe : public ::testing::Test {
protected:
    // Puts -7 into the value field after the request is written, so an answer that leaves the
    // field alone can be told from one that gives a client number.
    PluginBridge::Outcome Register(uint64 key, uint64 token, const char* name = "Host") {
        BridgeRequests::WriteRegister(block.Data(), key, 77, token, name);
        Write<int32>(block.Data(), kValueOffset, -7);
        return bridge.Serve(block.Data());
    }
    // Without a token the client has to be found by its key.
    PluginBridge::Outcome Command(uint64 key, uint32 command, int32 value, uint64 token = 0) {
        BridgeRequests::WriteCommand(block.Data(), key, 77, token, command, value);
        return bridge.Serve(block.Data());
    }
    // Writes a request without events and then overwrites the count, so a test can send counts
    // that do not match the request.
    PluginBridge::Outcome ProcessBlock(uint64 key, int32 eventCount = 0) {
        VstTimeInfo time = {};
        BridgeRequests::WriteProcess(block.Data(), key, 77, 0, 512, time, nullptr, 0);
        Write<int32>(block.Data(), kEventCountOffset, eventCount);
        return bridge.Serve(block.Data());
    }
    int32 Value() { return Read<int32>(block.Data(), kValueOffset); }
    uint32 CommandField() { return Read<uint32>(block.Data(), kCommandOffset); }

    MemoryBlock block;
    CountingPorts ports;
    RecordingHost host;
    // Declared last because it takes the addresses of the host and the ports. It is also destroyed
    // first, while both still exist.
    PluginBridge bridge{&host, "", &ports};
};

// Clients 11 and 22 get numbers 0 and 1. After 11 has left, 33 gets 2 and not the freed 0, so a
// number never comes to mean another client.
TEST_F(PluginBridgeServe, NumbersFollowRegistrationOrderAndAreNeverReused) {
    EXPECT_TRUE(Register(11, 101).clientsChanged);
    EXPECT_EQ(Value(), 0);
    EXPECT_EQ(ports.Releases(101), 1);
    Register(22, 202);
    EXPECT_EQ(Value(), 1);

    // A known key with a new reply semaphore: only the semaphore changes, the answer carries no number.
    Register(11, 103);
    EXPECT_EQ(Value(), -7);
    EXPECT_EQ(ports.Releases(103), 1);
    EXPECT_EQ(ports.Releases(101), 1);
    ASSERT_EQ(bridge.CountClients(), 2);
    EXPECT_EQ(bridge.Clients()[0].number, 0);

    // Unregistering answers once, on the client's current semaphore; one client is left.
    EXPECT_TRUE(Command(11, kUnregister, 0).clientsChanged);
    EXPECT_EQ(ports.Releases(103), 2);
    Register(33, 303);
    EXPECT_EQ(Value(), 2);
    EXPECT_EQ(bridge.CountClients(), 2);
}

// A queued key code replaces the command field in the answer to a process request. 11 had number 0
// and leaves, so 22 with number 1 is the lowest and 33 gets the plain answer.
TEST_F(PluginBridgeServe, KeyCodesGoToTheLowestNumberedClientOnePerBlock) {
    Register(11, 101);
    Register(22, 202);
    Command(11, kUnregister, 0);
    Register(33, 303);
    bridge.QueueRequest(32);
    bridge.QueueRequest(13);

    ProcessBlock(33);
    EXPECT_EQ(CommandField(), uint32(kProcess));
    ProcessBlock(22);
    // The answer is 0xFF00 plus the key code: 32 gives 0xFF20, then 13 gives 0xFF0D. Once the
    // queue is empty the command stays kProcess.
    EXPECT_EQ(CommandField(), 0xFF20u);
    EXPECT_EQ(host.lastClient.load(), 1);
    ProcessBlock(22);
    EXPECT_EQ(CommandField(), 0xFF0Du);
    ProcessBlock(22);
    EXPECT_EQ(CommandField(), uint32(kProcess));

    // An unknown key is processed as client 0 and answered by nobody.
    EXPECT_EQ(ProcessBlock(99).answeredClient, -1);
    EXPECT_EQ(host.lastClient.load(), 0);
}

// With any other key the second registration would count as the same client with a new semaphore.
// Two clients with key 0 stay apart, and later requests find theirs by the token.
TEST_F(PluginBridgeServe, AKeyOfZeroIsKnownByItsReplySemaphore) {
    Register(0, 555);
    Register(0, 666);
    EXPECT_EQ(bridge.CountClients(), 2);
    EXPECT_EQ(Command(0, kNoOperation, 0, 666).answeredClient, 1);
    // One release for the registration and one for the command.
    EXPECT_EQ(ports.Releases(666), 2);
    Command(0, kUnregister, 0, 555);
    EXPECT_EQ(bridge.CountClients(), 1);
}

TEST_F(PluginBridgeServe, MalformedRequestsDoNoDamage) {
    Register(11, 101);
    // The host adds ten events of its own to every block, which tests the upper limit of the
    // answered count as well.
    host.appendEvents = 10;
    struct Case {
        int32 written;
        int32 incoming;
    };
    // Negative counts become 0 and 5000 becomes 1024. The answer is the accepted count plus ten,
    // held to kMaxEvents: -1 is answered with 10.
    for (const Case& c : {Case{-1, 0}, Case{5000, 1024}, Case{1020, 1020}, Case{int32(0x80000000), 0}}) {
        ProcessBlock(11, c.written);
        EXPECT_EQ(host.lastIncoming.load(), c.incoming) << c.written;
        EXPECT_EQ(host.lastCapacity.load(), kMaxEvents);
        const int32 answered = Read<int32>(block.Data(), kEventCountOffset);
        EXPECT_EQ(answered, std::min(c.incoming + 10, kMaxEvents)) << c.written;
    }

    // Names at offsets outside the block, or running into its end, are bounded by it.
    struct NameCase {
        uint32 offset;
        const char* expected;
    };
    // The last three bytes of the block hold a name with no terminator, so reading has to stop at
    // the block's end.
    std::memcpy(block.Data() + kSize - 3, "abc", 3);
    uint64 key = 40;
    for (const NameCase& c : {NameCase{kSize, ""}, NameCase{0xFFFFFFFFu, ""}, NameCase{kSize - 3, "abc"}}) {
        // A new key each time makes every registration add a client, which is then the last in the
        // list.
        ++key;
        BridgeRequests::WriteRegister(block.Data(), key, 77, key * 10, "x");
        Write<uint32>(block.Data(), kDataOffsetOffset, c.offset);
        bridge.Serve(block.Data());
        EXPECT_EQ(bridge.Clients().back().name, c.expected) << c.offset;
    }
    ++key;
    // 300 characters are cut to kMaxClientName.
    BridgeRequests::WriteRegister(block.Data(), key, 77, key * 10, std::string(300, 'n').c_str());
    bridge.Serve(block.Data());
    EXPECT_EQ(bridge.Clients().back().name, std::string(kMaxClientName, 'n'));

    // Unknown commands are answered and change nothing else.
    const int blocks = host.blocks.load();
    for (uint32 command : {0u, 8u, 0xFF20u, 0xFFFFFFFFu}) {
        BridgeRequests::WriteCommand(block.Data(), 11, 77, 0, command, 12345);
        // A copy of the whole block, taken after the request is written, shows that the answer to
        // an unknown command changes no byte, not even the value 12345.
        std::vector<uint8> before(block.Data(), block.Data() + kSize);
        EXPECT_EQ(bridge.Serve(block.Data()).answeredClient, 0) << command;
        EXPECT_EQ(std::memcmp(before.data(), block.Data(), kSize), 0) << command;
    }
    EXPECT_EQ(host.blocks.load(), blocks);
    EXPECT_EQ(host.fronts.load(), 0);
    EXPECT_EQ(host.chunkBuilds.load(), 0);

    // Implausible sample rates are not passed on; negative frames count as none.
    for (int32 rate : {0, -44100, 7999, 192001, 8000, 44100, 192000})
        Command(11, kSetSampleRate, rate);
    EXPECT_EQ(host.rates, (std::vector<int32>{8000, 44100, 192000}));
    BridgeRequests::WriteProcess(block.Data(), 11, 77, 0, -512, VstTimeInfo{}, nullptr, 0);
    bridge.Serve(block.Data());
    EXPECT_EQ(host.lastFrames.load(), 0);
}

// The bridge serves the composition in pieces from its own copy. A request at offset 0 fetches the
// composition from the host, and later offsets only read the copy.
TEST_F(PluginBridgeServe, ChunkPiecesUseTheBridgesOwnSize) {
    Register(11, 101);
    // No composition yet: the bridge asks ten times and answers an empty piece.
    Command(11, kGetChunk, 0);
    EXPECT_EQ(host.chunkBuilds.load(), PluginBridge::kChunkWaitSteps);
    EXPECT_EQ(Read<uint32>(block.Data(), kChunkTotalOffset), 0u);
    EXPECT_EQ(Read<uint32>(block.Data(), kDataLengthOffset), 0u);

    // Exactly two full pieces, so the end of the second coincides with the end of the data.
    host.composition.resize(2 * kMaxChunkPiece);
    for (size_t i = 0; i < host.composition.size(); ++i)
        host.composition[i] = uint8(i * 7 + 3);
    struct Case {
        int32 offset;
        uint32 length;
    };
    const int32 total = int32(host.composition.size());
    // An offset at the end, past it, negative or near the int32 limit is answered with an empty
    // piece and the true total. Offset plus piece length must therefore not be allowed to wrap
    // around.
    for (const Case& c : {Case{0, kMaxChunkPiece}, Case{int32(kMaxChunkPiece), kMaxChunkPiece},
                          Case{total, 0}, Case{total + 1, 0}, Case{-5, 0}, Case{0x7FFFFFFF, 0}}) {
        // The companion may overwrite the total the first piece reported: the bridge keeps its own.
        Write<uint32>(block.Data(), kChunkTotalOffset, 0xFFFFFFF0u);
        Command(11, kGetChunk, c.offset);
        EXPECT_EQ(Read<uint32>(block.Data(), kDataOffsetOffset), kChunkOffset);
        EXPECT_EQ(Read<uint32>(block.Data(), kChunkTotalOffset), uint32(total));
        ASSERT_EQ(Read<uint32>(block.Data(), kDataLengthOffset), c.length) << c.offset;
        if (c.length > 0) {
            EXPECT_EQ(std::memcmp(block.Data() + kChunkOffset, host.composition.data() + c.offset, c.length),
                      0);
        }
    }

    // A first piece when the composition has gone keeps the earlier contents.
    host.composition.clear();
    Command(11, kGetChunk, 0);
    EXPECT_EQ(Read<uint32>(block.Data(), kChunkTotalOffset), uint32(total));
}

TEST_F(PluginBridgeServe, TheLastClientLeavingQuitsUnlessOneComesBack) {
    Register(11, 101);
    // The last client leaving does not report a change, unlike a client that leaves others behind.
    // It starts the quit check instead.
    EXPECT_FALSE(Command(11, kUnregister, 0).clientsChanged);
    EXPECT_FALSE(bridge.ClientsRegistered());
    // The check runs on its own thread and is held by the host. Waiting for its first step makes
    // sure it has begun before it is let through.
    ASSERT_TRUE(host.WaitForQuitStep(1));
    host.AllowQuitSteps(PluginBridge::kQuitCheckSteps);
    ASSERT_TRUE(host.WaitForQuit());
    EXPECT_FALSE(bridge.AcceptingRegistrations());

    // Registrations are no longer accepted: no answer, no client.
    const auto outcome = Register(22, 202);
    EXPECT_EQ(outcome.answeredClient, -1);
    EXPECT_EQ(ports.Releases(202), 0);
    EXPECT_EQ(bridge.CountClients(), 0);
    EXPECT_EQ(Value(), -7);
}

TEST_F(PluginBridgeServe, ARegistrationDuringTheQuitCheckKeepsTheApplication) {
    Register(11, 101);
    Command(11, kUnregister, 0);
    // One step is let through and the second is waited for, so the registration below falls in the
    // middle of the check.
    host.AllowQuitSteps(1);
    ASSERT_TRUE(host.WaitForQuitStep(2)); // two seconds have passed
    Register(22, 202);
    EXPECT_EQ(bridge.CountClients(), 1);
    host.AllowQuitSteps(PluginBridge::kQuitCheckSteps);
    // The join has to come before the host's quit count is read. Without it, a check still running
    // could pass the test before it had decided.
    bridge.Stop(); // joins the check
    EXPECT_EQ(host.quits, 0);
    EXPECT_TRUE(bridge.AcceptingRegistrations());
}

// Each mask bit admits its own keys: 1 the space (32), 2 the codes 10 and 13, 4 the codes 28 and
// 31, 8 escape (27), 16 tab (9), 32 the codes 1 and 4. Even with all six bits set (63), the letter
// code 65 is not sent.
TEST(PluginBridgeTexts, KeysAndMessages) {
    struct Case {
        int32 mask;
        uint32 key;
        bool sent;
    };
    const Case cases[] = {{1, 32, true},   {2, 32, false}, {2, 13, true}, {2, 10, true}, {4, 28, true},
                          {4, 31, true},   {8, 27, true},  {16, 9, true}, {32, 1, true}, {32, 4, true},
                          {63, 65, false}, {0, 32, false}, {1, 13, false}};
    for (const Case& c : cases)
        EXPECT_EQ(PluginBridge::SendsKey(c.mask, c.key), c.sent) << c.mask << " " << c.key;
    EXPECT_EQ(
        PluginBridge::StartFailureText(-1),
        "Another Vellatone instance is already running.\nOnly the first instance is usable by the QV VST "
        "plug-in.");
    // The status is negative but the text shows it without the sign: -3 becomes "#3".
    EXPECT_EQ(PluginBridge::StartFailureText(-3),
              "Error #3 during setting up the VST bridge.\nPlease kill all "
              "hanging applications and restart Vellatone.");
    EXPECT_EQ(PluginBridge::StartFailureText(0), "");
    EXPECT_EQ(PluginBridge::QuitWarningText(2),
              "2 plug-ins are still registered and used through the VST bridge. Are you sure you want to "
              "close the application? It will break the connection to the VST host.");
    // The first 29 characters reach just past "registered", enough to check the singular wording.
    EXPECT_EQ(PluginBridge::QuitWarningText(1).substr(0, 29), "1 plug-in is still registered");
}

// The whole exchange across processes, as a companion in another process sees it. The companion runs in
// a freshly started copy of this program: a forked copy of a program with threads may find the memory
// allocator locked by a thread that does not exist in the child, and hang at its first allocation.
constexpr const char* kCompanionPrefix = "VT_BRIDGE_COMPANION_PREFIX";

// Both processes compute the same bytes, so the expected composition need not be passed to the
// child. The i >> 9 term changes every 512 bytes, so a piece copied to the wrong place is noticed.
std::vector<uint8> ExchangedComposition() {
    std::vector<uint8> composition(500000);
    for (size_t i = 0; i < composition.size(); ++i)
        composition[i] = uint8((i * 131) ^ (i >> 9));
    return composition;
}

// What the companion side has to know: the prefix that leads to the parent's bridge, and the bytes
// it should receive.
struct ForkedCheck {
    std::string prefix;
    std::vector<uint8> composition;
};

// Returns 0, or the number of the first step that failed, which then appears in the test's output.
// The steps depend on each other and on what the parent queued before the bridge's client
// connected.
int32 RunForkedCompanion(void* argument) {
    const auto& check = *static_cast<ForkedCheck*>(argument);
    BridgeCompanion first(1001, check.prefix.c_str());
    BridgeCompanion second(2002, check.prefix.c_str());
    if (!first.Connect() || !second.Connect())
        return 1;
    int32 number = -1;
    if (!first.Register("Host", &number) || number != 0)
        return 2;
    if (!second.Register("Host", &number) || number != 1)
        return 3;
    std::vector<uint8> chunk;
    std::vector<uint32> pieces;
    // 500000 bytes arrive as two full pieces and a rest: 2 * 229224 + 41552.
    if (!first.GetComposition(chunk, &pieces) || pieces != std::vector<uint32>{229224, 229224, 41552})
        return 4;
    if (chunk != check.composition)
        return 5;
    VstTimeInfo time = {};
    time.flags = 2;
    std::vector<VstMidiEvent> in = {MakeMidiEvent(5, 0x90, 64, 90)};
    std::vector<VstMidiEvent> out;
    uint32 command = 0;
    // The parent queued key 32, and the first companion has the lowest number, so it receives
    // 0xFF20. The four events are its own one followed by the three that the host appends.
    if (!first.Process(time, 512, in, out, &command) || command != 0xFF20u || out.size() != 4)
        return 6;
    if (uint8(out[0].midiData[1]) != 64 || uint8(out[1].midiData[1]) != 60 || uint8(out[3].midiData[1]) != 62)
        return 7;
    // The key was used up by the block before, so the command is plain. Three events show that the
    // output list is replaced and not added to.
    if (!second.Process(time, 512, {}, out, &command) || command != uint32(kProcess) || out.size() != 3)
        return 8;
    // A second server on the same prefix is turned away while the first is alive.
    PluginBridge another(nullptr, check.prefix.c_str());
    if (another.Start() != PluginBridge::kStatusBlockTaken)
        return 9;
    // The second companion leaves first, so its going still leaves a client behind. The parent
    // counts on this in its number of connection changes.
    if (!second.Unregister() || !first.Unregister())
        return 10;
    return 0;
}

// The child's entry point, chosen by the parent's test filter. In an ordinary run the variable is
// not set and the test skips itself.
TEST(PluginBridgeCompanion, RegistersFetchesAndProcesses) {
    const char* prefix = std::getenv(kCompanionPrefix);
    if (prefix == nullptr)
        GTEST_SKIP() << "run by ACompanionInAnotherProcessRegistersFetchesAndProcesses";
    ForkedCheck check{prefix, ExchangedComposition()};
    EXPECT_EQ(RunForkedCompanion(&check), 0);
}

TEST(PluginBridge, ACompanionInAnotherProcessRegistersFetchesAndProcesses) {
    const std::string prefix = UniqueBridgePrefix();
    RecordingHost host;
    // The host is prepared completely before Start, because requests can be served from then on.
    host.composition = ExchangedComposition();
    host.appendEvents = 3;
    // Allowed in advance, so the quit check that the last companion sets off is not left waiting
    // for this thread.
    host.AllowQuitSteps(PluginBridge::kQuitCheckSteps);
    PluginBridge bridge(&host, prefix.c_str());
    ASSERT_EQ(bridge.Start(), PluginBridge::kStatusRunning);
    bridge.QueueRequest(32);

    // Everything the child needs is made before the fork; it only starts the program.
    std::string program(4096, '\0');
    // readlink writes no terminator and returns the length, which resize applies. A failure (-1)
    // becomes an empty path, so execve fails and the child ends with 127.
    program.resize(size_t(std::max<ssize_t>(readlink("/proc/self/exe", program.data(), program.size()), 0)));
    std::string filter = "--gtest_filter=PluginBridgeCompanion.*";
    std::string variable = std::string(kCompanionPrefix) + "=" + prefix;
    char* arguments[] = {program.data(), filter.data(), nullptr};
    // The child's entire environment is this one variable.
    char* environment[] = {variable.data(), nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execve(arguments[0], arguments, environment);
        // Reached only when execve fails. _exit skips the exit handlers and stream buffers copied
        // from the parent.
        _exit(127);
    }
    int status = -1;
    // Waits for the child to end, so the counts below are final.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // A skipped test would also exit with 0; these counts show that the exchange really took
    // place.
    EXPECT_EQ(host.blocks.load(), 2);
    // Three pieces were fetched, but only the first made the host build the composition.
    EXPECT_EQ(host.chunkBuilds.load(), 1);
    // Two registrations and one unregistration that left a client.
    EXPECT_EQ(host.connections.load(), 3);
    EXPECT_EQ(bridge.CountClients(), 0);
    bridge.Stop();
}

// A child starts a bridge and is killed while holding the block, so none of its cleanup runs. The
// next bridge on the same prefix has to take over.
TEST(PluginBridge, AStaleBlockOfAKilledServerDoesNotStopTheNextStart) {
    const std::string prefix = UniqueBridgePrefix();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PluginBridge stale(nullptr, prefix.c_str());
        // The result goes through the pipe, so the parent continues only after Start has returned
        // in the child.
        const char status = stale.Start() == PluginBridge::kStatusRunning ? 'y' : 'n';
        if (write(ready[1], &status, 1) != 1)
            _exit(1);
        // Keeps the bridge and its block alive until the parent kills the process.
        for (;;)
            pause();
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking forever.
    close(ready[1]);
    char status = 0;
    ASSERT_EQ(read(ready[0], &status, 1), 1);
    close(ready[0]);
    EXPECT_EQ(status, 'y');
    // While it lives, the block is its own.
    EXPECT_EQ(PluginBridge(nullptr, prefix.c_str()).Start(), PluginBridge::kStatusBlockTaken);
    kill(child, SIGKILL);
    // Collects the child, so that it is certainly gone before the next bridge starts.
    waitpid(child, nullptr, 0);

    RecordingHost host;
    PluginBridge bridge(&host, prefix.c_str());
    ASSERT_EQ(bridge.Start(), PluginBridge::kStatusRunning);
    BridgeCompanion companion(5, prefix.c_str());
    ASSERT_TRUE(companion.Connect());
    int32 number = -1;
    EXPECT_TRUE(companion.Register("Host", &number));
    // The new bridge numbers from 0 again and takes nothing over from the old block.
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(companion.NoOperation());
}

} // namespace
