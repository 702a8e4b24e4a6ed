// The HTTP reply reader: any bytes end with a refused header or a header and body within the limits.
#include "net/HttpClient.h"

#include "fuzz/FuzzSupport.h"
#include "fuzz/SocketFeed.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > SocketFeed::kMaxInput)
        return 0;
    SocketFeed feed(data, size);
    FUZZ_CHECK(feed.IsReady());
    HttpClient client;
    constexpr int32 kLimit = 16 * 1024;
    // The limit is set before the socket is handed over, so it holds for the whole reply.
    client.SetMaxBody(kLimit);
    client.Adopt(feed.Take());
    std::string header;
    if (!client.ParseHeader(&header))
        return 0;
    // The header may pass its maximum by at most one line buffer.
    FUZZ_CHECK(header.size() <= size_t(HttpClient::kMaxHeader) + HttpClient::kLineSize);
    FUZZ_CHECK(client.Status() >= 0 && client.Status() <= 999);
    FUZZ_CHECK(client.ContentLength() >= -1);
    std::string body;
    int32 length = 0;
    if (client.ReadBody(client.ContentLength(), &body, &length)) {
        FUZZ_CHECK(length == int32(body.size()));
        FUZZ_CHECK(body.size() <= size_t(kLimit));
    } else {
        // The length began at 0, so -1 shows that the failing read itself set it.
        FUZZ_CHECK(length == -1);
    }
    return 0;
}
