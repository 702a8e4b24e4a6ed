/*
 * Exercises Socket at two levels. Framing and receive failures run over a SocketPair, where the
 * test writes or reads the raw bytes of the other end; connecting, binding and deadlines use real
 * loopback TCP, with a LoopbackServer thread or a listening Socket as the peer. Ports are picked
 * by the system and read back, so tests don't depend on a fixed one being free.
 */
#include "net/Socket.h"

#include "net/LoopbackServer.h"
#include "net/SocketPair.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Finds the size by trial, lengthening the text one character at a time until the flattened
// message matches. If no length below 200 fits, the test is marked failed but goes on with the
// last message tried.
CxMessage MessageOfSize(uint32 size) {
    CxMessage message(FourCC("TEST"));
    for (int length = 0; length < 200; ++length) {
        message.MakeEmpty();
        message.AddString("text", std::string(size_t(length), 'x').c_str());
        if (message.FlattenedSize() == size)
            return message;
    }
    ADD_FAILURE() << "no message of " << size << " bytes";
    return message;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

TEST(SocketFrames, MessageGoesOutWithBigEndianLengthPrefix) {
    SocketPair pair;
    const CxMessage message = MessageOfSize(120);
    // The result counts the prefix as well: 120 bytes of message plus 4. The prefix holds 120 as
    // 0x78 in its last byte, and the expected string needs an explicit length because it begins
    // with zero bytes.
    EXPECT_EQ(pair.socket.SendMessage(message, 0), 124);
    const std::string bytes = pair.ReadAll();
    ASSERT_EQ(bytes.size(), 124u);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x00\x00\x78", 4));
}

TEST(SocketFrames, MessageReadsBackAndPointerFieldsAreRefused) {
    SocketPair sender;
    CxMessage message(FourCC("DATA"));
    message.AddInt32("value", 42);
    ASSERT_GT(sender.socket.SendMessage(message, 0), 0);
    SocketPair receiver;
    // The frame is carried over by hand: ReadAll drains what the sender wrote, and the same bytes
    // become the receiver's input. Draining also means that the later frame travels alone.
    receiver.Write(sender.ReadAll());
    CxMessage received;
    EXPECT_GT(receiver.socket.ReceiveMessage(received), 0);
    EXPECT_EQ(received.what, FourCC("DATA"));
    EXPECT_EQ(received.GetInt32("value"), 42);

    // The pointer sits one message deeper, so the check has to reach nested messages. Sending it
    // succeeds; it is the receiving side that refuses, with 0, since an address from another
    // process would mean nothing.
    CxMessage withPointer(FourCC("PNTR"));
    CxMessage nested;
    nested.AddPointer("where", &received);
    withPointer.AddMessage("inner", nested);
    ASSERT_GT(sender.socket.SendMessage(withPointer, 0), 0);
    receiver.Write(sender.ReadAll());
    EXPECT_EQ(receiver.socket.ReceiveMessage(received), 0);
    EXPECT_EQ(received.what, FourCC("DATA")) << "a refused frame leaves the message alone";
}

TEST(SocketFrames, EmptyOversizedAndShortFramesDeliverNothing) {
    struct Case {
        std::string bytes;
    } cases[] = {
        {std::string("\x00\x00\x00\x00", 4)}, // announces nothing
        {std::string("\x7f\xff\xff\xff", 4)}, // far above the frame limit
        {std::string("\xff\xff\xff\xfe", 4)}, // negative
        {std::string("\x00\x00\x00\x10"
                     "abc",
                     7)},             // cut short
        {std::string("\x00\x00", 2)}, // no whole prefix
    };
    for (const Case& c : cases) {
        SocketPair pair;
        pair.Write(c.bytes);
        // Closing the peer turns missing bytes into an end of stream. In the fourth case the
        // prefix announces 16 bytes and 3 follow, so without the close the read would wait for the
        // rest.
        pair.ClosePeer();
        std::vector<uint8> block;
        EXPECT_EQ(pair.socket.ReceiveBlock(&block), 0);
        EXPECT_TRUE(block.empty());
    }
}

TEST(SocketReceive, IncompleteDataAndSilenceFail) {
    SocketPair closed;
    closed.Write("abcd");
    closed.ClosePeer();
    char buffer[10];
    // Receive wants the full count: 4 of 10 bytes followed by the end is an error, not a short
    // read.
    EXPECT_EQ(closed.socket.Receive(buffer, 10, 0), -1);

    SocketPair silent;
    silent.socket.SetTimeout(50);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(silent.socket.Receive(buffer, 1, 0), -1);
    EXPECT_LT(SecondsSince(start), 5.0);
}

TEST(SocketReceive, TrickleEndsAtTheDeadline) {
    LoopbackScript script;
    // The bytes come 20 ms apart, so filling the buffer of 100 would take about 2 seconds. No
    // single gap reaches the time-out, which leaves the deadline to end the call.
    for (int i = 0; i < 200; ++i)
        script.Send("x").Delay(20);
    LoopbackServer server({script});
    Socket socket;
    ASSERT_EQ(socket.Connect("127.0.0.1", server.Port()), 0);
    socket.SetTimeout(1000);
    socket.SetDeadline(MonotonicTime() + 150 * 1000);
    char buffer[100];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.Receive(buffer, int32(sizeof(buffer)), 0), -1);
    EXPECT_LT(SecondsSince(start), 2.0) << "each byte came within the time-out, but the deadline holds";
}

