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
