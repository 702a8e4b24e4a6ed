// The timecode parser: any text at any rate gives a time without overflow or reading past the text.
#include "net/ParseTimecode.h"

#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 4096)
        return 0;
    float rate = 0.0f;
    std::memcpy(&rate, data, sizeof(rate));
    const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
    uint64 result = 1;
    FUZZ_CHECK(ParseTimecode(&result, text.c_str(), rate) == &result);
    uint64 again = 2;
    ParseTimecode(&again, text.c_str(), rate);
    FUZZ_CHECK(again == result);
    return 0;
}
