/*
 * Opens, connects and listens on one IPv4 handle and moves bytes or framed messages through it.
 * Bind and Connect open a handle when they need one, and Accept wraps a new handle in its own
 * object and hands down its time-outs. Connects and accepts wait in WaitFor, and so do receives
 * once a time-out or deadline is set. A message is flattened behind a length prefix; the receiving
 * side reads and checks that prefix before it reads the payload and unpacks it.
 */
#include "net/Socket.h"

#include "CORVEX/UtilityKit/CxClock.h"
#include "CORVEX/UtilityKit/CxMessage.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// The longest single poll: waits are cut into slices so that a deadline on a manual clock is noticed.
constexpr int64 kPollSlice = 50 * 1000;

// Searches nested messages too, since a pointer field at any depth makes the whole message
// unusable on this side.
bool HoldsPointers(const CxMessage& message) {
    for (uint32 i = 0; i < message.CountFields(); ++i) {
        const CxMessageField* field = message.FieldAt(i);
        if (field->type == kCxTypePointer)
            return true;
        if (const CxMessage* nested = field->Nested(); nested != nullptr && HoldsPointers(*nested))
            return true;
    }
    return false;
}

// The first IPv4 address of this host, for a socket bound to the any-address.
bool FirstHostAddress(in_addr* address) {
    char name[64] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

} // namespace

Socket::Socket(int32 type) : mType(type) {
    if (CreateHandle() != 0)
        mLastError = -1;
}

Socket::~Socket() {
    Close();
}

Socket::Socket(Socket&& other) noexcept
    : mLocal(other.mLocal), mPeer(other.mPeer), mLastError(other.mLastError), mHandle(other.mHandle),
      mState(other.mState), mTimeout(other.mTimeout), mType(other.mType),
      mConnectTimeout(other.mConnectTimeout), mDeadline(other.mDeadline) {
    other.mHandle = -1;
    other.mState = 0;
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        mLocal = other.mLocal;
        mPeer = other.mPeer;
        mLastError = other.mLastError;
        mHandle = std::exchange(other.mHandle, -1);
        mState = std::exchange(other.mState, 0);
        mTimeout = other.mTimeout;
        mType = other.mType;
        mConnectTimeout = other.mConnectTimeout;
        mDeadline = other.mDeadline;
    }
    return *this;
}

Socket Socket::Adopt(int handle) {
    // The constructor opens a handle of its own, which must be closed before the adopted one takes
    // its place. A negative handle gives a closed socket.
    Socket socket(kStream);
    socket.Close();
    socket.mHandle = handle;
    socket.mState = handle >= 0 ? kOpen | kConnected : 0;
    return socket;
}

int32 Socket::CreateHandle() {
    Close();
    const int kind = mType == kDatagram ? SOCK_DGRAM : SOCK_STREAM;
    mHandle = ::socket(AF_INET, kind | SOCK_CLOEXEC, 0);
    if (mHandle < 0) {
        mHandle = -1;
        return -1;
    }
    mState = kOpen;
    return 0;
}

// Can be called repeatedly: handle and state are reset, so a second call cannot close a number the
// system has since given to something else.
void Socket::Close() {
    if ((mState & kOpen) != 0 && mHandle >= 0)
        ::close(mHandle);
    mHandle = -1;
    mState = 0;
}

int32 Socket::Open() {
    return CreateHandle();
}

int32 Socket::Bind(int32 port) {
    // The cast selects the constructor that takes an address number; a plain 0 would match the
    // const char* one equally well and not compile.
    return Bind(SocketAddress(uint32(0), port));
}

