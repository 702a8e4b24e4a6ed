// The socket's frame reader: a frame is refused or delivers a message of its announced size that holds
// no pointers; a refused one leaves the message as it was.
#include "net/Socket.h"

#include "CORVEX/UtilityKit/CxMessage.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SocketFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > SocketFeed::kMaxInput)
        return 0;
    SocketFeed feed(data, size);
    FUZZ_CHECK(feed.IsReady());
    for (int frame = 0; frame < 64; ++frame) {
        CxMessage message(FourCC("KEEP"));
        const int32 received = feed.Reader().ReceiveMessage(message);
        if (received == 0) {
            FUZZ_CHECK(message.what == FourCC("KEEP") && message.IsEmpty());
            break;
        }
        FUZZ_CHECK(received > 0 && size_t(received) + 4 <= size);
        for (uint32 i = 0; i < message.CountFields(); ++i)
            FUZZ_CHECK(message.FieldAt(i)->type != kCxTypePointer);
    }
    return 0;
}