TEST(SocketConnect, FailedConnectClosesAndTheNextOpensAFreshHandle) {
    int port = 0;
    {
        // Borrows a port from the system and gives it back at the end of the block, so that
        // nothing is listening there when the connect is tried.
        LoopbackServer unused({});
        port = unused.Port();
    }
    Socket socket;
    EXPECT_EQ(socket.Connect("127.0.0.1", port), -1);
    EXPECT_EQ(socket.State(), 0u);
    EXPECT_EQ(socket.Handle(), -1);

    // The same object is used again on purpose: after a failure has left it without a handle,
    // Connect must open one itself.
    LoopbackServer server({LoopbackScript().Send("hi").Close()});
    ASSERT_EQ(socket.Connect("127.0.0.1", server.Port()), 0);
    EXPECT_EQ(socket.State(), Socket::kOpen | Socket::kConnected);
    EXPECT_EQ(socket.PeerAddress().Port(), server.Port());
    char text[16] = {};
    socket.PeerAddress().GetText(text, nullptr);
    EXPECT_STREQ(text, "127.0.0.1");
    char buffer[2];
    EXPECT_EQ(socket.Receive(buffer, 2, 0), 2);
    EXPECT_EQ(std::string(buffer, 2), "hi");
}

TEST(SocketBind, ConnectingKeepsTheBoundHandleAndBindingAgainStartsAFreshOne) {
    LoopbackServer server({LoopbackScript().Hold(1000)});
    Socket socket;
    // Port 0 lets the system choose, and LocalAddress then gives the real number. Connect must not
    // swap the handle, or that port would be lost.
    ASSERT_EQ(socket.Bind(SocketAddress("127.0.0.1", 0)), 0);
    const uint16 bound = socket.LocalAddress().Port();
    EXPECT_NE(bound, 0);
    ASSERT_EQ(socket.Connect("127.0.0.1", server.Port()), 0);
    EXPECT_EQ(socket.State(), Socket::kOpen | Socket::kBound | Socket::kConnected);
    EXPECT_EQ(socket.LocalAddress().Port(), bound) << "the connection goes out from the bound port";

    // A connected socket bound again lets its connection go: a new handle is bound.
    ASSERT_EQ(socket.Bind(0), 0);
    EXPECT_EQ(socket.State(), Socket::kOpen | Socket::kBound);
    EXPECT_NE(socket.LocalAddress().Port(), 0);
    EXPECT_TRUE(server.WaitDone(3000)) << "the server saw its connection end";
}

TEST(SocketConnect, UnresolvableAddressFails) {
    Socket socket;
    // The name can't resolve, as it has spaces and ends in the reserved "invalid" domain. The
    // handle a new Socket starts with must be gone afterwards.
    EXPECT_EQ(socket.Connect(SocketAddress("no such host.invalid", 80)), -1);
    EXPECT_EQ(socket.Handle(), -1);
}

TEST(SocketAccept, WaitThatExpiresKeepsListeningAndAConnectionIsAccepted) {
    Socket listener;
    ASSERT_EQ(listener.Bind(SocketAddress("127.0.0.1", 0)), 0);
    ASSERT_EQ(listener.Listen(5), 0);
    EXPECT_EQ(listener.Accept(20), nullptr);
    EXPECT_TRUE(listener.IsListening());

    Socket client;
    // Connect returns before Accept is called because the system completes the connection in the
    // listen queue; one thread can therefore do both sides.
    ASSERT_EQ(client.Connect(listener.LocalAddress()), 0);
    std::unique_ptr<Socket> accepted = listener.Accept(2000);
    ASSERT_NE(accepted, nullptr);
    EXPECT_EQ(accepted->State(), Socket::kOpen | Socket::kConnected);
    EXPECT_EQ(accepted->PeerAddress().Port(), client.LocalAddress().Port());
    EXPECT_EQ(client.Send("ping", 4, 0), 4);
    char buffer[4];
    EXPECT_EQ(accepted->Receive(buffer, 4, 0), 4);
}

TEST(SocketOwnership, MovingHandsTheHandleOver) {
    Socket first;
    const int handle = first.Handle();
    ASSERT_GE(handle, 0);
    Socket second(std::move(first));
    EXPECT_EQ(second.Handle(), handle);
    // Reading the moved-from socket is intended: it must be left with no handle and no state, so
    // that the handle has a single owner.
    EXPECT_EQ(first.Handle(), -1);
    EXPECT_EQ(first.State(), 0u);
}