int32 Socket::Bind(const SocketAddress& address) {
    // Only a freshly opened handle is used as it stands; one that is closed, bound, connected or
    // listening is replaced by a new one.
    if (mState != kOpen && Open() != 0)
        return -1;
    sockaddr_in record = address.Record();
    sockaddr_in bound{};
    socklen_t length = sizeof(bound);
    // Reading the address back gives the real port when port 0 let the system choose.
    if (!address.IsValid() || ::bind(mHandle, reinterpret_cast<sockaddr*>(&record), sizeof(record)) != 0 ||
        ::getsockname(mHandle, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        mLastError = errno;
        Close();
        return -1;
    }
    // Only the recorded address changes here: the socket stays bound to every interface, and if
    // the look-up fails the record stays at 0.0.0.0.
    if (bound.sin_addr.s_addr == htonl(INADDR_ANY))
        FirstHostAddress(&bound.sin_addr);
    mLocal.Assign(reinterpret_cast<const sockaddr&>(bound));
    mState |= kBound;
    return 0;
}

int32 Socket::Connect(const char* host, int32 port) {
    return Connect(SocketAddress(host, port));
}

int32 Socket::Connect(const SocketAddress& address) {
    // An open handle is reused, so a local address given by an earlier Bind is kept.
    if ((mState & kOpen) == 0 && Open() != 0)
        return -1;
    auto fail = [this] {
        // Saved before Close, which may overwrite errno.
        mLastError = errno;
        Close();
        return -1;
    };
    if (!address.IsValid())
        return fail();
    // Connecting without blocking lets the wait end at the connect time-out instead of the system's.
    const int flags = ::fcntl(mHandle, F_GETFL, 0);
    if (flags < 0 || ::fcntl(mHandle, F_SETFL, flags | O_NONBLOCK) != 0)
        return fail();
    sockaddr_in record = address.Record();
    if (::connect(mHandle, reinterpret_cast<sockaddr*>(&record), sizeof(record)) != 0) {
        if (errno != EINPROGRESS)
            return fail();
        if (WaitFor(POLLOUT, mConnectTimeout) != 1) {
            errno = ETIMEDOUT;
            return fail();
        }
        // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded or,
        // for example, was refused.
        int error = 0;
        socklen_t size = sizeof(error);
        if (::getsockopt(mHandle, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            errno = error != 0 ? error : errno;
            return fail();
        }
    }
    // Back to the original flags, because the send and receive calls expect a blocking handle.
    if (::fcntl(mHandle, F_SETFL, flags) != 0)
        return fail();
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    if (::getpeername(mHandle, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return fail();
    mPeer.Assign(reinterpret_cast<const sockaddr&>(peer));
    sockaddr_in local{};
    length = sizeof(local);
    if (::getsockname(mHandle, reinterpret_cast<sockaddr*>(&local), &length) == 0)
        mLocal.Assign(reinterpret_cast<const sockaddr&>(local));
    mState |= kConnected;
    return 0;
}

int32 Socket::Listen(int32 backlog) {
    if (mHandle < 0 || ::listen(mHandle, backlog) != 0) {
        mLastError = errno;
        Close();
        return -1;
    }
    mState |= kListening;
    return 0;
}

std::unique_ptr<Socket> Socket::Accept(int32 timeout) {
    if (!WaitForData(timeout))
        return nullptr;
    sockaddr_in peer{};
    socklen_t length = sizeof(peer);
    const int handle = ::accept4(mHandle, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (handle < 0) {
        mLastError = errno;
        Close();
        return nullptr;
    }
    // From here the new object owns the handle, so the early return below closes it while the
    // listening socket stays open.
    auto accepted = std::make_unique<Socket>(Adopt(handle));
    accepted->mType = mType;
    accepted->mTimeout = mTimeout;
    accepted->mConnectTimeout = mConnectTimeout;
    accepted->mDeadline = mDeadline;
    accepted->mPeer.Assign(reinterpret_cast<const sockaddr&>(peer));
    sockaddr_in local{};
    length = sizeof(local);
    if (::getsockname(handle, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        return nullptr;
    accepted->mLocal.Assign(reinterpret_cast<const sockaddr&>(local));
    return accepted;
}

// The limit is the earlier of now plus the time-out and mDeadline, in microseconds. With neither,
// it stays 0 and poll waits without end, so a time-out of 0 means no limit, not an immediate
// return.
int Socket::WaitFor(short events, int32 timeout) {
    if (mHandle < 0)
        return -1;
    int64 limit = 0;
    if (timeout > 0)
        limit = MonotonicTime() + int64(timeout) * 1000;
    if (mDeadline > 0 && (limit == 0 || mDeadline < limit))
        limit = mDeadline;
    for (;;) {
        int wait = -1;
        if (limit > 0) {
            const int64 remaining = limit - MonotonicTime();
            if (remaining <= 0)
                return 0;
            // Rounded up to whole milliseconds: 300 microseconds left give 1, where 0 would make
            // the loop spin; 120000 left are first cut to 50000 and give 50.
            wait = int((std::min(remaining, kPollSlice) + 999) / 1000);
        }
        pollfd entry{mHandle, events, 0};
        const int ready = ::poll(&entry, 1, wait);
        if (ready > 0)
            return 1;
        if (ready < 0 && errno != EINTR) {
            mLastError = errno;
            return -1;
        }
    }
}

bool Socket::WaitForData(int32 timeout) {
    return WaitFor(POLLIN, timeout) == 1;
}

// A stream may take fewer bytes than offered, so the loop sends the rest. On an error the count so
// far is returned, which can be above 0 and below length.
int32 Socket::Send(const void* data, int32 length, int32 flags) {
    if (mHandle < 0 || length < 0 || (data == nullptr && length > 0))
        return 0;
    const auto* bytes = static_cast<const uint8*>(data);
    int32 sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would by default end the process.
        const ssize_t count = ::send(mHandle, bytes + sent, size_t(length - sent), flags | MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            mLastError = errno;
            return sent;
        }
        sent += int32(count);
    }
    return sent;
}

int32 Socket::SendTo(const void* data, int32 length, const SocketAddress& to, int32 flags) {
    if (mHandle < 0 || length < 0)
        return 0;
    sockaddr_in record = to.Record();
    const ssize_t count = ::sendto(mHandle, data, size_t(length), flags | MSG_NOSIGNAL,
                                   reinterpret_cast<sockaddr*>(&record), sizeof(record));
    if (count < 0) {
        mLastError = errno;
        return 0;
    }
    return int32(count);
}

// mTimeout starts afresh for each chunk, while mDeadline bounds the whole read. Bytes that arrived
// before a failure are in the buffer, but the result does not tell how many.
int32 Socket::Receive(void* buffer, int32 length, int32 flags) {
    if (mHandle < 0 || length < 0)
        return -1;
    auto* bytes = static_cast<uint8*>(buffer);
    int32 received = 0;
    while (received < length) {
        // Every receive waits with the time-out, not only the first, so a trickle cannot go on forever.
        if ((mTimeout >= 0 || mDeadline > 0) && WaitFor(POLLIN, mTimeout) != 1)
            return -1;
        const ssize_t count = ::recv(mHandle, bytes + received, size_t(length - received), flags);
        if (count <= 0) {
            if (count < 0 && errno == EINTR)
                continue;
            // Error 0 marks a peer that closed before the block was complete, as opposed to a
            // failed receive.
            mLastError = count < 0 ? errno : 0;
            return -1;
        }
        received += int32(count);
    }
    return length;
}

int32 Socket::ReceiveSome(void* buffer, int32 length) {
    // A length of 0 is refused because its result would look like a closed peer.
    if (mHandle < 0 || length <= 0)
        return -1;
    if ((mTimeout >= 0 || mDeadline > 0) && WaitFor(POLLIN, mTimeout) != 1)
        return -1;
    for (;;) {
        const ssize_t count = ::recv(mHandle, buffer, size_t(length), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            mLastError = errno;
            return -1;
        }
        return int32(count);
    }
}

// A result of 0 can be an empty datagram, a time-out or an error; *from is written only after a
// successful receive.
int32 Socket::ReceiveFrom(void* buffer, int32 length, SocketAddress* from, int32 flags) {
    if (mHandle < 0 || length < 0)
        return 0;
    if ((mTimeout >= 0 || mDeadline > 0) && WaitFor(POLLIN, mTimeout) != 1)
        return 0;
    sockaddr_in sender{};
    socklen_t size = sizeof(sender);
    const ssize_t count =
        ::recvfrom(mHandle, buffer, size_t(length), flags, reinterpret_cast<sockaddr*>(&sender), &size);
    if (count < 0) {
        mLastError = errno;
        return 0;
    }
    if (from != nullptr)
        from->Assign(reinterpret_cast<const sockaddr&>(sender));
    return int32(count);
}

int32 Socket::SendMessage(const CxMessage& message, int32 flags) {
    const uint32 size = message.FlattenedSize();
    if (size == 0 || size > uint32(kMaxFrame))
        return 0;
    // Prefix and payload share one buffer and go out in a single Send. The length is written high
    // byte first: 300 gives 0, 0, 1, 44.
    std::vector<uint8> block(size + 4);
    if (message.Flatten(block.data() + 4, size) != 0)
        return 0;
    block[0] = uint8(size >> 24);
    block[1] = uint8(size >> 16);
    block[2] = uint8(size >> 8);
    block[3] = uint8(size);
    return Send(block.data(), int32(block.size()), flags);
}

int32 Socket::ReceiveBlock(std::vector<uint8>* data) {
    if (data == nullptr)
        return 0;
    uint8 prefix[4];
    if (Receive(prefix, 4, 0) != 4)
        return 0;
    // The same order read back: 0, 0, 1, 44 is 256 + 44 = 300. A first byte of 128 or more makes
    // the size negative, and the check below refuses it.
    const int32 size = int32((uint32(prefix[0]) << 24) | (uint32(prefix[1]) << 16) |
                             (uint32(prefix[2]) << 8) | uint32(prefix[3]));
    if (size <= 0 || size > kMaxFrame)
        return 0;
    // Filled separately and moved only when complete, so *data keeps its old content on a failure.
    std::vector<uint8> block(size_t(size), 0);
    if (Receive(block.data(), size, 0) != size)
        return 0;
    *data = std::move(block);
    return size;
}

int32 Socket::ReceiveMessage(CxMessage& message) {
    std::vector<uint8> block;
    const int32 size = ReceiveBlock(&block);
    if (size == 0)
        return 0;
    CxMessage received;
    if (received.Unflatten(block.data(), uint32(size)) != 0 || HoldsPointers(received))
        return 0;
    message = received;
    return size;
}
