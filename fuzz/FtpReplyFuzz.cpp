// The FTP reply and listing readers: replies stay within their bounds and the reader ends at the end of
// the input; the listing, size and passive-reply parsers take any bytes.
#include "net/FtpClient.h"

#include "fuzz/FuzzSupport.h"
#include "fuzz/SocketFeed.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > SocketFeed::kMaxInput)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    FtpClient::SplitNames(bytes, &names);
    for (const std::string& name : names)
        FUZZ_CHECK(name.size() <= size_t(FtpClient::kMaxName) && name.find('\r') == std::string::npos);
    FUZZ_CHECK(FtpClient::ExpectedSize(bytes) >= 0);
    int32 port = -1;
    if (FtpClient::ParsePassiveReply(bytes, &port))
        FUZZ_CHECK(port >= 0 && port <= 65535);

    SocketFeed feed(data, size);
    FUZZ_CHECK(feed.IsReady());
    FtpClient client;
    client.SetTimeout(1000);
    client.AdoptControl(feed.Take());
    // Every reply takes at least one byte until the input ends; the count bounds the loop besides.
    for (size_t reply = 0; reply <= size && client.HasControlConnection(); ++reply) {
        std::string text;
        int32 code = -1;
        int32 replyClass = -1;
        FUZZ_CHECK(client.ReadReply(&text, &code, &replyClass));
        FUZZ_CHECK(text.size() <= size_t(FtpClient::kMaxReply));
        FUZZ_CHECK(code >= -99 && code <= 999 && replyClass == code / 100);
        if (code == 0 && text == "\n")
            break;
    }
    return 0;
}
