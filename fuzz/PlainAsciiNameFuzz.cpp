// Preset and program names as SoundFonts and plug-ins report them, before they go into instrument records:
// any bytes come out as 7-bit text without double quotes, never longer, and filtering again changes
// nothing.
#include "BaseClasses/Variations/PlainAsciiName.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    std::string name(reinterpret_cast<const char*>(data), size);
    const size_t before = std::strlen(name.c_str());
    MakePlainAsciiName(name.data());
    const std::string plain(name.c_str());
    FUZZ_CHECK(plain.size() <= before);
    for (const char c : plain)
        FUZZ_CHECK(uint8_t(c) <= 127 && c != '"');
    std::string again = plain;
    MakePlainAsciiName(again.data());
    FUZZ_CHECK(std::string(again.c_str()) == plain);
    return 0;
}
