#pragma once
// One IPv4 endpoint: an address and a port, kept in the system's own record so that it goes to the
// socket calls unchanged. A record whose name could not be resolved holds no usable address, and a bind
// or connect to it fails.

#include "CORVEX/UtilityKit/CxTypes.h"

#include <netinet/in.h>
#include <sys/socket.h>

class SocketAddress {
public:
    // The any-address with port 0.
    SocketAddress();
    // A dotted address or a host name, resolved for IPv4; a null host gives the any-address.
    SocketAddress(const char* host, int32 port);
    // An address already in network byte order.
    SocketAddress(uint32 address, int32 port);

    void Assign(const sockaddr& address);
    void CopyTo(sockaddr* address) const;

    // The port in host byte order and the dotted address text (at most 15 characters and a zero); either
    // pointer may be null.
    void GetText(char* text, uint16* port) const;

    // False for a record whose name could not be resolved.
    bool IsValid() const { return mAddress.sin_family == AF_INET; }
    bool IsAny() const { return mAddress.sin_addr.s_addr == htonl(INADDR_ANY); }
    // Network byte order.
    uint32 Address() const { return mAddress.sin_addr.s_addr; }
    // Host byte order.
    uint16 Port() const { return ntohs(mAddress.sin_port); }
    bool SameHost(const SocketAddress& other) const { return Address() == other.Address(); }

    const sockaddr_in& Record() const { return mAddress; }

private:
    sockaddr_in mAddress;
};
