#pragma once
// Network readers in the fuzz targets read the input from one end of a socket pair: the other end holds
// the bytes and is shut for writing, so the reader sees them and then the end of the connection, while
// whatever the reader sends back is absorbed. Inputs are capped below the pair's buffer size.

#include "net/Socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

class SocketFeed {
public:
    static constexpr size_t kMaxInput = 32 * 1024;

    SocketFeed(const uint8_t* data, size_t size) {
        int handles[2] = {-1, -1};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handles) != 0)
            return;
        mPeer = handles[1];
        mSocket = Socket::Adopt(handles[0]);
        mSocket.SetTimeout(1000);
        size_t written = 0;
        while (written < size) {
            const ssize_t count = ::write(mPeer, data + written, size - written);
            if (count <= 0)
                break;
            written += size_t(count);
        }
        ::shutdown(mPeer, SHUT_WR);
    }
    ~SocketFeed() {
        if (mPeer >= 0)
            ::close(mPeer);
    }
    SocketFeed(const SocketFeed&) = delete;
    SocketFeed& operator=(const SocketFeed&) = delete;

    bool IsReady() const { return mPeer >= 0; }
    Socket Take() { return std::move(mSocket); }
    Socket& Reader() { return mSocket; }

private:
    Socket mSocket{Socket::kStream};
    int mPeer = -1;
};
