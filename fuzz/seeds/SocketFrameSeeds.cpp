// Frames as the socket's own writer sends them.
#include "fuzz/FuzzSeeds.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "net/Socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace {

// Sends the message into one end of a local socket pair and collects what comes out of the other.
// If no pair can be made, the result is an empty string.
std::string Frame(const CxMessage& message) {
    int handles[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, handles) != 0)
        return {};
    Socket writer = Socket::Adopt(handles[0]);
    // Reading starts only after this returns, so the whole frame has to fit in the socket's
    // buffer.
    writer.SendMessage(message, 0);
    // Closing the writing end is what lets the loop below finish: read returns 0 once the data is
    // used up, where an open end would keep it waiting.
    writer.Close();
    std::string bytes;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(handles[1], buffer, sizeof(buffer))) > 0)
        bytes.append(buffer, size_t(count));
    ::close(handles[1]);
    return bytes;
}

} // namespace

VELLATONE_FUZZ_SEEDS(SocketFrame) {
    CxMessage plain(FourCC("DATA"));
    plain.AddInt32("value", 42).AddString("text", "hello");
    seeds.Add("message", Frame(plain));
    CxMessage nested(FourCC("NEST"));
    nested.AddMessage("inner", plain);
    // Two complete frames back to back, so a reader has to find where the first one stops.
    seeds.Add("nested-twice", Frame(nested) + Frame(plain));
    CxMessage pointer(FourCC("PNTR"));
    pointer.AddPointer("where", &plain);
    seeds.Add("pointer", Frame(pointer));
}
