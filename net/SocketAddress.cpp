/*
 * Turns a host name, a dotted text or a raw number into one sockaddr_in and copies it to and from
 * the general sockaddr form. The other constructors start from the default one, so the family is
 * set before they fill in address and port; a cleared family is the mark of a failed look-up.
 */
#include "net/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

SocketAddress::SocketAddress() {
    std::memset(&mAddress, 0, sizeof(mAddress));
    mAddress.sin_family = AF_INET;
    mAddress.sin_addr.s_addr = htonl(INADDR_ANY);
}

SocketAddress::SocketAddress(const char* host, int32 port) : SocketAddress() {
    mAddress.sin_port = htons(uint16(port));
    if (host == nullptr)
        return;
    // getaddrinfo is safe on any thread, unlike the older look-up, and reads dotted texts itself.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (host[0] != '\0' && ::getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr &&
        found->ai_addr != nullptr && found->ai_addrlen >= sizeof(sockaddr_in)) {
        const auto* record = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        mAddress.sin_addr = record->sin_addr;
    } else {
        // Clears the family along with the address and port, and the family is what IsValid tests.
        // An empty host ends here too, unlike a null one.
        std::memset(&mAddress, 0, sizeof(mAddress));
    }
    if (found != nullptr)
        ::freeaddrinfo(found);
}

SocketAddress::SocketAddress(uint32 address, int32 port) : SocketAddress() {
    mAddress.sin_addr.s_addr = address;
    mAddress.sin_port = htons(uint16(port));
}

void SocketAddress::Assign(const sockaddr& address) {
    std::memcpy(&mAddress, &address, sizeof(mAddress));
}

void SocketAddress::CopyTo(sockaddr* address) const {
    std::memcpy(address, &mAddress, sizeof(mAddress));
}

void SocketAddress::GetText(char* text, uint16* port) const {
    if (port != nullptr)
        *port = Port();
    if (text == nullptr)
        return;
    char dotted[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &mAddress.sin_addr, dotted, sizeof(dotted)) != nullptr)
        std::strcpy(text, dotted);
}
