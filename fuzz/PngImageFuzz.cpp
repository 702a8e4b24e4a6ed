// The PNG reader of goldens: any input is refused or gives an image of the size it names, which the
// encoder writes back to a file that reads to the same pixels.
#include "Platform/PngImage.h"
#include "fuzz/FuzzSupport.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    if (!DecodePng(data, size, &pixels, &width, &height))
        return 0;
    FUZZ_CHECK(width > 0 && height > 0 && pixels.size() == size_t(width) * size_t(height));
    const std::vector<uint8_t> again = EncodePng(pixels.data(), width, height);
    std::vector<uint32_t> reread;
    FUZZ_CHECK(DecodePng(again.data(), again.size(), &reread, nullptr, nullptr));
    FUZZ_CHECK(reread == pixels);
    return 0;
}
