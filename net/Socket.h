#pragma once
// One IPv4 socket handle with the addresses it is bound and connected to, a few state bits and a receive
// time-out. Calls block, but every wait is limited: receives and accepts by the time-out, connects by the
// connect time-out, and all of them by an optional deadline on the program's clock, so that a silent or
// trickling peer cannot hold a thread longer than its caller allows. Failures are results (0, -1 or
// null); a failed bind, connect, listen or accept also closes the handle.
//
// A socket owns its handle: it can be moved but not copied, so no handle is ever closed twice.
//
// Beside raw bytes the socket carries framed messages: a four-byte big-endian length and a flattened
// CxMessage.

#include "net/SocketAddress.h"

#include "CORVEX/UtilityKit/CxTypes.h"

#include <memory>
#include <vector>

class CxMessage;

class Socket {
public:
    static constexpr int32 kStream = 1;
    static constexpr int32 kDatagram = 2;

    // State bits.
    static constexpr uint32 kOpen = 1;
    static constexpr uint32 kBound = 2;
    static constexpr uint32 kConnected = 4;
    static constexpr uint32 kListening = 8;

    // The largest frame payload ReceiveBlock accepts; a peer cannot make the receiver allocate more.
    static constexpr int32 kMaxFrame = 16 * 1024 * 1024;
    static constexpr int32 kDefaultConnectTimeout = 5000;

    explicit Socket(int32 type = kStream);
    virtual ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A connected stream socket over a handle made elsewhere (a socket pair): readers can then be driven
    // from bytes in memory.
    static Socket Adopt(int handle);

    virtual void Close();
    virtual int32 Open();
    virtual int32 Bind(int32 port);
    virtual int32 Bind(const SocketAddress& address);
    virtual int32 Connect(const char* host, int32 port);
    virtual int32 Connect(const SocketAddress& address);
    virtual int32 Listen(int32 backlog);
    // A new connected socket owned by the caller, or null when none came within the time-out (the
    // listening socket stays open) or accept failed (it is closed).
    virtual std::unique_ptr<Socket> Accept(int32 timeout);

    // Bytes sent (everything, on a stream) or 0.
    virtual int32 SendMessage(const CxMessage& message, int32 flags);
    virtual int32 Send(const void* data, int32 length, int32 flags);
    virtual int32 SendTo(const void* data, int32 length, const SocketAddress& to, int32 flags);
    // Payload bytes, or 0 when a receive failed, the frame was refused, the image was damaged or it
    // carried pointer fields (which mean nothing outside the sender); the message is then left alone.
    virtual int32 ReceiveMessage(CxMessage& message);
    // Payload bytes received into *data, or 0 (nothing delivered) for a failed receive, a payload of 0
    // bytes or one above kMaxFrame.
    virtual int32 ReceiveBlock(std::vector<uint8>* data);
    // Exactly length bytes, or -1 when they did not all arrive (time-out, peer closed, error).
    virtual int32 Receive(void* buffer, int32 length, int32 flags);
    // What one receive delivers: 1 to length bytes, 0 when the peer closed, -1 on a time-out or an error.
    virtual int32 ReceiveSome(void* buffer, int32 length);
    virtual int32 ReceiveFrom(void* buffer, int32 length, SocketAddress* from, int32 flags);
    // True when the handle is readable within the time-out (0 or less: no limit but the deadline).
    virtual bool WaitForData(int32 timeout);

    bool IsBound() const { return (mState & kBound) != 0; }
    bool IsListening() const { return (mState & kListening) != 0; }
    bool IsConnected() const { return (mState & kConnected) != 0; }
    bool IsOpen() const { return (mState & kOpen) != 0; }
    uint32 State() const { return mState; }
    int Handle() const { return mHandle; }
    int32 LastError() const { return mLastError; }

    // Milliseconds; -1 switches the receive time-out off.
    void SetTimeout(int32 milliseconds) { mTimeout = milliseconds; }
    int32 Timeout() const { return mTimeout; }
    void SetConnectTimeout(int32 milliseconds) { mConnectTimeout = milliseconds; }
    // A monotonic time (the program clock's MonotonicTime scale) after which every wait fails; 0: none.
    void SetDeadline(int64 monotonicTime) { mDeadline = monotonicTime; }
    int64 Deadline() const { return mDeadline; }

    const SocketAddress& LocalAddress() const { return mLocal; }
    const SocketAddress& PeerAddress() const { return mPeer; }

private:
    // 1 when the handle is ready for the events, 0 when the time ran out, -1 on an error.
    int WaitFor(short events, int32 timeout);
    int32 CreateHandle();

    SocketAddress mLocal;
    SocketAddress mPeer;
    int32 mLastError = 0;
    int mHandle = -1;
    uint32 mState = 0;
    int32 mTimeout = -1;
    int32 mType = kStream;
    int32 mConnectTimeout = kDefaultConnectTimeout;
    int64 mDeadline = 0;
};
