// The URL accessors: any text answers every question, and a path walk stays inside the text.
#include "net/Url.h"

#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    const char* bytes = size > 0 ? reinterpret_cast<const char*>(data) : "";
    const std::string text(bytes, strnlen(bytes, size));
    Url url(text.c_str());
    url.GetScheme();
    url.IsHttp();
    url.GetHost();
    url.GetPortText();
    url.GetPort();
    FUZZ_CHECK(url.GetPath()[0] == '/');
    // The parts give the authority back: it ends in the host, then ':' and the port when one is written,
    // and what comes before the host is user information ending in '@'. A port never holds a '@'.
    const size_t scheme = text.find(':');
    const bool hasAuthority = scheme != std::string::npos && text.compare(scheme + 1, 2, "//") == 0;
    const size_t begin = hasAuthority ? scheme + 3 : 0;
    const std::string authority = text.substr(begin, text.find('/', begin) - begin);
    const std::string host = url.GetHost();
    const std::string port = url.GetPortText();
    FUZZ_CHECK(port.find('@') == std::string::npos);
    const size_t at = authority.rfind('@');
    const size_t hostBegin = at == std::string::npos ? 0 : at + 1;
    const std::string colonAndPort =
        authority.find(':', hostBegin) != std::string::npos ? ":" + port : std::string();
    const std::string tail = host + colonAndPort;
    FUZZ_CHECK(authority.size() >= tail.size() &&
               authority.compare(authority.size() - tail.size(), tail.size(), tail) == 0);
    const std::string user = authority.substr(0, authority.size() - tail.size());
    FUZZ_CHECK(user.empty() || (user.back() == '@' && host.find('@') == std::string::npos));
    for (int32 n = -1; n < 8; ++n) {
        url.GetPathSegment(n);
        url.GetPrefix(n);
        if (const char* from = url.GetPathFrom(n))
            FUZZ_CHECK(from > url.Text() && from <= url.Text() + text.size());
    }
    const Url copy(url);
    FUZZ_CHECK(std::string(copy.GetHost()) == url.GetHost());
    url.AppendPath("//segment");
    FUZZ_CHECK(std::string(url.Text()) == text + "/segment");
    return 0;
}
