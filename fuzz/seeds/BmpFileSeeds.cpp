/*
 * Makes tiny bitmaps with the 24-bit and 32-bit writers and adds the files they produce as seeds.
 */
#include "CORVEX/UtilityKit/BmpFile.h"
#include "fuzz/FuzzSeeds.h"
#include "fuzz/FuzzSupport.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The file the writer makes of a small gradient.
std::vector<uint8_t> Written(int32 bits, int32 width, int32 height) {
    const int32 pixelBytes = bits / 8;
    std::vector<uint8> pixels(size_t(width * height * pixelBytes));
    // The cast keeps the low byte, so the gradient wraps: index 7 gives 259, stored as 3.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8(i * 37);
    const std::string path = FuzzScratchFolder() + "/seed.bmp";
    if ((bits == 24 ? WriteBmp24 : WriteBmp32)(path.c_str(), width, height, pixels.data()) != 1)
        return {};
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
}

} // namespace

VELLATONE_FUZZ_SEEDS(BmpFile) {
    // Three 24-bit pixels take 9 bytes, which the BMP format pads to 12 per row.
    seeds.Add("rgb24", Written(24, 3, 2));
    seeds.Add("rgba32", Written(32, 4, 3));
    seeds.Add("pixel24", Written(24, 1, 1));
}
