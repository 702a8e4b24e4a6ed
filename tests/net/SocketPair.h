#pragma once
// Two connected sockets without the network: a Socket for the code under test and a plain handle for
// the test, which writes the peer's bytes and reads what the code sent.

#include "net/Socket.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

struct SocketPair {
    SocketPair() {
        int handles[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handles), 0);
        socket = Socket::Adopt(handles[0]);
        peer = handles[1];
    }
    ~SocketPair() { ClosePeer(); }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    void Write(const std::string& bytes) {
        ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void ClosePeer() {
        if (peer >= 0)
            ::close(peer);
        peer = -1;
    }
    // What the code under test sent so far.
    std::string ReadAll() {
        std::string bytes;
        char buffer[4096];
        ssize_t count;
        while (peer >= 0 && (count = ::recv(peer, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0)
            bytes.append(buffer, size_t(count));
        return bytes;
    }
    // Hands the code's end over (to a client that adopts it).
    Socket Take() { return std::move(socket); }

    Socket socket{Socket::kStream};
    int peer = -1;
};
