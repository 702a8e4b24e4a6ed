/*
 * Encodes small generated images as PNG seeds.
 */
#include "Platform/PngImage.h"
#include "fuzz/FuzzSeeds.h"

#include <vector>

namespace {

// Pixels vary in colour but are all opaque: pixel 1 is 0xFF030507. At 130 by 130 they take 67600
// bytes, more than the 65535 one stored deflate block can hold.
std::vector<uint8_t> Written(int32_t width, int32_t height) {
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint32_t(i * 0x01030507u) | 0xFF000000u;
    return EncodePng(pixels.data(), width, height);
}

} // namespace

VELLATONE_FUZZ_SEEDS(PngImage) {
    seeds.Add("pixel", Written(1, 1));
    seeds.Add("small", Written(5, 3));
    // Two stored blocks.
    seeds.Add("two-blocks", Written(130, 130));
}
